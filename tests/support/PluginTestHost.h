#pragma once
// Fixture of the plug-in tests: a fresh host with the default scene nodes and
// the plug-in library under test (zykplug3; zykplug2 in the older line's test
// program) loaded through the host's plug-in manager, as the host's load
// command does it; plus the small scene parts the tests build on (a solver
// wired to the time node, a falling box body in the world).

#include <gtest/gtest.h>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/BodyShapePlacement.h"
#include "engine/bodies/HardBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Containment.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "host/MSelectionList.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"
#include "src/plugin/UserNode.h"
#include "src/solver/zykSolverNode.h"

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace plugintest {

// The library the test program checks.
#ifdef ZYK_PLUGIN2_PATH
inline constexpr char kPluginUnderTest[] = ZYK_PLUGIN2_PATH;
#else
inline constexpr char kPluginUnderTest[] = ZYK_PLUGIN3_PATH;
#endif

using zykhost::HostScene;
using zykhost::LogEntry;

inline HostScene& scene()
{
    return HostScene::instance();
}

// Texts of one kind in the host's log, in order.
inline std::vector<std::string> logged(LogEntry::Kind kind)
{
    std::vector<std::string> out;
    for (const MString& t : scene().logTexts(kind))
        out.push_back(t.str());
    return out;
}

inline bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    for (const std::string& t : texts)
        if (t == text)
            return true;
    return false;
}

inline MObject nodeNamed(const char* name)
{
    MSelectionList list;
    list.add(name);
    MObject node;
    list.getDependNode(0, node);
    return node;
}

// The bool value of the node's plug, computed first where it is dirty (how a
// trigger attribute runs its node's compute).
inline bool pullBool(const MObject& node, const MObject& attribute)
{
    bool value = false;
    MPlug(node, attribute).getValue(value);
    return value;
}

// The commands waiting for the host to be idle, in order.
inline std::vector<std::string> idleQueue()
{
    std::vector<std::string> out;
    for (const MString& c : scene().idleQueue())
        out.push_back(c.str());
    return out;
}

// A scene file in the temporary folder named after the suite, the running
// test and the process.
inline std::string sceneFilePath(const char* suite)
{
    return ::testing::TempDir() + suite + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
           std::to_string(static_cast<long>(getpid())) + ".zyk";
}

// Engine bodies made by a test are released through the facade (out of the
// world first) when the test lets go of them.
struct BodyRelease {
    void operator()(HardBody* body) const { releaseBody(&body); }
};
using OwnedBody = std::unique_ptr<HardBody, BodyRelease>;

// A 1 kg unit box body centred at `centre`, without damping, at rest, its
// start state stored; not in any world.
inline OwnedBody makeBoxBody(const Mgc::MgcVector3& centre)
{
    const Mgc::MgcMatrix3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
    ZYKmesh mesh;
    fillBoxMesh(&mesh, makeBox(identity, centre, Mgc::MgcVector3(0.5, 0.5, 0.5)));
    Mgc::MgcVector3 massCentre;
    ComputeMassProperties(&mesh, massCentre);
    OwnedBody body(createHullBody(&mesh));
    if (!body)
        return body;
    body->setMass(1.0f);
    body->setAirDampingCoeff(0.0);
    body->setAirDampingCoeff2(0.0);
    body->info.setName("box");
    body->init(massCentre, identity, Mgc::MgcVector3(1.0, 1.0, 1.0));
    body->setVelocity(Mgc::MgcVector3(0.0, 0.0, 0.0));
    body->setAngularVelocity(Mgc::MgcVector3(0.0, 0.0, 0.0));
    body->storeInitialState(HardBody::StoreAll);
    return body;
}

class PluginTestHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene().resetForTests();
        zykhost::createDefaultNodes();
        MStatus st;
        plugin = scene().plugins().load(kPluginUnderTest, &st);
        ASSERT_TRUE(st) << st.errorString().asChar();
        // Start each test from an empty log and idle queue.
        scene().flushIdle();
        scene().clearLog();
    }
    void TearDown() override { scene().resetForTests(); }

    // A solver node ("zykSolverNode1", ...) whose time input is the scene time.
    zykSolverNode* makeSolver(MObject* node = nullptr)
    {
        MString name;
        EXPECT_TRUE(MGlobal::executeCommand("createNode zykSolverNode", name));
        EXPECT_TRUE(MGlobal::executeCommand("connectAttr time1.outTime " + name + ".inTime"));
        const MObject obj = nodeNamed(name.asChar());
        if (node)
            *node = obj;
        return userNodeOf<zykSolverNode>(obj);
    }

    static void setTime(double frame) { scene().setCurrentTime(MTime(frame, MTime::kFilm)); }

    MObject plugin;
};

}  // namespace plugintest
