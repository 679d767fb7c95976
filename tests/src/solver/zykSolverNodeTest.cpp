// The solver node: the world and ground it makes, its parameters, the sizing
// of the frame caches, and the world's life with several solvers and at exit.
#include "support/PluginTestHost.h"
#include "support/SolverAttributeTable.h"
#include "support/SolverCacheSizing.h"

#include "host/MAnimControl.h"

#include <limits>

using namespace plugintest;

namespace {

class zykSolverNodeTest : public PluginTestHost {};

// Smallest and largest world-vertex coordinate of the body along one axis.
std::pair<double, double> extentAlong(HardBody& body, int axis)
{
    const ZYKmesh* mesh = body.getWorldMesh();
    double lo = 1e300, hi = -1e300;
    for (uint32_t i = 0; i < mesh->numVertices; ++i) {
        const double v = mesh->worldVertices[i][axis];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return {lo, hi};
}

}  // namespace

TEST_F(zykSolverNodeTest, AttributeTableRowByRow)
{
    const std::vector<SolverAttributeRow> rows = solverAttributeRows(true);
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode zykSolverNode", name));
    checkSolverAttributeTable(nodeNamed(name.asChar()), rows);
}

TEST_F(zykSolverNodeTest, NewSolverMakesTheWorldAndAGroundBelowTheUpAxis)
{
    struct Case {
        const char* upAxis;
        int axis;
    };
    for (const Case& c : {Case{"y", 1}, Case{"z", 2}}) {
        SCOPED_TRACE(c.upAxis);
        scene().clearScene();
        scene().settings().upAxis = c.upAxis;
        zykSolverNode* solver = makeSolver();
        ASSERT_NE(solver, nullptr);
        ASSERT_NE(activeWorld, nullptr);
        const Mgc::MgcVector3 g = activeWorld->GetGravity();
        EXPECT_EQ(g, Mgc::MgcVector3(0.0, -40.0, 0.0));
        EXPECT_TRUE(activeWorld->isGravityActive());
        EXPECT_TRUE(activeWorld->isBodyDeactivationEnabled());
        EXPECT_TRUE(isConstraintCouplingEnabled());

        HardBody* ground = solver->getGroundBody();
        ASSERT_NE(ground, nullptr);
        EXPECT_STREQ(ground->info.getName(), "groundGrid");
        EXPECT_FALSE(activeWorld->containsBody(ground));
        Mgc::MgcVector3 centre(0.0, 0.0, 0.0);
        centre[c.axis] = -0.5;
        EXPECT_EQ(ground->getDyn().position, centre);
        // A slab 1 thick along the up axis, its top face through the origin.
        const auto [lo, hi] = extentAlong(*ground, c.axis);
        EXPECT_NEAR(lo, -1.0, 1e-12);
        EXPECT_NEAR(hi, 0.0, 1e-12);
        const auto [across0, across1] = extentAlong(*ground, c.axis == 1 ? 0 : 1);
        EXPECT_NEAR(across1 - across0, 1000.0, 1e-9);
    }
}

TEST_F(zykSolverNodeTest, SolverParametersSetGravityScaledWhenFittingUnits)
{
    MObject node;
    makeSolver(&node);
    // The attribute's value, whatever the world had before.
    pullBool(node, zykSolverNode::ca_solverParams);
    EXPECT_EQ(activeWorld->GetGravity(), Mgc::MgcVector3(0.0, static_cast<double>(-9.81f), 0.0));

    MPlug(node, zykSolverNode::fitUnitsToMayaScale).setValue(true);
    pullBool(node, zykSolverNode::ca_solverParams);
    EXPECT_EQ(activeWorld->GetGravity(), Mgc::MgcVector3(0.0, 4.0 * static_cast<double>(-9.81f), 0.0));

    MPlug(node, zykSolverNode::gravityEnabled).setValue(false);
    pullBool(node, zykSolverNode::ca_solverParams);
    EXPECT_FALSE(activeWorld->isGravityActive());
}

TEST_F(zykSolverNodeTest, GroundGridSwitchesTheGroundOnlyWhileTheHostGridIsShown)
{
    MObject node;
    zykSolverNode* solver = makeSolver(&node);
    HardBody* ground = solver->getGroundBody();
    pullBool(node, zykSolverNode::ca_solverParams);
    scene().clearLog();

    MPlug(node, zykSolverNode::useGroundGrid).setValue(true);
    pullBool(node, zykSolverNode::ca_solverParams);
    EXPECT_TRUE(activeWorld->containsBody(ground));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Command), "displayColor -dormant \"grid\" 15"));
    EXPECT_EQ(scene().settings().dormantColors["grid"], 15);

    // Hidden grid: no colour command, the ground stays where it was.
    scene().settings().gridShown = false;
    scene().clearLog();
    MPlug(node, zykSolverNode::useGroundGrid).setValue(false);
    pullBool(node, zykSolverNode::ca_solverParams);
    EXPECT_TRUE(activeWorld->containsBody(ground));
    for (const std::string& c : logged(LogEntry::Kind::Command))
        EXPECT_EQ(c.find("displayColor"), std::string::npos);

    scene().settings().gridShown = true;
    pullBool(node, zykSolverNode::ca_solverParams);
    EXPECT_TRUE(activeWorld->containsBody(ground));  // nothing dirty: not evaluated again
    MPlug(node, zykSolverNode::substeps).setValue(4);
    pullBool(node, zykSolverNode::ca_solverParams);
    EXPECT_FALSE(activeWorld->containsBody(ground));
    EXPECT_EQ(scene().settings().dormantColors["grid"], 3);
}

TEST_F(zykSolverNodeTest, CacheSizingFollowsLengthRangeAndSimulatedFrames)
{
    using Before = CacheSizingCase::Before;
    // The playback range is 1 .. 120 (119 frames long).
    const std::vector<CacheSizingCase> cases = {
        {"first sizing allocates", 0, Before::Nothing, false, true, 120, 120, {}, {}, true},
        {"a cache shorter than the range warns",
         0,
         Before::Nothing,
         false,
         true,
         100,
         100,
         {kCacheShorterThanRangeText},
         {},
         true},
        {"lowering before any run changes nothing", 120, Before::Nothing, false, true, 60, 120, {}, {}, false},
        {"lowering at the start frame reallocates",
         120,
         Before::Rewound,
         false,
         true,
         60,
         60,
         {kCacheShorterThanRangeText},
         {},
         true},
        {"raising at the start frame reallocates", 120, Before::Rewound, false, true, 200, 200, {}, {}, true},
        {"raising after simulated frames resizes and always warns",
         120,
         Before::Simulated,
         false,
         true,
         200,
         200,
         {kCachedModeOffText},
         {},
         false},
        {"lowering after simulated frames changes nothing",
         120,
         Before::Simulated,
         false,
         true,
         60,
         120,
         {},
         {},
         false},
        {"allocating in cached mode tells it went off",
         120,
         Before::Nothing,
         true,
         true,
         150,
         150,
         {},
         {kCachedModeOffText},
         true},
        {"caching off sizes nothing and ends cached mode",
         120,
         Before::Nothing,
         true,
         false,
         150,
         120,
         {kCachedModeOffText},
         {},
         false},
    };
    for (const CacheSizingCase& c : cases)
        runCacheSizingCase(c, [this](MObject* node) { return makeSolver(node); });
}

TEST_F(zykSolverNodeTest, ASecondSolverSharesTheWorldAndLeavesEveryBodyInPlace)
{
    MObject first;
    zykSolverNode* solver = makeSolver(&first);
    MPlug(first, zykSolverNode::useGroundGrid).setValue(true);
    pullBool(first, zykSolverNode::ca_solverParams);
    HardBody* ground = solver->getGroundBody();
    OwnedBody box = makeBoxBody(Mgc::MgcVector3(0.0, 10.0, 0.0));
    activeWorld->addBody(box.get(), 0);
    PublicWorld* world = activeWorld;
    const int bodies = world->getNumberOfBodies();
    const Mgc::MgcVector3 gravity = world->GetGravity();

    MObject second;
    zykSolverNode* other = makeSolver(&second);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(activeWorld, world);
    EXPECT_EQ(world->getNumberOfBodies(), bodies);
    EXPECT_TRUE(world->containsBody(box.get()));
    EXPECT_TRUE(world->containsBody(ground));
    EXPECT_EQ(world->GetGravity(), gravity);
    EXPECT_FALSE(world->containsBody(other->getGroundBody()));

    // The second one goes: the world stays with the first.
    ASSERT_TRUE(MGlobal::deleteNode(second));
    EXPECT_EQ(activeWorld, world);
    EXPECT_TRUE(world->containsBody(box.get()));
    EXPECT_TRUE(world->containsBody(ground));

    // The last one goes: the world goes, the box (not the solver's) stays.
    ASSERT_TRUE(MGlobal::deleteNode(first));
    EXPECT_EQ(activeWorld, nullptr);
    EXPECT_EQ(box->getDyn().position[1], 10.0);

    // A new solver makes a new world.
    makeSolver();
    EXPECT_NE(activeWorld, nullptr);
    EXPECT_EQ(activeWorld->getNumberOfBodies(), 0);
}

TEST_F(zykSolverNodeTest, HostExitReleasesTheEngineButNotTheHostsNodes)
{
    MObject node;
    zykSolverNode* solver = makeSolver(&node);
    OwnedBody box = makeBoxBody(Mgc::MgcVector3(0.0, 10.0, 0.0));
    activeWorld->addBody(box.get(), 0);

    scene().exitHost();

    EXPECT_TRUE(contains(logged(LogEntry::Kind::Command), "displayColor -dormant \"grid\" 3"));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Command), "savePrefs -colors"));
    EXPECT_EQ(activeWorld, nullptr);
    // The node object still lives (the host owns it); only its ground went.
    EXPECT_EQ(solver->getGroundBody(), nullptr);
    EXPECT_EQ(box->getDyn().position[1], 10.0);
}

TEST_F(zykSolverNodeTest, DisplaySelectedReachesTheDrawing)
{
    MObject node;
    makeSolver(&node);
    MPlug(node, zykSolverNode::displaySelected).setValue(true);
    pullBool(node, zykSolverNode::ca_displaySelected);
    EXPECT_TRUE(displaySelectedOnly);
    MPlug(node, zykSolverNode::displaySelected).setValue(false);
    pullBool(node, zykSolverNode::ca_displaySelected);
    EXPECT_FALSE(displaySelectedOnly);
}

TEST_F(zykSolverNodeTest, PostConstructorTakesTheRangeStart)
{
    scene().setPlaybackRange(MTime(7.0, MTime::kFilm), MTime(30.0, MTime::kFilm));
    MObject node;
    makeSolver(&node);
    EXPECT_EQ(MPlug(node, zykSolverNode::startFrame).asInt(), 7);
    EXPECT_EQ(MPlug(node, zykSolverNode::startTime).asMTime().value(), 7.0);
}

// A scene may put its playback range anywhere a double reaches: the start
// frame and the default cache size taken from it are held at the ends of the
// integers instead of wrapping round.
TEST_F(zykSolverNodeTest, CountsTakenFromARangeBeyondTheIntegersAreHeldAtTheirEnds)
{
    constexpr int kLowest = std::numeric_limits<int>::min();
    constexpr int kHighest = std::numeric_limits<int>::max();
    struct Case {
        double first, last;  // of the playback range when the plug-in loads and the solver is made
        int startFrame, cacheSize;
    };
    const Case cases[] = {
        {7.0, 30.0, 7, 23},
        {1e12, 1e12 + 24.0, kHighest, 24},
        {-1e12, -1e12 + 24.0, kLowest, 24},
        {-1e12, 1e12, kLowest, kHighest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        scene().clearScene();
        ASSERT_TRUE(scene().plugins().unload("zykplug3"));
        scene().setPlaybackRange(MTime(c.first, MTime::kFilm), MTime(c.last, MTime::kFilm));
        MStatus st;
        plugin = scene().plugins().load(kPluginUnderTest, &st);
        ASSERT_TRUE(st);
        MObject node;
        ASSERT_NE(makeSolver(&node), nullptr);
        EXPECT_EQ(MPlug(node, zykSolverNode::startFrame).asInt(), c.startFrame);
        EXPECT_EQ(MPlug(node, zykSolverNode::cacheSize).asInt(), c.cacheSize);
    }
}

// The frames simulated so far are counted from the range's first frame in
// wide counts: a new solver (nothing simulated, its last simulated time 0)
// lies 1e12 frames after a range starting at -1e12, so a larger size keeps
// what the caches hold (and says bake-cached mode went off); 1e12 frames
// before a range starting at 1e12, so the caches are made anew.
TEST_F(zykSolverNodeTest, CacheSizingCountsSimulatedFramesFromARangeBeyondTheIntegers)
{
    struct Case {
        double first;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {-1e12, {kCachedModeOffText}},
        {1e12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        scene().clearScene();
        scene().setPlaybackRange(MTime(c.first, MTime::kFilm), MTime(c.first + 24.0, MTime::kFilm));
        MObject node;
        zykSolverNode* solver = makeSolver(&node);
        ASSERT_NE(solver, nullptr);
        scene().clearLog();
        MPlug(node, zykSolverNode::cacheSize).setValue(30);
        pullBool(node, zykSolverNode::ca_cacheSize);
        EXPECT_EQ(solver->getCacheLength(), 30);
        EXPECT_EQ(logged(LogEntry::Kind::Warning), c.warnings);
    }
}
