#pragma once

#include <string>

// Captures what the process writes to standard output and standard error
// (file descriptors 1 and 2, so C stdio and C++ streams alike) from
// construction until stop() or destruction. Captures do not nest.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Restores the streams; later calls do nothing.
    void stop();
    // Text written so far (stops the capture first).
    const std::string& out();
    const std::string& err();

private:
    int m_savedOut = -1, m_savedErr = -1;
    int m_fileOut = -1, m_fileErr = -1;
    bool m_active = false;
    std::string m_out, m_err;
};
