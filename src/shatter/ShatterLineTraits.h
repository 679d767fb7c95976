#pragma once
// What the shatter tools of this plug-in line (zykplug3, host API 201400)
// count or number their own way. The older line has a header of the same
// name in its own folder.

namespace shatterline {

// Handles of the preview's manipulator container: at most this many centres
// can be dragged.
inline constexpr unsigned int kPreviewHandleCount = 5;

// Host type of the mesh history that hasInMeshHistoryNode looks for.
inline constexpr int kWorldMeshHistoryType = 989;

}  // namespace shatterline
