#pragma once

#include "host/MStatus.h"
#include "host/MString.h"

#include <fstream>
#include <memory>
#include <string>

namespace zykhost {

// Poses of the scene's transforms as CSV rows, one per transform and frame:
//   frame,time,name,x,y,z,qw,qx,qy,qz
// time in seconds; x, y, z the world position of the transform's origin and
// q its world rotation (MFnTransform in world space), the quaternion's sign
// chosen so that qw >= 0. The transforms are every transform of the scene,
// or every transform below a root node, in DAG order (roots in creation
// order, children in child order); each once, by its name.
class PoseRecorder {
public:
    static constexpr const char* kHeader = "frame,time,name,x,y,z,qw,qx,qy,qz";

    // Opens `path`: emptied and given the header line, or with `append` kept
    // and added to (the header only when the file is new or empty). `root`
    // (a node name or DAG path, empty for the whole scene) is looked up at
    // each frame. Fails naming the path when it cannot be written.
    static MStatus open(const std::string& path, const MString& root, bool append,
                        std::unique_ptr<PoseRecorder>& recorder);

    // Appends the rows of the scene as it stands, labelled `frame`. Fails
    // when the root is no longer in the scene or the file cannot be written.
    MStatus writeFrame(double frame);

    const std::string& path() const { return m_path; }

private:
    PoseRecorder() = default;
    std::ofstream m_out;
    std::string m_path;
    MString m_root;
};

}  // namespace zykhost
