#pragma once

#include "host/MStatus.h"

#include <string>
#include <vector>

namespace zykhost {

// Frames chosen for output, written "all" or as a comma-separated list of
// whole frames "N" and ranges "A-B" (both ends included), a range with an
// optional step "A-B/S". A frame may be negative ("-5", "-10--2").
// Examples: "1,24,48", "1-100/10", "all".
class FrameSelection {
public:
    static MStatus parse(const std::string& text, FrameSelection& out);

    // Whether a played frame is chosen: a whole frame within 1e-6 of one
    // listed (every frame for "all").
    bool contains(double frame) const;

private:
    struct Range {
        long first, last, step;
    };
    bool m_all = false;
    std::vector<Range> m_ranges;
};

// A file name for a frame: each run of '#' in `pattern` becomes the frame
// number, zero-padded to the run's length ("shot.####.png" at frame 12:
// "shot.0012.png"); a frame that is not whole is written as it is
// ("shot.12.5.png").
std::string frameFileName(const std::string& pattern, double frame);

}  // namespace zykhost
