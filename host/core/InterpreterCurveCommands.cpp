// The interpreter's curve command.
#include "host/core/Interpreter.h"
#include "host/core/InterpreterHelpers.h"

#include "host/core/CurveNodes.h"
#include "host/core/HostNodeTypes.h"

namespace zykhost {

namespace {

using Args = Interpreter::Args;

MSyntax curveSyntax()
{
    MSyntax s;
    s.addFlag("-d", "-degree", MSyntax::kUnsigned);
    s.addFlag("-p", "-point", MSyntax::kDouble, MSyntax::kDouble, MSyntax::kDouble);
    s.addFlag("-k", "-knot", MSyntax::kDouble);
    s.addFlag("-n", "-name", MSyntax::kString);
    return s;
}

// curve [-d 1] -p x y z -p x y z ... [-k u ...] [-n name]: a degree-1 curve
// through the points, as a transform ("curve1") with a curve shape below it
// ("curveShape1"). Knots, when given, are one per point. The transform
// becomes the selection and its name the result.
MStatus cmdCurve(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("curve", args, db);
    if (!st)
        return st;
    int degree = 1;
    db.getFlagArgument("-d", 0, degree);
    if (degree != 1)
        return fail("curve", "this host makes curves of degree 1 only");
    const unsigned int points = db.numberOfFlagUses("-p");
    if (points < 2)
        return fail("curve", "a curve needs at least two points (-p x y z)");
    const unsigned int knots = db.numberOfFlagUses("-k");
    if (knots != 0 && knots != points)
        return fail("curve", "a curve of degree 1 takes one knot per point: " + MString(std::to_string(points)) +
                                 " points, " + MString(std::to_string(knots)) + " knots");
    std::vector<MPoint> cvs;
    for (unsigned int i = 0; i < points; ++i) {
        MStringArray words;
        st = db.getFlagArgumentList("-p", i, words);
        if (!st || words.length() != 3)
            return fail("curve", "-p takes three numbers");
        cvs.emplace_back(words[0].asDouble(), words[1].asDouble(), words[2].asDouble());
    }
    MString name("curve1");
    db.getFlagArgument("-n", 0, name);
    auto shape = createHostNode("nurbsCurve", name, nullptr, &st);
    if (!shape)
        return fail("curve", "the curve was not made: " + st.description());
    static_cast<NurbsCurveNode*>(shape->user)->cvs = std::move(cvs);
    return selectAndGiveName(shape->dagParents.front().lock(), result);
}

}  // namespace

void addCurveCommands(Interpreter& in)
{
    in.addBuiltin("curve", cmdCurve, curveSyntax, true);
}

}  // namespace zykhost
