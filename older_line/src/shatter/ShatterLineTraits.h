#pragma once
// What the shatter tools of the older plug-in line (zykplug2, host API
// 201300) count or number their own way.

namespace shatterline {

// Handles of the preview's manipulator container, one per centre element.
inline constexpr unsigned int kPreviewHandleCount = 16;

// Host type of the mesh history that hasInMeshHistoryNode looks for (989 in
// the newer API's numbering).
inline constexpr int kWorldMeshHistoryType = 988;

}  // namespace shatterline
