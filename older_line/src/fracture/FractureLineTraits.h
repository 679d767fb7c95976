#pragma once
// What the fracture nodes and commands of the older plug-in line (zykplug2)
// have, name or do their own way (the meaning of each setting is given in the
// newer line's header of the same name).

namespace fractureline {

// --- the fracture-body node -------------------------------------------------------
inline constexpr bool kHasClusters = false;
inline constexpr bool kHasUnbreakable = false;
inline constexpr bool kHasBreakFrame = false;
inline constexpr bool kTuningKeyable = true;
inline constexpr char kActFrameCreateStep[] = "creating ia_startFrame attribute";
inline constexpr char kActFrameAddStep[] = "adding ia_startFrame attribute";
inline constexpr bool kStressesEitherWay = true;
inline constexpr bool kStrengthPassesNeedCounter = false;
inline constexpr bool kMassReappliesSecondaryCracks = false;
inline constexpr bool kStressToMassResetsJoints = true;
inline constexpr bool kFrameBreakByListFlag = true;
inline constexpr bool kSelectionThroughTrigger = true;
inline constexpr bool kOlderStressShading = true;
inline constexpr const char* kReloadTriggers[] = {"ca_propStyle",   "ca_initialVelocity",
                                                  "ca_initialSpin", "ca_stressThreshold",
                                                  "ca_enabled",     "ca_passive",
                                                  "ca_firstHit",    "ca_torsion",
                                                  "ca_forceFields", "ca_friction",
                                                  "ca_bounciness",  "ca_airdamping",
                                                  "ca_angdamping",  "ca_mass"};
inline constexpr bool kReloadHoldsStressCounter = false;

// --- the stress node ----------------------------------------------------------------
inline constexpr char kSetterUnknownText[] = "sceneStrNode ppty";
inline constexpr bool kStressBreakByForceDefault = false;

// --- the fracture commands --------------------------------------------------------
inline constexpr bool kCommandsMoveTimeToStart = false;
inline constexpr bool kPinningMakesPassive = false;
inline constexpr bool kDeleteResetsSolvers = false;
inline constexpr bool kStaticFragsSetsBorderStrengths = false;

}  // namespace fractureline
