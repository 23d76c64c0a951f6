// CInputFile: a regular file opened by its UTF-8 name, read at offsets, and told from what it becomes.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "input/input_error.h"
#include "input/record_stream.h"
#include "output/file_faults.h"
#include "output/utf8_path.h"

namespace elmerge {
namespace {

namespace fs = std::filesystem;

// Nothing is shared between tests but the file call hook, which is set by a free function and so
// outlives the fixture unless TearDown clears it.
class CInputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps runs side by side from meeting in one directory.
        m_directory =
            fs::temp_directory_path() / ("elmerge-input-file-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_directory);
    }
    void TearDown() override {
        // The first test ends with a failing read hook still set; left there, it would reach into
        // whatever test runs next.
        SetFileCallHook(nullptr);
        fs::remove_all(m_directory);
    }

    // Returns the UTF-8 name, the form CInputFile::Open takes. An existing file of that name is
    // overwritten.
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = m_directory / PathFromUtf8(name);
        // The stream is a temporary, so the text is flushed and the file closed before the name is
        // returned. Binary mode keeps the line ends as given, which the size and offset checks
        // count on.
        std::ofstream(path, std::ios::binary) << text;
        return Utf8Of(path);
    }

    fs::path m_directory;
};

TEST_F(CInputFileTest, ReadsAtOffsetsByItsUtf8Name) {
    const std::string text = "date,a\r\n2024-01-02,1\n";
    const std::string path = Write("pr\xC3\xA9vu \xE2\x82\xAC.csv", text);
    const std::unique_ptr<CInputFile> file = CInputFile::Open(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size(), text.size());
    std::string out(8, '?');
    // Offset 6 is the carriage return after "date,a", so the 8 bytes are "\r\n2024-0": line ends
    // arrive unconverted.
    EXPECT_EQ(file->ReadAt(6, out.data(), out.size()), 8U);
    EXPECT_EQ(out, text.substr(6, 8));
    // Three bytes before the end, a request for 8 gives the 3 that are left, ",1\n". At the end or
    // past it the count is 0, not an error.
    EXPECT_EQ(file->ReadAt(text.size() - 3, out.data(), out.size()), 3U);
    EXPECT_EQ(out.substr(0, 3), text.substr(text.size() - 3));
    EXPECT_EQ(file->ReadAt(text.size(), out.data(), out.size()), 0U);
    EXPECT_EQ(file->ReadAt(text.size() + 100, out.data(), out.size()), 0U);
    EXPECT_TRUE(file->Unchanged());

    // Counting starts with the new hook, so the very next read fails, and ReadAt has to throw
    // rather than return a short count.
    SetFileCallHook(FailNthCall(FileCall::Read, 1, EIO));
    EXPECT_THROW(file->ReadAt(0, out.data(), out.size()), CInputError);
}

TEST_F(CInputFileTest, RefusesWhatIsNotARegularFile) {
#ifdef _WIN32
    const char* const device = "NUL";
#else
    const char* const device = "/dev/null";
#endif
    // Open answers a directory, a missing name and a device alike with null; it does not throw.
    for (const std::string& path :
         {Utf8Of(m_directory), Utf8Of(m_directory / "missing.csv"), std::string(device)}) {
        EXPECT_EQ(CInputFile::Open(path), nullptr) << path;
    }
}

TEST_F(CInputFileTest, ToldFromWhatTheFileBecomes) {
    const struct {
        const char* change;
        void (*make)(const fs::path& path);
    } cases[] = {
        {"nothing", [](const fs::path&) {}},
        {"appended",
         [](const fs::path& path) { std::ofstream(path, std::ios::binary | std::ios::app) << "x"; }},
        {"written later",
         [](const fs::path& path) {
             // Text and size stay the same here, so the modification time alone gives the change
             // away.
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::hours(1));
         }},
        {"rewritten shorter",
         [](const fs::path& path) { std::ofstream(path, std::ios::binary) << "date\n"; }},
    };
    for (const auto& c : cases) {
        // Rewrites the file left by the case before, so that each case starts from the same 20
        // bytes and a newly opened CInputFile.
        const std::string path = Write("a.csv", "date,a\n2024-01-02,1\n");
        const std::unique_ptr<CInputFile> file = CInputFile::Open(path);
        ASSERT_NE(file, nullptr);
        c.make(PathFromUtf8(path));
        EXPECT_EQ(file->Unchanged(), std::string(c.change) == "nothing") << c.change;
    }
}

#ifndef _WIN32
// Windows keeps an open file from being removed or renamed over.
TEST_F(CInputFileTest, ToldWhenTheNameOpensAnotherFile) {
    const std::string path = Write("a.csv", "date,a\n2024-01-02,1\n");
    const std::unique_ptr<CInputFile> file = CInputFile::Open(path);
    ASSERT_NE(file, nullptr);
    const std::string other = Write("b.csv", "date,a\n2024-01-02,1\n");
    // With the same text and the same modification time, neither size nor time can tell the two
    // files apart; only which file the name opens can.
    fs::last_write_time(other, fs::last_write_time(path));
    fs::rename(other, path);
    EXPECT_FALSE(file->Unchanged());
    // A name that opens nothing counts as changed too.
    fs::remove(path);
    EXPECT_FALSE(file->Unchanged());
}
#endif

}  // namespace
}  // namespace elmerge
