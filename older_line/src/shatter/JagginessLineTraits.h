#pragma once
// What the jagginess tool of the older plug-in line (zykplug2, host API
// 201300) names and numbers its own way: the command that deletes a
// fracture body with its fragments, the host's type numbers of the
// jagginess history (one lower than in API 201400), and the code lines that
// the tool's API-error reports give.

namespace jaggyline {

inline constexpr char kDeleteFractureBodyCommand[] = "delete_dFBody";

// Host API types of the jagginess history in front of a mesh.
inline constexpr int kSoftNormalHistoryType = 745;
inline constexpr int kTweakHistoryType = 744;
inline constexpr int kSubdivisionHistoryType = 422;

// Ending the progress window: the narrow scopes, the group tree.
inline constexpr int kComputeEndLine = 865;
inline constexpr int kGroupTreeEndLine = 531;
// The group subdivision's progress window: range, title, interruptable,
// start and first progress, then per shard the status text and progress.
inline constexpr int kSubdivisionRangeLine = 1158;
inline constexpr int kSubdivisionTitleLine = 1159;
inline constexpr int kSubdivisionInterruptLine = 1160;
inline constexpr int kSubdivisionStartLine = 1161;
inline constexpr int kSubdivisionFirstLine = 1162;
inline constexpr int kSubdivisionStatusLine = 1220;
inline constexpr int kSubdivisionStepLine = 1221;

}  // namespace jaggyline
