#pragma once
// Steps that the scene and event handlers of both plug-in lines take alike
// (SceneCallbacks.h): finding the first solver, pulling its frame, numbering
// new shatter histories after an open, releasing the fracture bodies of an
// outgoing scene.

class MObject;
class zykSolverNode;

// The user node of the first solver node of a walk over the scene's plug-in
// nodes, or null when the scene has none.
zykSolverNode* firstSolver();

// Pulls the first solver's "rigidBodies" output, which runs one evaluation of
// its frame driver; false (nothing pulled) without a solver.
bool pullFirstSolverFrame();

// Frames of the playback range, ends included: maximum − minimum + 1.
double playbackRangeFrames();

// Sets the solver node's "cacheSize" to `frames` and pulls "ca_cacheSize",
// which sizes the frame caches; nothing when either plug is missing.
void sizeSolverCaches(const MObject& solver, int frames);

// After a scene is opened: the shatter-history counter continues after the
// largest saved index (one more than it); unchanged when no saved history
// holds an index of 0 or more.
void renumberShatterHistories();

// Releases the engine objects of the fracture-body nodes connected to the
// solver's "fractureBodies".
void releaseFractureBodies(zykSolverNode& solver);
