#pragma once
// What the jagginess tool of this plug-in line (zykplug3, host API 201400)
// names and numbers its own way: the command that deletes a fracture body
// with its fragments, the host's type numbers of the jagginess history, and
// the code lines that the tool's API-error reports give. The older line has
// a header of the same name in its own folder.

namespace jaggyline {

inline constexpr char kDeleteFractureBodyCommand[] = "deleteZykFBody";

// Host API types of the jagginess history in front of a mesh.
inline constexpr int kSoftNormalHistoryType = 746;
inline constexpr int kTweakHistoryType = 745;
inline constexpr int kSubdivisionHistoryType = 423;

// Ending the progress window: the narrow scopes, the group tree.
inline constexpr int kComputeEndLine = 878;
inline constexpr int kGroupTreeEndLine = 535;
// The group subdivision's progress window: range, title, interruptable,
// start and first progress, then per shard the status text and progress.
inline constexpr int kSubdivisionRangeLine = 1171;
inline constexpr int kSubdivisionTitleLine = 1172;
inline constexpr int kSubdivisionInterruptLine = 1173;
inline constexpr int kSubdivisionStartLine = 1174;
inline constexpr int kSubdivisionFirstLine = 1175;
inline constexpr int kSubdivisionStatusLine = 1233;
inline constexpr int kSubdivisionStepLine = 1234;

}  // namespace jaggyline
