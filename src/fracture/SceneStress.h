#pragma once
// The stress node ("stressNode"): the scene's handle on one breakable joint of
// a fracture body. Its attributes show and edit whether the joint is active,
// breaks by force (and with which strength), breaks at a frame, resists
// torsion, its break energy, its world position and the names of the two
// fragments it joins.
//
// Every edit goes through the property setters, which write the attribute
// and mirror the value into the engine joint at once; the fracture-body node,
// the clusters and the editing commands change joints through them too.
// The node keeps a snapshot of its values taken at the start frame and
// replayed at a rewind.
//
// The node does not own its joint (the engine fracture body does) nor its
// owner (the fracture-body node feeding its `fracture` plug, or the one whose
// cluster feeds it). An owner that releases its engine body unbinds the nodes
// bound to its joints; a node that goes away leaves its owner's
// break-by-frame list.

#include "host/MPxNode.h"
#include "host/MString.h"
#include "host/MTypeId.h"
#include "src/fracture/StressProperties.h"

#include <unordered_set>

class DynamicStress;
class FractureBodyNode;

class SceneStress : public MPxNode {
public:
    SceneStress();
    ~SceneStress() override;

    static void* creator();
    static MStatus initialize();
    static const MTypeId id;

    void postConstructor() override {}
    MStatus compute(const MPlug& plug, MDataBlock& block) override;

    // --- plain accessors ---------------------------------------------------------
    // Renames the node (no namespace is created).
    void setName(const MString& name);
    MString getName() const;
    void setBody1Name(const MString& name);
    void setBody2Name(const MString& name);
    MString getBody1Name() const;
    MString getBody2Name() const;
    void setPosition(const float (&p)[3]);
    void getPosition(float (&p)[3]) const;

    // --- properties ----------------------------------------------------------------
    // A property is an attribute long name: "enabled", "breakByFrame",
    // "breakByForce", "torsion" (bool), "frameToBreak" (int), "forceStrenght",
    // "breakEnergy" (double). A setter writes the plug first, then mirrors the
    // value into the joint (skipped while there is none); it always returns
    // true. A name outside its kind is displayed as an error and changes
    // nothing; the getters then answer false, 0 or 0.0.
    bool getBoolProperty(const MString& name);
    int getIntProperty(const MString& name);
    double getDoubleProperty(const MString& name);
    bool setBoolProperty(const MString& name, bool value);
    bool setIntProperty(const MString& name, int value);
    bool setDoubleProperty(const MString& name, double value);

    // --- snapshot and replay --------------------------------------------------------
    void storeSnapshot();
    void restoreSnapshot();
    // Every property read and written again: pushes the attributes into a
    // freshly bound joint.
    void reapplyProperties();

    // Every stress node alive in the process (its owner looks here for the
    // nodes bound to joints it is about to free).
    static const std::unordered_set<SceneStress*>& liveNodes();

    static MObject enabled, torsion, breakByForce, breakByFrame, position, forceStrenght, breakEnergy, frameToBreak,
        fracture, body1Name, body2Name, ca_enabled, ca_torsion, ca_breakByFrame, ca_frameToBreak, ca_breakByForce,
        ca_forceStrenght, ca_breakEnergy;

    int stressId = 0;
    FractureBodyNode* ownerNode = nullptr;  // not owned
    DynamicStress* joint = nullptr;         // not owned: the engine fracture body frees joints
    bool breakByFrameState = false;         // on the owner's break-by-frame list
    int frameToBreakValue = -1;             // last frameToBreak read or written through the accessors
    float startPosition[3] = {0.0f, 0.0f, 0.0f};
    double startForceStrenght = 0.0;
    double startBreakEnergy = 0.0;
    bool startEnabled = false;
    bool startTorsion = false;
    bool startBreakByFrame = false;
    bool snapshotTaken = false;  // a node read from a scene file has none until the next start frame
    int secondEndTreeGroup = 0;  // tree group numbers of the joint's ends when last recorded
    int firstEndTreeGroup = 0;

private:
    MPlug plugNamed(const MString& name) const;
    // A setter's first step: for a name of the setter's kind (that of
    // `value`) its attribute takes the value and the property is returned;
    // any other name is reported and None returned.
    template <class T>
    StressProperty writeProperty(const MString& name, T value);
    // The enabled and break-by-frame states into the joint: through the
    // owner when there is one, else straight into the joint's bits (and the
    // node's in-list flag).
    void mirrorEnabled(bool value);
    void mirrorBreakByFrame(bool value);
    // Recolours the joint's two fragments when the owner shows stresses.
    void recolourEnds();
};
