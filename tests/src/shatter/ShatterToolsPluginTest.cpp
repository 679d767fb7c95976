// The preview and jagginess tools as the loaded plug-in library registers
// them: a preview filled, its centres dragged, the mesh shattered from it and
// the shards roughened, all through the host's commands and manipulator tool.
#include "support/PluginTestHost.h"

#include "host/MFnDagNode.h"
#include "host/MFnManip3D.h"
#include "host/MPxManipContainer.h"
#include "host/core/Manipulators.h"
#include "src/shatter/ShatterLocatorManip.h"
#include "src/shatter/ShatterLocatorNode.h"
#include "src/solver/SceneHelpers.h"

using namespace plugintest;

namespace {

// Walks one cube through the whole tool chain of the loaded plug-in, using host commands and the
// manipulator tool. The steps depend on each other: the locator must exist before the preview
// fills it, and the preview must be filled before its handles are shown and dragged, the cube is
// shattered and the shards are roughened.
class ShatterToolsInThePlugin : public PluginTestHost {};

}  // namespace

TEST_F(ShatterToolsInThePlugin, PreviewDragShatterAndRoughen)
{
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -w 1 -h 1 -d 1 -n cube"));
    MString locatorName;
    ASSERT_TRUE(MGlobal::executeCommand("createNode ShatterLocator -p cube", locatorName));
    ASSERT_TRUE(MGlobal::executeCommand("zykShatterPreview -ns 10 -st 2 -noc 2 -sed 3 -dp cube"));
    const MObject locatorNode = nodeNamed(locatorName.asChar());
    auto* locator = userNodeOf<ShatterLocatorNode>(locatorNode);
    ASSERT_NE(locator, nullptr);
    EXPECT_EQ(locator->pointSet().points.length(), 10u);

    MStatus st;
    MPxManipContainer* container = zykhost::Manipulators::instance().show(locatorNode, &st);
    ASSERT_TRUE(st) << st.errorString().asChar();
    ASSERT_NE(dynamic_cast<ShatterLocatorManip*>(container), nullptr);
    unsigned int visible = 0;
    for (unsigned int i = 0; i < container->manipCount(); ++i)
        if (MFnManip3D(container->manipPath(i)).isVisible())
            ++visible;
    // Handles that are not needed stay hidden; the two visible ones match the two centres asked
    // for with -noc 2.
    EXPECT_EQ(visible, 2u);
    ASSERT_TRUE(zykhost::Manipulators::instance().dragHandle(*container, 0, MPoint(0.1, 0.1, 0.1)));
    // Dragging a centre must leave the number of preview points as it was.
    EXPECT_EQ(locator->pointSet().points.length(), 10u);
    zykhost::Manipulators::instance().clear();

    MStringArray shards;
    // The last two arguments keep the command from being echoed and make it undoable.
    ASSERT_TRUE(MGlobal::executeCommand("zykShatter cube", shards, false, true));
    ASSERT_GE(shards.length(), 10u) << "one shard per preview point at least";
    // Only the first shard is named, yet the loop below expects poly history on every shard.
    ASSERT_TRUE(MGlobal::executeCommand("zykJagginess -affect 1 -resolution 1 -compute " + shards[0]));
    for (unsigned int i = 0; i < shards.length(); ++i) {
        // A fresh list each time, so that index 0 is the current shard.
        MSelectionList list;
        list.add(shards[i]);
        MObject shard;
        list.getDependNode(0, shard);
        EXPECT_TRUE(hasPolyHistory(shard)) << shards[i].asChar();
    }
}
