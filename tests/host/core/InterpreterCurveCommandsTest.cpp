/*
 * Runs the curve command as text and checks what it leaves in the scene: the names given, the
 * selection, and the points, degree and parameters of the shape.
 */
#include "host/HostTestNodes.h"

#include "host/MDagPath.h"
#include "host/MFnNurbsCurve.h"
#include "host/MGlobal.h"

class CurveCommandsTest : public HostFixture {};

TEST_F(CurveCommandsTest, CurveMakesADegreeOneCurveThroughItsPoints)
{
    MString made;
    ASSERT_TRUE(MGlobal::executeCommand("curve -d 1 -p 0 0 0 -p 2 0 0 -p 2 3 0 -k 0 -k 1 -k 2", made));
    EXPECT_EQ(made, "curve1");
    ASSERT_TRUE(MGlobal::executeCommand("curve -p 1 1 1 -p 1 1 5 -n path", made));
    EXPECT_EQ(made, "path");
    MSelectionList sel;
    MGlobal::getActiveSelectionList(sel);
    MObject selected;
    sel.getDependNode(0, selected);
    EXPECT_EQ(MFnDependencyNode(selected).name(), "path") << "the new curve is selected";

    MSelectionList list;
    list.add("curveShape1");
    MDagPath shape;
    ASSERT_TRUE(list.getDagPath(0, shape));
    EXPECT_EQ(shape.fullPathName(), "|curve1|curveShape1");
    MFnNurbsCurve fn(shape);
    EXPECT_EQ(fn.numCVs(), 3);
    EXPECT_EQ(fn.degree(), 1);
    MPoint p;
    // The knots 0, 1, 2 belong to the three points in turn, so 1.5 lies midway between (2, 0, 0)
    // and (2, 3, 0).
    ASSERT_TRUE(fn.getPointAtParam(1.5, p, MSpace::kWorld));
    EXPECT_EQ(p, MPoint(2.0, 1.5, 0.0)) << "halfway along the second span";
}

TEST_F(CurveCommandsTest, CurveRefusesWhatItCannotMake)
{
    // Degree 3 is refused even with four points. Knots, if given, must match the points: the first
    // test passes three for three, while one for two fails here.
    const char* refused[] = {
        "curve -p 0 0 0",  // one point
        "curve",           // none
        "curve -d 3 -p 0 0 0 -p 1 0 0 -p 2 0 0 -p 3 0 0",
        "curve -p 0 0 0 -p 1 0 0 -k 0",  // knots do not match
        "curve -p 0 0 -p 1 0 0",         // two numbers
        "curve -p 0 0 0 -p 1 nan 0",
        "curve -p 0 0 0 -p 1 0 0 -n \"bad name\"",
    };
    for (const char* c : refused) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(MGlobal::executeCommand(c));
    }
    // A refusal must come before any node is made, or a transform without its shape could stay
    // behind.
    EXPECT_EQ(scene().graph().nodeCount(), 0u);
}
