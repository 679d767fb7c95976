/*
 * Streams body poses to a CSV file while a scene runs. open writes the header and the start state,
 * frameDone appends a block of rows, and close reports whether a write failed, since failures on
 * the way are just remembered in failed_.
 */
#include "examples/zyksim/PoseWriter.h"

#include "engine/bodies/HardBody.h"

#include <cerrno>
#include <cstring>

// Holds a reference to the caller's vector, which must outlive the writer.
PoseWriter::PoseWriter(const std::vector<HardBody*>& bodies) : bodies_(bodies) {}

PoseWriter::~PoseWriter()
{
    // Still open here if close was not called after open; a failed write then goes unreported.
    if (file_)
        std::fclose(file_);
}

bool PoseWriter::open(const std::string& path, std::string& error)
{
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    failed_ = std::fprintf(file_, "%s\n", kPoseHeader) < 0;
    writeFrame(0, 0.0);
    return true;
}

std::string PoseWriter::formatRow(int frame, double time, int index, const HardBody& body)
{
    const RBDynamics& d = body.getDyn();
    char row[512];
    std::snprintf(row, sizeof row, "%d,%.17g,%d,%s,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g", frame, time, index,
                  body.getInfo().getName(), d.position.x, d.position.y, d.position.z, d.orientation.w, d.orientation.x,
                  d.orientation.y, d.orientation.z);
    return row;
}

void PoseWriter::writeFrame(int frame, double time)
{
    if (!file_)
        return;
    for (size_t i = 0; i < bodies_.size(); ++i) {
        const std::string row = formatRow(frame, time, static_cast<int>(i), *bodies_[i]);
        if (std::fprintf(file_, "%s\n", row.c_str()) < 0)
            failed_ = true;
    }
}

void PoseWriter::frameDone(int frame, double time)
{
    writeFrame(frame, time);
}

bool PoseWriter::close(std::string& error)
{
    if (!file_)
        return true;
    const bool closed = std::fclose(file_) == 0;
    // Cleared even when fclose fails, because the stream is gone either way; the destructor would
    // otherwise close it twice.
    file_ = nullptr;
    if (failed_ || !closed) {
        error = "writing " + path_ + " failed";
        return false;
    }
    return true;
}
