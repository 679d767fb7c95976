#pragma once
// One case of the solver's frame-cache sizing, run the same way for either
// plug-in line (each line has its own table of expected results): a new
// solver with one body in the world, an optional first size, the run
// brought to a state, the cache switches set, then a size given and the
// result read.

#include "support/PluginTestHost.h"

#include <functional>
#include <string>
#include <vector>

namespace plugintest {

inline constexpr char kCachedModeOffText[] = " ZYK bake cached mode has been deactivated ";
inline constexpr char kCacheShorterThanRangeText[] = " ZYK cache size is less than current time range ";

struct CacheSizingCase {
    enum class Before { Nothing, Rewound, Simulated };
    const char* name;
    int first;     // size given first (0: none)
    Before state;  // then
    bool cachedMode;
    bool cacheActive;
    int size;  // size given last
    int expectLength;
    std::vector<std::string> warnings, infos;
    bool resetsLastSimulated;
};

// Runs the case in a cleared scene (the playback range 1 .. 120); `makeSolver`
// makes a solver wired to the time and fills in its node.
inline void runCacheSizingCase(const CacheSizingCase& c, const std::function<zykSolverNode*(MObject*)>& makeSolver)
{
    using Before = CacheSizingCase::Before;
    SCOPED_TRACE(c.name);
    HostScene::instance().clearScene();
    MObject node;
    zykSolverNode* solver = makeSolver(&node);
    ASSERT_NE(solver, nullptr);
    OwnedBody box = makeBoxBody(Mgc::MgcVector3(0.0, 10.0, 0.0));
    activeWorld->addBody(box.get(), 0);
    // The ground in use: a rewind has nothing to ask.
    MPlug(node, zykSolverNode::useGroundGrid).setValue(true);
    bool pulled = false;
    if (c.first) {
        MPlug(node, zykSolverNode::cacheSize).setValue(c.first);
        MPlug(node, zykSolverNode::ca_cacheSize).getValue(pulled);
    }
    const auto setTime = [](double frame) { HostScene::instance().setCurrentTime(MTime(frame, MTime::kFilm)); };
    if (c.state != Before::Nothing)
        setTime(1.0);
    if (c.state == Before::Simulated) {
        setTime(2.0);
        setTime(3.0);
    }
    const MTime lastBefore = solver->getLastSimulatedTime();
    MPlug(node, zykSolverNode::cacheActive).setValue(c.cacheActive);
    MPlug(node, zykSolverNode::cachedMode).setValue(c.cachedMode);
    HostScene::instance().clearLog();

    MPlug(node, zykSolverNode::cacheSize).setValue(c.size);
    MPlug(node, zykSolverNode::ca_cacheSize).getValue(pulled);

    EXPECT_EQ(solver->getCacheLength(), c.expectLength);
    EXPECT_EQ(logged(LogEntry::Kind::Warning), c.warnings);
    EXPECT_EQ(logged(LogEntry::Kind::Info), c.infos);
    EXPECT_FALSE(MPlug(node, zykSolverNode::cachedMode).asBool());
    EXPECT_EQ(solver->getLastSimulatedTime().value(), c.resetsLastSimulated ? 0.0 : lastBefore.value());
    HostScene::instance().clearScene();
}

}  // namespace plugintest
