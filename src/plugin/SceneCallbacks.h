#pragma once
// Handlers of the host's events and scene messages that keep the simulation in
// step with the scene: a time change pulls the first solver (one frame of the
// frame driver); a new playback range sizes the frame caches; saving or
// exporting first returns the scene to its start; opening a scene rebuilds the
// engine objects; a new or opened scene first releases the outgoing fracture
// bodies; host exit tidies up.
//
// "The first solver" is the first solver node of a walk over the scene's
// plug-in nodes; without one the solver work is skipped. Every handler takes
// the host's client data and ignores it.
//
// The time, range, save, open and scene-change handlers are the line's own
// (LineSceneCallbacks.cpp; the older line has its variant); the host-exit and
// render handlers and the steps in SceneCallbackSteps.h are shared.

void timeChangedCallback(void* clientData);
void playbackRangeChangedCallback(void* clientData);
// Before save and before export.
void purgeLocatorsCallback(void* clientData);
void afterSceneOpenCallback(void* clientData);
// Before a new scene and before opening one.
void beforeSceneChangeCallback(void* clientData);
void hostExitingCallback(void* clientData);
// Before and after a software render: nothing to do.
void softwareRenderCallback(void* clientData);

// Run by the plug-in entry right after the user-interface script is sourced:
// the line's handlers note whether the host runs with its main window (batch
// mode has none). The state is kept from then until the next load.
void readMainWindowState();
