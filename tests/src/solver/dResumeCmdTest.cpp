// "zykTrans": accepts its flags and does nothing.
#include "support/PluginTestHost.h"

using namespace plugintest;

namespace {

class dResumeCmdTest : public PluginTestHost {};

}  // namespace

TEST_F(dResumeCmdTest, AcceptsItsFlagsAndChangesNothing)
{
    scene().clearLog();
    for (const char* args : {"", "-node a -fnode b -frame 12 -dynamics -animation", "-nod x -fr 3 -ani"}) {
        SCOPED_TRACE(args);
        MString result = "untouched";
        EXPECT_TRUE(MGlobal::executeCommand(MString("zykTrans ") + args, result));
        EXPECT_EQ(result, "untouched");
    }
    EXPECT_TRUE(logged(LogEntry::Kind::Error).empty());
    // An unknown flag is the host's to refuse.
    EXPECT_FALSE(MGlobal::executeCommand("zykTrans -bogus"));
}
