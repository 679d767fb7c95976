/*
 * Redirects both output descriptors into temporary files and reads the files back when the capture
 * ends. Buffered text is flushed before each switch, so it lands on the right side of it. Asking
 * for either text ends the capture of both.
 */
#include "host/OutputCapture.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace {

int tempFile()
{
    char name[] = "/tmp/zykhost-captureXXXXXX";
    const int fd = mkstemp(name);
    // The name goes at once; the open descriptor keeps the file alive until it is closed.
    if (fd >= 0)
        unlink(name);
    return fd;
}

std::string readAll(int fd)
{
    std::string text;
    if (fd < 0)
        return text;
    // The duplicated descriptor shares this file offset, which writing has left at the end.
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

void flushAll()
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace

OutputCapture::OutputCapture()
{
    flushAll();
    m_fileOut = tempFile();
    m_fileErr = tempFile();
    // With either file missing nothing is redirected, and both texts stay empty.
    if (m_fileOut < 0 || m_fileErr < 0)
        return;
    m_savedOut = dup(STDOUT_FILENO);
    m_savedErr = dup(STDERR_FILENO);
    dup2(m_fileOut, STDOUT_FILENO);
    dup2(m_fileErr, STDERR_FILENO);
    m_active = true;
}

OutputCapture::~OutputCapture()
{
    stop();
    if (m_fileOut >= 0)
        close(m_fileOut);
    if (m_fileErr >= 0)
        close(m_fileErr);
}

void OutputCapture::stop()
{
    if (!m_active)
        return;
    flushAll();
    dup2(m_savedOut, STDOUT_FILENO);
    dup2(m_savedErr, STDERR_FILENO);
    close(m_savedOut);
    close(m_savedErr);
    m_active = false;
    m_out = readAll(m_fileOut);
    m_err = readAll(m_fileErr);
}

const std::string& OutputCapture::out()
{
    stop();
    return m_out;
}

const std::string& OutputCapture::err()
{
    stop();
    return m_err;
}
