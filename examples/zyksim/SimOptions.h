#pragma once
// Command line of zyksim.

#include "examples/zyksim/SimScenes.h"

#include <cstdint>
#include <string>
#include <vector>

struct SimOptions {
    SceneKind scene = SceneKind::Pile;
    int count = 20;  // boxes of the pile, storeys of the tower
    bool countGiven = false;
    int frames = 120;
    double fps = 24.0;
    int substeps = 5;
    uint32_t seed = 1;
    std::string csvPath;  // empty: no pose file
    std::string objPath;  // empty: no OBJ file
};

enum class ParseStatus {
    Run,    // options are complete: run the scene
    Help,   // --help was asked for
    Error,  // a message was written to `error`
};

// Limits of the numeric options.
inline constexpr int kMaxFrames = 1000000;
inline constexpr int kMaxSubsteps = 1000;
inline constexpr double kMaxFps = 10000.0;

ParseStatus parseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);

// The usage text printed by --help and after an error.
const char* simUsage();
