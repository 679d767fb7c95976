#pragma once
// Helpers of the plug-in entry tests: one registration step made to fail by
// another plug-in holding its name, or one deregistration step made to fail by
// its name being taken away behind the plug-in's back, each on an in-process
// plug-in object in a fresh host, with what the entry printed.

#include "support/PluginTestHost.h"

#include "host/OutputCapture.h"
#include "host/core/PluginManager.h"

#include <functional>

extern "C" MStatus initializePlugin(MObject obj);
extern "C" MStatus uninitializePlugin(MObject obj);

namespace plugintest {

// One step of the entry: a node type (by name and id) or a command.
struct EntryStep {
    const char* name;
    bool node, context;
    unsigned id;       // of a node type
    const char* text;  // its failure text
};

// What the entry did in a run whose step failed.
struct EntryRun {
    MStatus status;
    std::string printed;
    size_t typesHeld = 0, commandsHeld = 0;  // by the plug-in afterwards
    size_t callbacksBefore = 0, callbacksAfter = 0;
};

// The entry's failure report of a step.
inline std::string failureLine(const MStatus& status, const char* text)
{
    return "maya error: " + status.errorString().str() + " while: " + text + "\n";
}

// The commands of the host's log, in order, that are among `wanted`.
inline std::vector<std::string> commandsAmong(const std::vector<std::string>& wanted)
{
    std::vector<std::string> out;
    for (const std::string& c : logged(LogEntry::Kind::Command))
        if (contains(wanted, c))
            out.push_back(c);
    return out;
}

// A start-up that failed at a step: its report printed, nothing of the
// plug-in left behind, the user-interface script not started (and sourced
// only when the solver type, the first step, was registered).
inline void expectFailedStartupUndone(const EntryRun& run, const EntryStep& step, const char* sourceScript)
{
    EXPECT_FALSE(run.status);
    EXPECT_EQ(run.printed, failureLine(run.status, step.text));
    EXPECT_EQ(run.typesHeld, 0u);
    EXPECT_EQ(run.commandsHeld, 0u);
    EXPECT_EQ(run.callbacksAfter, run.callbacksBefore);
    EXPECT_FALSE(contains(logged(LogEntry::Kind::Command), "zykUI_initialize"));
    EXPECT_EQ(contains(logged(LogEntry::Kind::Command), sourceScript), !(step.node && step.id == 0x113A60));
}

namespace detail {

inline void* makeNothing()
{
    return nullptr;
}
inline int g_otherPlugin = 0;  // the owner of names another plug-in holds

inline void freshHost()
{
    scene().resetForTests();
    zykhost::createDefaultNodes();
}

// Runs `entry` on the plug-in object, then `afterwards` (still loaded).
inline EntryRun runEntry(MObject plugin, MStatus (*entry)(MObject), const std::function<void()>& afterwards)
{
    EntryRun run;
    run.callbacksBefore = scene().messages().count();
    {
        OutputCapture capture;
        run.status = entry(plugin);
        run.printed = capture.out();
    }
    run.callbacksAfter = scene().messages().count();
    const void* owner = plugin.as<zykhost::PluginRecord>().get();
    for (const auto& t : scene().types().all())
        run.typesHeld += t->owner == owner;
    for (const auto& c : scene().commands().all())
        run.commandsHeld += c.owner == owner;
    if (afterwards)
        afterwards();
    scene().plugins().releaseInProcess(plugin);
    return run;
}

}  // namespace detail

// Another plug-in holds the step's name; then the start-up.
inline EntryRun startWithNameTaken(const char* pluginName, const EntryStep& step,
                                   const std::function<void()>& afterwards = {})
{
    detail::freshHost();
    if (step.node) {
        auto clash = std::make_shared<zykhost::NodeType>();
        clash->name = step.name;
        clash->id = MTypeId(0x7F0E00 + (step.id & 0xFF));
        clash->creator = detail::makeNothing;
        clash->owner = &detail::g_otherPlugin;
        EXPECT_TRUE(scene().types().add(clash));
    } else {
        EXPECT_TRUE(
            scene().commands().add({step.name, detail::makeNothing, nullptr, &detail::g_otherPlugin, step.context}));
    }
    return detail::runEntry(scene().plugins().createInProcess(pluginName), initializePlugin, afterwards);
}

// The plug-in started; the step's name taken away; then the unload.
inline EntryRun unloadWithNameGone(const char* pluginName, const EntryStep& step,
                                   const std::function<void()>& afterwards = {})
{
    detail::freshHost();
    const MObject plugin = scene().plugins().createInProcess(pluginName);
    EXPECT_TRUE(initializePlugin(plugin));
    if (step.node)
        EXPECT_TRUE(scene().types().remove(MTypeId(step.id)));
    else
        EXPECT_TRUE(scene().commands().remove(step.name, step.context));
    return detail::runEntry(plugin, uninitializePlugin, afterwards);
}

}  // namespace plugintest
