#pragma once
// The demo's scenes (examples/zyksim) as the tests build them.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "examples/zyksim/SimScenes.h"

namespace support {

// One of the demo's scenes; a failed build fails the test.
inline std::unique_ptr<SimScene> buildSimScene(SceneKind kind, int count, uint32_t seed = 1)
{
    SceneSettings settings;
    settings.kind = kind;
    settings.count = count;
    settings.seed = seed;
    std::string error;
    std::unique_ptr<SimScene> scene = buildScene(settings, error);
    EXPECT_TRUE(scene) << error;
    return scene;
}

}  // namespace support
