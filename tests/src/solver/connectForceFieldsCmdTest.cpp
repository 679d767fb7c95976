// "zykConnectForceFields": replacing a body's field connections with the
// fields given, connecting one field to every body that takes fields, names
// given as DAG paths, the refusals, and undo.
#include "support/CommandScene.h"

#include "host/MFnDagNode.h"
#include "host/MPlugArray.h"
#include "src/fracture/FractureBodyNode.h"

using namespace plugintest;

namespace {

// Checks which fields feed the fieldList of rigid and fracture bodies after zykConnectForceFields
// runs. Each test makes fields, runs the command and compares the list as a map from element index
// to field name. Making a field already runs the command in its -connectAll form, so whether a
// body's affectForceFields is set before or after makeField decides what is connected when the
// test's own command starts. The fixture's body does not take fields until a test sets that
// attribute.
class connectForceFieldsCmdTest : public PluginTestHost {
protected:
    // The solver comes first because the body is made for it. The flush clears the commands queued
    // by this setup before a test begins.
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolverByCommand();
        body = makeCubeByCommand(2.0);
        ASSERT_NE(body, nullptr);
        scene().flushIdle();
    }
    // Gives back the name the host chose, which the tests then paste into commands. A null parent
    // leaves out the -p flag.
    static MString makeField(const char* type = "uniformField", const char* parent = nullptr)
    {
        MString name;
        EXPECT_TRUE(
            MGlobal::executeCommand(MString("createNode ") + type + (parent ? MString(" -p ") + parent : ""), name));
        return name;
    }
    // The names of the fields feeding each element of the list, by logical index.
    static std::map<unsigned, std::string> feeding(const MPlug& list)
    {
        std::map<unsigned, std::string> out;
        // Elements are walked by physical index, which covers just the existing ones, but stored
        // under their logical index. An element with no source is left out, so an emptied list
        // compares equal to an empty map.
        for (unsigned i = 0; i < list.numElements(); ++i) {
            const MPlug element = list.elementByPhysicalIndex(i);
            MPlugArray sources;
            element.connectedTo(sources, true, false);
            if (sources.length() > 0)
                out[element.logicalIndex()] = MFnDependencyNode(sources[0].node()).name().str();
        }
        return out;
    }
    MPlug bodyFields() const { return MPlug(body->thisMObject(), rigidBodyNode::fieldList); }
    // A fracture-body node wired to the solver, taking fields or not.
    static MString makeFractureBodyNode(bool takesFields)
    {
        MString node;
        EXPECT_TRUE(MGlobal::executeCommand("createNode fBodyNode", node));
        run("setAttr " + node + ".affectForceFields " + (takesFields ? "1" : "0"));
        run("connectAttr zykSolverNode1.fractureBodies " + node + ".solver");
        return node;
    }

    rigidBodyNode* body = nullptr;
};

}  // namespace

TEST_F(connectForceFieldsCmdTest, ConnectReplacesTheBodysFieldsWithTheFieldsGiven)
{
    // All three fields are made while the body refuses fields, so none of them is connected by its
    // creation.
    const MString a = makeField(), b = makeField(), c = makeField("dragField");
    run("zykConnectForceFields -connectAll " + a);
    run("zykConnectForceFields -connectAll " + a);
    ASSERT_EQ(feeding(bodyFields()).size(), 0u);  // the body does not take fields
    run("setAttr " + nameOf(*body) + ".affectForceFields 1");
    run("zykConnectForceFields -connectAll " + a);
    // -connectAll appends and does not look for duplicates: the same field now feeds elements 0
    // and 1.
    run("zykConnectForceFields -cal " + a);  // twice: the next element
    EXPECT_EQ(feeding(bodyFields()), (std::map<unsigned, std::string>{{0, a.str()}, {1, a.str()}}));

    // Three objects, the second not a field: the earlier connections go, the
    // two fields take elements 0 and 1.
    run("zykConnectForceFields -connect -bodyName " + nameOf(*body) + " " + b + " pCube1 " + c);
    // pCube1 uses up no index, so c lands in element 1 and not in 2.
    EXPECT_EQ(feeding(bodyFields()), (std::map<unsigned, std::string>{{0, b.str()}, {1, c.str()}}));
}

TEST_F(connectForceFieldsCmdTest, AFractureBodyNameWinsOverARigidBodyName)
{
    // The field is made before the fracture body exists, so the connection found in element 0 can
    // only come from the command below.
    const MString field = makeField();
    const MString fracture = makeFractureBodyNode(true);
    run("zykConnectForceFields -connect -bodyName " + nameOf(*body) + " -fbodyName " + fracture + " " + field);
    const MPlug fractureFields = MFnDependencyNode(nodeNamed(fracture.asChar())).findPlug("fieldList");
    EXPECT_EQ(feeding(fractureFields), (std::map<unsigned, std::string>{{0, field.str()}}));
    EXPECT_TRUE(feeding(bodyFields()).empty());
}

TEST_F(connectForceFieldsCmdTest, ConnectAllReachesTheFractureBodiesThatTakeFields)
{
    // Both fracture bodies must exist before the field is made, since the connecting happens at
    // its creation.
    const MString taking = makeFractureBodyNode(true), notTaking = makeFractureBodyNode(false);
    const MString field = makeField();  // connected by the node-added message
    const auto fieldsOf = [](const MString& node) {
        return feeding(MFnDependencyNode(nodeNamed(node.asChar())).findPlug("fieldList"));
    };
    EXPECT_EQ(fieldsOf(taking), (std::map<unsigned, std::string>{{0, field.str()}}));
    EXPECT_TRUE(fieldsOf(notTaking).empty());
}

TEST_F(connectForceFieldsCmdTest, FieldsAreFoundByTheirDagPaths)
{
    // Set before the field is made, so that its creation fills element 0.
    run("setAttr " + nameOf(*body) + ".affectForceFields 1");
    run("createNode transform -n rig");
    const MString field = makeField("uniformField", "rig");  // connected by its full path
    EXPECT_TRUE(
        contains(logged(LogEntry::Kind::Command), "zykConnectForceFields -connectAll \"|rig|" + field.str() + "\""));
    EXPECT_EQ(feeding(bodyFields()), (std::map<unsigned, std::string>{{0, field.str()}}));
    for (const MString& name : {"|rig|" + field, "rig|" + field, field}) {
        SCOPED_TRACE(name.asChar());
        EXPECT_TRUE(MGlobal::executeCommand("zykConnectForceFields -connectAll \"" + name + "\""));
    }
    // One connection from the creation and one for each of the three spellings: 1 + 3 = 4.
    EXPECT_EQ(feeding(bodyFields()).size(), 4u);
    // A path that leads elsewhere names no field.
    scene().clearLog();
    // The field sits under rig, so a path that puts it at the root matches nothing.
    EXPECT_FALSE(MGlobal::executeCommand("zykConnectForceFields -connectAll \"|" + field + "\""));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "no field found"));
    // Bodies are found by their paths too.
    const MString field2 = makeField("dragField");
    // Creating field2 has already appended it after the four earlier connections. -connect clears
    // all five and leaves field2 alone in element 0.
    run("zykConnectForceFields -connect -bodyName \"|pCube1|" + nameOf(*body) + "\" " + field2);
    EXPECT_EQ(feeding(bodyFields()), (std::map<unsigned, std::string>{{0, field2.str()}}));
}

TEST_F(connectForceFieldsCmdTest, RefusalsAndNamesThatNameNothing)
{
    const MString field = makeField();
    run("setAttr " + nameOf(*body) + ".affectForceFields 1");
    // The field was made before the body took fields, so this call makes the single connection
    // that every case below must leave untouched.
    run("zykConnectForceFields -connectAll " + field);
    const std::map<unsigned, std::string> before = feeding(bodyFields());
    ASSERT_EQ(before.size(), 1u);

    // A field whose marker was taken away.
    MString bare;
    ASSERT_TRUE(MGlobal::executeCommand("createNode uniformField", bare));
    MFnDependencyNode bareFn(nodeNamed(bare.asChar()));
    // The body takes fields by now, so creating this one put it in element 1. It is disconnected
    // before the marker goes, which brings the list back to the state in before.
    run("disconnectAttr " + bare + ".zykfield " + nameOf(*body) + ".fieldList[1]");
    ASSERT_TRUE(bareFn.removeAttribute(bareFn.attribute("zykfield")));
    ASSERT_EQ(feeding(bodyFields()), before);
    struct Case {
        const char* name;
        MString command;
        bool succeeds;
        const char* error;  // null: none
    };
    // An unknown field is an error, but an unknown body is not: the command succeeds, logs no
    // error and connects nothing. A rigid body's name given to -fbodyName counts as unknown too.
    const Case cases[] = {
        {"neither connect flag", "zykConnectForceFields -bodyName " + nameOf(*body), false, "invalid arguments"},
        {"unknown field", MString("zykConnectForceFields -connectAll noSuchField"), false, "no field found"},
        {"not a field", MString("zykConnectForceFields -connectAll pCube1"), false, "no field found"},
        {"field without marker", "zykConnectForceFields -connectAll " + bare, false, " zykfield attribute not found"},
        {"unknown body", "zykConnectForceFields -connect -bodyName noSuchBody " + field, true, nullptr},
        {"unknown fracture body", "zykConnectForceFields -connect -fbodyName " + nameOf(*body) + " " + field, true,
         nullptr},
        {"connect alone", "zykConnectForceFields -connect " + field, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearLog();
        EXPECT_EQ(static_cast<bool>(MGlobal::executeCommand(c.command)), c.succeeds);
        if (c.error)
            EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), c.error));
        else
            EXPECT_TRUE(logged(LogEntry::Kind::Error).empty());
        EXPECT_EQ(feeding(bodyFields()), before);
    }

    run("rename zykSolverNode1 mySolver");
    // With the solver gone, -connectAll fails even though the field and its name are still valid.
    run("delete mySolver");
    scene().clearLog();
    EXPECT_FALSE(MGlobal::executeCommand("zykConnectForceFields -connectAll " + field));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "no zyk solver found"));
}

TEST_F(connectForceFieldsCmdTest, UndoGivesBackTheConnectionsAndTheSelection)
{
    const MString a = makeField(), b = makeField();
    // The body's affectForceFields is still off here: -connect with a body name connects
    // regardless, while -connectAll heeds the attribute.
    run("zykConnectForceFields -connect -bodyName " + nameOf(*body) + " " + a);
    // Selects something other than the field, so the selection checked after the undo can be told
    // from the one before the command.
    run("select -r pCube1");
    ASSERT_TRUE(
        MGlobal::executeCommand("zykConnectForceFields -connect -bodyName " + nameOf(*body) + " " + b, false, true));
    EXPECT_EQ(feeding(bodyFields()), (std::map<unsigned, std::string>{{0, b.str()}}));
    ASSERT_TRUE(MGlobal::executeCommand("undo"));
    EXPECT_EQ(feeding(bodyFields()), (std::map<unsigned, std::string>{{0, a.str()}}));
    // The selection after the undo is the object given to the command, b, and not pCube1.
    EXPECT_EQ(activeSelectionNames(), std::vector<std::string>{b.str()});
    ASSERT_TRUE(MGlobal::executeCommand("redo"));
    EXPECT_EQ(feeding(bodyFields()), (std::map<unsigned, std::string>{{0, b.str()}}));
}
