#pragma once
// Names of temporary files for the tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace support {

namespace detail {

// Removes the running test's temporary folder when the test passes; a failed
// test keeps it, so that its files can be looked at.
class TempFolderRemover : public ::testing::EmptyTestEventListener {
public:
    static TempFolderRemover& instance()
    {
        static TempFolderRemover* remover = [] {
            auto* made = new TempFolderRemover;
            ::testing::UnitTest::GetInstance()->listeners().Append(made);  // owned by gtest
            return made;
        }();
        return *remover;
    }

    void hold(const std::string& folder) { folder_ = folder; }

    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (folder_.empty())
            return;
        const ::testing::TestResult* result = info.result();
        if (result == nullptr || !result->Failed()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
        folder_.clear();
    }

private:
    std::string folder_;
};

// The running test's folder name: its suite and name, with characters that
// cannot stand in a file name (parameterised names hold '/') replaced.
inline std::string testFolderName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    return name;
}

}  // namespace detail

// A file in a temporary folder of the running test's own, named after the
// process and the test: other checkouts may run these tests at the same time.
// Files the code under test writes beside it (a material library next to an
// OBJ file) land in the same folder. The folder and everything in it are
// removed when the test passes.
inline std::string tempPath(const std::string& name)
{
    std::string folder = ::testing::TempDir();
    folder += "zyk_" + std::to_string(::getpid()) + "_" + detail::testFolderName();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    detail::TempFolderRemover::instance().hold(folder);
    return folder + "/" + name;
}

}  // namespace support
