#pragma once

#include "host/MStatus.h"
#include "host/core/FrameSelection.h"
#include "host/core/PoseRecorder.h"
#include "host/core/SceneRenderer.h"

#include <memory>
#include <string>
#include <vector>

namespace zykhost {

// What the host writes while it plays: after each played frame (once the
// frame's idle work has run) every picture series whose frames include it
// renders the scene to its file, and every pose file gets the frame's rows.
// Outputs belong to the host session, not to the scene: a new or opened
// scene keeps them; resetForTests drops them.
class PlaybackOutputs {
public:
    static PlaybackOutputs& instance();

    // A series of pictures: the chosen frames, the file name pattern (its
    // '#' runs become the frame number, frameFileName) and the settings.
    void addPictures(const FrameSelection& frames, const std::string& pattern, const RenderSettings& settings);
    void addPoses(std::unique_ptr<PoseRecorder> recorder);
    void clearPictures() { m_pictures.clear(); }
    void clearPoses() { m_poses.clear(); }
    void clear();

    size_t pictureSeriesCount() const { return m_pictures.size(); }
    size_t poseFileCount() const { return m_poses.size(); }
    // Pictures written since the last clear.
    long picturesWritten() const { return m_picturesWritten; }

    // Writes what is due for `frame`; the first failure stops it and is
    // returned (playback then stops with it).
    MStatus afterFrame(double frame);

private:
    struct Pictures {
        FrameSelection frames;
        std::string pattern;
        RenderSettings settings;
    };
    std::vector<Pictures> m_pictures;
    std::vector<std::unique_ptr<PoseRecorder>> m_poses;
    long m_picturesWritten = 0;
};

}  // namespace zykhost
