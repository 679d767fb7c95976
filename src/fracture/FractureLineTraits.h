#pragma once
// What the fracture nodes and commands of this plug-in line (zykplug3) have,
// name or do their own way. The older line has a header of the same name in
// its own folder; the code reads these at compile time.

namespace fractureline {

// --- the fracture-body node -------------------------------------------------------
// The node has cluster nodes ("clusters"), the "unbreakable" switch and the
// "breakFrame" input.
inline constexpr bool kHasClusters = true;
inline constexpr bool kHasUnbreakable = true;
inline constexpr bool kHasBreakFrame = true;
// "stressThreshold", "randomThreshold", "propStyle", "percentSecCracks",
// "bounciness", "linearDamping" and "angularDamping" are keyable.
inline constexpr bool kTuningKeyable = false;
// The step texts of "actFrame".
inline constexpr char kActFrameCreateStep[] = "creating ia_activationFrame attribute";
inline constexpr char kActFrameAddStep[] = "adding ia_activationFrame attribute";
// The node's stress nodes are those its "stresses" plug feeds (false), or
// every node connected to that plug either way (true).
inline constexpr bool kStressesEitherWay = false;
// The strength passes after a new stress threshold or random threshold, and
// the mass rule, run only while the node's stress counter is not zero.
inline constexpr bool kStrengthPassesNeedCounter = true;
// A new mass re-applies the secondary cracks with it.
inline constexpr bool kMassReappliesSecondaryCracks = true;
// Switching the mass rule on also empties the break-by-frame list and puts
// every joint's break energy, enabled, torsion and breakByForce back.
inline constexpr bool kStressToMassResetsJoints = false;
// A listed joint is tested by its own break-by-frame bit (false) or by its
// stress node's in-list flag (true); with true, a joint that also breaks by
// force never breaks by frame.
inline constexpr bool kFrameBreakByListFlag = false;
// The selection test reads "selected" (false) or pulls "ca_selected" (true).
inline constexpr bool kSelectionThroughTrigger = false;
// Stress colours: a joint breaking only by frame shades with tolerance 0
// (instead of unbounded), a missing colour set is made before painting, and a
// highlight keeps the red component.
inline constexpr bool kOlderStressShading = false;
// The trigger outputs pulled, in order, at the end of the rebuild after a
// scene is opened, and whether the stress counter is set to the stress
// nodes' count and held at zero while they are pulled.
inline constexpr const char* kReloadTriggers[] = {"ca_propStyle",   "ca_stressThreshold", "ca_randomThreshold",
                                                  "ca_stress2mass", "ca_initialVelocity", "ca_initialSpin",
                                                  "ca_enabled",     "ca_secCracks",       "ca_passive",
                                                  "ca_firstHit",    "ca_torsion",         "ca_forceFields",
                                                  "ca_mass",        "ca_friction",        "ca_bounciness",
                                                  "ca_airdamping",  "ca_angdamping",      "ca_mass"};
inline constexpr bool kReloadHoldsStressCounter = true;

// --- the stress node ----------------------------------------------------------------
// What a property setter shows, followed by the name and " not found", when
// it does not know the name (the getters show "sceneStrNode ppty" in both).
inline constexpr char kSetterUnknownText[] = "sceneStrNode ppty ";
inline constexpr bool kStressBreakByForceDefault = true;

// --- the fracture commands --------------------------------------------------------
// Creating and detaching first move the current time to the start time.
inline constexpr bool kCommandsMoveTimeToStart = true;
// A fracture body pinned after its build becomes passive as well as first-hit.
inline constexpr bool kPinningMakesPassive = true;
// Deleting resets every solver first (and fails without one), and refreshes
// the advanced-fractures panel.
inline constexpr bool kDeleteResetsSolvers = true;
// "-staticFrags" re-sets the strengths of the joints at the selection's
// border, and refreshes the basic-fractures panel whatever it changed.
inline constexpr bool kStaticFragsSetsBorderStrengths = true;

}  // namespace fractureline
