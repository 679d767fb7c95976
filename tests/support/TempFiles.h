#pragma once
// Names of temporary files for the tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace support {

// A file in the test temp folder named after the process, the running test
// and `name`: other checkouts may run these tests at the same time.
inline std::string tempPath(const std::string& name)
{
    std::string path = ::testing::TempDir();
    path += "zyksim_" + std::to_string(::getpid()) + "_";
    path += ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path += "_" + name;
    return path;
}

}  // namespace support
