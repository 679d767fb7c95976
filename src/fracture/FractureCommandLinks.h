#pragma once
// What the fracture-body commands share: the links between fragments,
// fracture-body nodes and the solver as the scene's connections hold them,
// moving the time to the start before the fracture bodies are touched, and
// giving a fragment back to the world as a free body.

#include "host/MObject.h"

#include <vector>

class FractureBodyNode;
class MDGModifier;
class MSelectionList;
class MString;
class MSyntax;
class rigidBodyNode;
class zykSolverNode;

// The object format of the fracture commands: a selection list of at least
// one object, not taken from the active selection; query and edit off.
void takeObjects(MSyntax& syntax);

// A new fracture-body node made through the modifier and renamed (the host
// may make the name unique); null after showing "unknow error, abort" as a
// command error when the host gives no node.
FractureBodyNode* createFractureNode(MDGModifier& modifier, const MString& name);

// When the current time is not the playback range's start, moves it there
// and shows `warning` as a command warning.
void moveTimeToStart(const char* warning);

// The rigid-body nodes fed by the fracture node's (or cluster node's)
// `rigidBodies` plug, in connection order.
std::vector<rigidBodyNode*> fragmentsFedBy(const MObject& node);

// The fracture-body node feeding the fragment's `fracture` plug (the first
// plug connected into it), or null.
FractureBodyNode* fractureNodeFeeding(const rigidBodyNode& fragment);

// The solver node at the source end of the node's plug named "solver", or
// null (no such plug, not connected, or not fed by a solver).
zykSolverNode* solverFeeding(const MObject& node);

// The rigid-body node of the selection item, or null.
rigidBodyNode* rigidBodyAt(const MSelectionList& list, unsigned index);

// The fracture-body node of the selection item, or null.
FractureBodyNode* fractureNodeAt(const MSelectionList& list, unsigned index);

// The fragment no longer belongs to a fracture body: the node and its
// parameters are unlocked, it points at no fracture node and its engine
// body is in the world again.
void freeFragment(rigidBodyNode& fragment);
