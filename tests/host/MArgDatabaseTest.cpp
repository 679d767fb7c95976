/*
 * Checks how command arguments are parsed against a syntax: flags, their typed values, the objects
 * and the selection as a fallback. Most tests hand a word list straight to MArgDatabase and look
 * at the status and the values read back. The last one goes through a registered command, where a
 * parsing error has to stop doIt from being called. Named objects must exist in the scene before
 * the parse, because names are resolved during it.
 */
#include "host/HostTestNodes.h"

#include "host/MArgDatabase.h"
#include "host/MGlobal.h"
#include "host/MPxCommand.h"

namespace {

// Accepts one or two objects, so both too few and too many can be provoked. The flags cover one
// argument type each, plus -all, which takes none. Query is switched off, so -q is treated as an
// unknown flag.
MSyntax shatterLikeSyntax()
{
    MSyntax s;
    s.addFlag("-ns", "-numShards", MSyntax::kUnsigned);
    s.addFlag("-wd", "-width", MSyntax::kDouble);
    s.addFlag("-on", "-active", MSyntax::kBoolean);
    s.addFlag("-nm", "-name", MSyntax::kString);
    s.addFlag("-sp", "-spline", MSyntax::kSelectionItem);
    s.addFlag("-all", "-connectAll");
    s.setObjectType(MSyntax::kSelectionList, 1, 2);
    s.useSelectionAsDefault(false);
    s.enableQuery(false);
    s.enableEdit(false);
    return s;
}

MArgList words(std::initializer_list<const char*> list)
{
    MArgList args;
    for (const char* w : list)
        args.addArg(MString(w));
    return args;
}

// Counted in a global because the host creates the command objects itself, out of the test's
// reach.
int g_runs = 0;
class CountingCommand : public MPxCommand {
public:
    static void* creator() { return new CountingCommand; }
    MStatus doIt(const MArgList&) override
    {
        ++g_runs;
        return MS::kSuccess;
    }
};

}  // namespace

class MArgDatabaseTest : public HostFixture {};

TEST_F(MArgDatabaseTest, FlagAndObjectTable)
{
    make("sumNode", "n1");
    make("sumNode", "n2");
    make("sumNode", "n3");
    struct Case {
        std::initializer_list<const char*> args;
        bool ok;
        const char* message;  // part of the error text
    };
    // The name ghost is missing from the scene on purpose, while n1 to n3 exist. The row with -sp
    // shows that n3 is used up by the flag and does not count as an object; three plain names
    // would exceed the limit of two.
    const Case cases[] = {
        {{"-ns", "12", "-wd", "0.5", "n1"}, true, ""},
        {{"-numShards", "3", "-active", "off", "-name", "a b", "n1", "n2"}, true, ""},
        {{"-wd", "-2.5", "n1"}, true, ""},  // a negative number is an argument, not a flag
        {{"-sp", "n3", "-all", "n1"}, true, ""},
        {{"-ns"}, false, "must be passed an unsigned integer"},  // missing argument
        {{"n1", "-wd"}, false, "must be passed a number"},
        {{"-ns", "many", "n1"}, false, "not 'many'"},  // wrong type
        {{"-ns", "-3", "n1"}, false, "unsigned"},
        {{"-on", "maybe", "n1"}, false, "boolean"},
        {{"-sp", "nothing", "n1"}, false, "object name"},
        {{"-zz", "n1"}, false, "Invalid flag '-zz'"},  // unknown flag
        {{"-q", "n1"}, false, "Invalid flag '-q'"},    // query is off
        {{"-ns", "2"}, false, "Too few objects"},      // too few objects
        {{"n1", "n2", "n3"}, false, "Too many objects"},
        {{"ghost"}, false, "No object matches name: ghost"},
    };
    for (const Case& c : cases) {
        MStatus st;
        MArgDatabase db(shatterLikeSyntax(), words(c.args), &st);
        EXPECT_EQ(static_cast<bool>(st), c.ok) << *c.args.begin() << ": " << st.errorString();
        if (!c.ok) {
            // Compares a part of the text, so the wording around it may change freely.
            EXPECT_NE(st.errorString().str().find(c.message), std::string::npos) << st.errorString();
        }
    }
}

TEST_F(MArgDatabaseTest, ReadsFlagArgumentsAndObjects)
{
    MObject n1 = make("sumNode", "n1");
    MObject n3 = make("sumNode", "n3");
    MStatus st;
    MArgDatabase db(shatterLikeSyntax(),
                    words({"-ns", "7", "-wd", "0.25", "-on", "yes", "-nm", "x", "-sp", "n3", "n1"}), &st);
    ASSERT_TRUE(st) << st.errorString();
    unsigned int ns = 0;
    double wd = 0.0;
    bool on = false;
    MString nm;
    MSelectionList spline, objects;
    EXPECT_TRUE(db.isFlagSet("-numShards"));
    // A flag is found by its short or long name, and also without the leading dash.
    EXPECT_TRUE(db.isFlagSet("ns"));
    EXPECT_FALSE(db.isFlagSet("-all"));
    EXPECT_TRUE(db.getFlagArgument("-ns", 0, ns));
    EXPECT_TRUE(db.getFlagArgument("-width", 0, wd));
    EXPECT_TRUE(db.getFlagArgument("-on", 0, on));
    EXPECT_TRUE(db.getFlagArgument("-nm", 0, nm));
    EXPECT_TRUE(db.getFlagArgument("-sp", 0, spline));
    EXPECT_FALSE(db.getFlagArgument("-all", 0, nm)) << "a flag without argument has none to read";
    EXPECT_EQ(ns, 7u);
    EXPECT_EQ(wd, 0.25);
    EXPECT_TRUE(on);
    EXPECT_EQ(nm, "x");
    // n3 went to the flag and n1 to the object list, so each list holds exactly one item.
    ASSERT_EQ(spline.length(), 1u);
    MObject got;
    spline.getDependNode(0, got);
    EXPECT_EQ(got, n3);
    ASSERT_TRUE(db.getObjects(objects));
    ASSERT_EQ(objects.length(), 1u);
    objects.getDependNode(0, got);
    EXPECT_EQ(got, n1);
}

TEST_F(MArgDatabaseTest, SelectionIsTheDefaultOnlyWhenAsked)
{
    MObject n1 = make("sumNode", "n1");
    MSelectionList sel;
    sel.add(n1);
    MGlobal::setActiveSelectionList(sel);
    MSyntax s = shatterLikeSyntax();
    MStatus st;
    MArgDatabase without(s, words({}), &st);
    // With the fallback off, the selected node is ignored and the minimum of one object is not
    // met.
    EXPECT_FALSE(st);
    s.useSelectionAsDefault(true);
    // The same empty word list now succeeds, because the selection supplies n1.
    MArgDatabase with(s, words({}), &st);
    EXPECT_TRUE(st) << st.errorString();
    MSelectionList got;
    with.getObjects(got);
    EXPECT_EQ(got.length(), 1u);
}

TEST_F(MArgDatabaseTest, BadArgumentsKeepTheCommandFromRunning)
{
    make("sumNode", "n1");
    MFnPlugin fn(m_plugin);
    // Passes the function that builds the syntax, so the host can check the arguments before it
    // runs the command.
    ASSERT_TRUE(fn.registerCommand("zykCount", CountingCommand::creator, shatterLikeSyntax));
    g_runs = 0;
    EXPECT_TRUE(MGlobal::executeCommand("zykCount -ns 2 n1"));
    EXPECT_EQ(g_runs, 1);
    // The bare command fails as well, since the syntax asks for an object and does not fall back
    // on the selection.
    for (const char* bad : {"zykCount -ns", "zykCount -ns x n1", "zykCount -bogus n1", "zykCount"}) {
        // Empties the log so that the first error found below belongs to this command and not to
        // the one before.
        scene().clearLog();
        EXPECT_FALSE(MGlobal::executeCommand(bad)) << bad;
        // The count is still 1 from the good call above, which shows that doIt was not reached.
        EXPECT_EQ(g_runs, 1) << bad;
        const auto errors = scene().logTexts(zykhost::LogEntry::Kind::Error);
        ASSERT_FALSE(errors.empty()) << bad;
        // Searching backwards from position 0 can match just at the start, so this tests that the
        // message begins with the command's name.
        EXPECT_EQ(errors.front().str().rfind("zykCount: ", 0), 0u) << errors.front();
    }
}
