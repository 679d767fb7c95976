#pragma once
// Per-frame poses as CSV: one header line, then one row per body and frame,
//   frame,time,body,name,x,y,z,qw,qx,qy,qz
// frame 0 is the start state; x, y, z is the body's centre of mass in world
// space (metres) and (qw, qx, qy, qz) its orientation quaternion. Numbers are
// written with 17 significant digits, so a file read back gives the same
// doubles bit for bit.

#include "examples/zyksim/SimRunner.h"

#include <cstdio>
#include <string>
#include <vector>

class HardBody;

inline constexpr const char* kPoseHeader = "frame,time,body,name,x,y,z,qw,qx,qy,qz";

class PoseWriter : public FrameObserver {
public:
    // Writes to the file; the bodies are read at every frame, never owned.
    PoseWriter(const std::vector<HardBody*>& bodies);
    ~PoseWriter() override;
    PoseWriter(const PoseWriter&) = delete;
    PoseWriter& operator=(const PoseWriter&) = delete;

    // Creates the file and writes the header and frame 0; false, with a
    // message in `error`, when the file cannot be written.
    bool open(const std::string& path, std::string& error);
    void frameDone(int frame, double time) override;
    // Flushes and closes; false when a write failed on the way.
    bool close(std::string& error);

    // One row of the table (without the line end).
    static std::string formatRow(int frame, double time, int index, const HardBody& body);

private:
    void writeFrame(int frame, double time);

    const std::vector<HardBody*>& bodies_;
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};
