// The interpreter's output commands: pictures of the scene (renderImage)
// and per-frame poses (recordPoses), now or while playing.
#include "host/core/Interpreter.h"

#include "host/core/InterpreterHelpers.h"
#include "host/core/PlaybackOutputs.h"

#include <filesystem>

namespace zykhost {

namespace {

using Args = Interpreter::Args;

MSyntax renderImageSyntax()
{
    MSyntax s;
    s.addFlag("-w", "-width", MSyntax::kLong);
    s.addFlag("-h", "-height", MSyntax::kLong);
    s.addFlag("-f", "-file", MSyntax::kString);
    s.addFlag("-c", "-camera", MSyntax::kString);
    s.addFlag("-aov", "-angleOfView", MSyntax::kDouble);
    s.addFlag("-nl", "-noLocators");
    s.addFlag("-fr", "-frames", MSyntax::kString);
    s.addFlag("-cl", "-clear");
    return s;
}

// The directory a file would be written into exists.
MStatus checkDirectoryOf(const char* command, const std::string& file)
{
    const size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error))
        return fail(command, "no directory '" + MString(dir.c_str()) + "' to write '" + MString(file.c_str()) + "' in");
    return MS::kSuccess;
}

// renderImage [-w W] [-h H] [-c camera] [-aov degrees] [-nl] -f file.png
//   draws the scene now and writes it; the result is the file's name.
// renderImage ... -fr frames -f "dir/name.####.png"
//   writes the chosen frames while playing from now on.
// renderImage -cl
//   stops every series of pictures asked for.
MStatus cmdRenderImage(Interpreter& in, const Args& args, CommandResult& result)
{
    const char* const command = "renderImage";
    MArgDatabase db;
    MStatus st = in.parse(command, args, db);
    if (!st)
        return st;
    PlaybackOutputs& outputs = PlaybackOutputs::instance();
    if (db.isFlagSet("-cl")) {
        outputs.clearPictures();
        return MS::kSuccess;
    }
    RenderSettings settings;
    db.getFlagArgument("-w", 0, settings.width);
    db.getFlagArgument("-h", 0, settings.height);
    db.getFlagArgument("-c", 0, settings.camera);
    db.getFlagArgument("-aov", 0, settings.angleOfView);
    settings.locators = !db.isFlagSet("-nl");
    MString file;
    if (!db.getFlagArgument("-f", 0, file) || file.isEmpty())
        return fail(command, "a file name (-f) is needed");
    if (!(st = SceneRenderer::checkSettings(settings)))
        return fail(command, st.description());
    MString frameText;
    if (db.getFlagArgument("-fr", 0, frameText)) {
        FrameSelection frames;
        if (!(st = FrameSelection::parse(frameText.str(), frames)))
            return fail(command, st.description());
        if (file.str().find('#') == std::string::npos)
            return fail(command, "the file name of a series needs '#' where the frame number goes");
        if (!(st = checkDirectoryOf(command, file.str())))
            return st;
        outputs.addPictures(frames, file.str(), settings);
        return MS::kSuccess;
    }
    if (!(st = SceneRenderer::renderToFile(settings, file.str())))
        return fail(command, st.description());
    result.kind = CommandResult::Kind::String;
    result.strings = {file};
    return MS::kSuccess;
}

MSyntax recordPosesSyntax()
{
    MSyntax s;
    s.addFlag("-f", "-file", MSyntax::kString);
    s.addFlag("-r", "-root", MSyntax::kString);
    s.addFlag("-a", "-append");
    s.addFlag("-st", "-stop");
    return s;
}

// recordPoses -f poses.csv [-r root] [-a]
//   appends each played frame's poses to the file from now on; the result
//   is the file's name.
// recordPoses -st
//   stops every pose file (each is complete after every frame).
MStatus cmdRecordPoses(Interpreter& in, const Args& args, CommandResult& result)
{
    const char* const command = "recordPoses";
    MArgDatabase db;
    MStatus st = in.parse(command, args, db);
    if (!st)
        return st;
    PlaybackOutputs& outputs = PlaybackOutputs::instance();
    if (db.isFlagSet("-st")) {
        outputs.clearPoses();
        return MS::kSuccess;
    }
    MString file, root;
    if (!db.getFlagArgument("-f", 0, file) || file.isEmpty())
        return fail(command, "a file name (-f) is needed");
    db.getFlagArgument("-r", 0, root);
    std::unique_ptr<PoseRecorder> recorder;
    if (!(st = PoseRecorder::open(file.str(), root, db.isFlagSet("-a"), recorder)))
        return fail(command, st.description());
    outputs.addPoses(std::move(recorder));
    result.kind = CommandResult::Kind::String;
    result.strings = {file};
    return MS::kSuccess;
}

}  // namespace

void addOutputCommands(Interpreter& in)
{
    in.addBuiltin("renderImage", cmdRenderImage, renderImageSyntax);
    in.addBuiltin("recordPoses", cmdRecordPoses, recordPosesSyntax);
}

}  // namespace zykhost
