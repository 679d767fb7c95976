/*
 * Keeps the session's picture series and pose recorders and, for a played frame, renders the
 * series that include it before the recorders write their rows.
 */
#include "host/core/PlaybackOutputs.h"

namespace zykhost {

PlaybackOutputs& PlaybackOutputs::instance()
{
    // Allocated on first use and not deleted, so its destructor does not run at program exit.
    static PlaybackOutputs* outputs = new PlaybackOutputs();
    return *outputs;
}

void PlaybackOutputs::addPictures(const FrameSelection& frames, const std::string& pattern,
                                  const RenderSettings& settings)
{
    m_pictures.push_back({frames, pattern, settings});
}

void PlaybackOutputs::addPoses(std::unique_ptr<PoseRecorder> recorder)
{
    m_poses.push_back(std::move(recorder));
}

void PlaybackOutputs::clear()
{
    m_pictures.clear();
    m_poses.clear();
    // The count restarts only here; clearPictures() leaves it as it is.
    m_picturesWritten = 0;
}

MStatus PlaybackOutputs::afterFrame(double frame)
{
    for (const Pictures& p : m_pictures) {
        if (!p.frames.contains(frame))
            continue;
        MStatus st = SceneRenderer::renderToFile(p.settings, frameFileName(p.pattern, frame));
        if (!st)
            return st;
        ++m_picturesWritten;
    }
    for (const auto& recorder : m_poses) {
        MStatus st = recorder->writeFrame(frame);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}

}  // namespace zykhost
