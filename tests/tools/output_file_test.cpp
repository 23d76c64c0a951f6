/*
 * Checks that an output file appears whole or not at all, that an input changing under its reader
 * is an error, and that each kind of failure ends in its own exit status and message. COutputFile
 * gathers text in a temporary file and puts it in place of the target on Commit. The tests make
 * chosen file calls fail through the process-wide hook of SetFileCallHook, then compare the
 * directory's names and the target's text with what was there before. Most paths run twice, with
 * an unnamed temporary file and, once CreateUnnamed is made to fail, with a named one.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "input/input_error.h"
#include "input/read_file.h"
#include "merge/merge_job.h"
#include "output/file_faults.h"
#include "output/output_file.h"
#include "tool_main.h"

namespace elmerge {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // next step looks at it.
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh directory per test, and the hook removed afterwards.
class OutputFileTest : public testing::Test {
protected:
    void SetUp() override {
        m_directory = fs::temp_directory_path() /
                      ("elmerge-output-test-" +
                       std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, since the directory's name is the
        // same in every run.
        fs::remove_all(m_directory);
        fs::create_directories(m_directory);
    }
    void TearDown() override {
        // Goes first because hooks capture locals of the test by reference, and those are gone by
        // now.
        SetFileCallHook(nullptr);
        fs::remove_all(m_directory);
    }

    // Lists every entry, so a temporary file left behind shows up as an extra name. An unnamed one
    // has no entry and does not appear.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_directory)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path m_directory;
};

// Larger than the output buffer, so that some writes happen before Commit.
const std::string kLargeText(3 << 20, 'x');

TEST_F(OutputFileTest, AFailingCallLeavesTheTargetAsItWasAndNothingBesideIt) {
    const struct {
        const char* name;
        bool named;  // the file system is made to lack unnamed files
        FileCall call;
        // Counts calls of this kind only: Write with 2 lets the first write through and fails the
        // second.
        int nth;
        int error;
    } kCases[] = {
        {"first write", false, FileCall::Write, 1, ENOSPC},
        {"last write", false, FileCall::Write, 2, ENOSPC},
        {"sync", false, FileCall::Sync, 1, EIO},
#ifndef _WIN32  // Windows has no unnamed files to link
        {"link", false, FileCall::Link, 1, EIO},
#endif
        {"rename", false, FileCall::Replace, 1, EXDEV},
        {"named: create", true, FileCall::Create, 1, EACCES},
        {"named: write", true, FileCall::Write, 2, ENOSPC},
        {"named: sync", true, FileCall::Sync, 1, EIO},
        {"named: rename", true, FileCall::Replace, 1, EXDEV},
    };
    for (const auto& c : kCases) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existing ? ", existing target" : ", new target"));
            const fs::path target = m_directory / "out.csv";
            fs::remove(target);
            if (existing) {
                WriteText(target, "an earlier result");
            }
            // Taken after the target is set up, so the comparison below covers both a stray
            // temporary file and, for a new target, a target that should not exist.
            const std::set<std::string> before = Names();
            // Made anew for every round, so that the count of calls starts again.
            const CFileCallHook fail = FailNthCall(c.call, c.nth, c.error);
            const CFileCallHook noUnnamed = FailNthCall(FileCall::CreateUnnamed, 1, EOPNOTSUPP);
            SetFileCallHook([&](FileCall call, const std::string& path) {
                // In the named cases the unnamed file is refused first, which sends COutputFile to
                // a named one; the failure under test is then met on that path. The lambda holds
                // c, fail and noUnnamed by reference, so no COutputFile may outlive this round.
                const int error = c.named ? noUnnamed(call, path) : 0;
                return error != 0 ? error : fail(call, path);
            });
            try {
                // Construction is inside the try as well, since the failing call may come from any
                // step. Unwinding destroys the output before the handler runs, so its cleanup is
                // done when the names are compared.
                COutputFile output(target.string());
                output.Write(kLargeText);
                output.Write("the end\n");
                output.Commit();
                ADD_FAILURE() << "no error";
            } catch (const COutputError& error) {
                EXPECT_NE(std::string(error.what()).find(target.string() + ": cannot write: "),
                          std::string::npos)
                    << error.what();
            }
            EXPECT_EQ(Names(), before);
            EXPECT_TRUE(!existing || ReadText(target) == "an earlier result");
        }
    }
}

TEST_F(OutputFileTest, CommitPutsTheWholeTextInPlaceAndDestructionWithoutCommitNothing) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        // Null also removes a hook that is still set, so the unnamed round runs without one.
        SetFileCallHook(named ? FailNthCall(FileCall::CreateUnnamed, 1, EOPNOTSUPP) : nullptr);
        const fs::path target = m_directory / "out.csv";
        WriteText(target, "an earlier result");
        {
            // Leaving the block without Commit is the point: the destructor has to drop the text.
            COutputFile output(target.string());
            output.Write("abandoned");
        }
        EXPECT_EQ(ReadText(target), "an earlier result");
        EXPECT_EQ(Names(), std::set<std::string>{"out.csv"});
        {
            COutputFile output(target.string());
            output.Write(kLargeText);
            output.Write("the end\n");
            // The text is larger than the buffer, so part of it is already written out; the target
            // must not show it yet.
            EXPECT_EQ(ReadText(target), "an earlier result");
            output.Commit();
        }
        // A plain comparison, because EXPECT_EQ would print 3 MiB of text on failure.
        EXPECT_TRUE(ReadText(target) == kLargeText + "the end\n");
        EXPECT_EQ(Names(), std::set<std::string>{"out.csv"});
    }
}

TEST_F(OutputFileTest, ALibraryWritesTheTemporaryFileByItsPath) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        SetFileCallHook(named ? FailNthCall(FileCall::CreateUnnamed, 1, EOPNOTSUPP) : nullptr);
        const fs::path target = m_directory / "book.xlsx";
        // The first round leaves a committed book.xlsx; without removing it, the check that the
        // target does not exist before Commit would fail in the second.
        fs::remove(target);
        COutputFile output(target.string());
        // The path must open even when the temporary file is unnamed.
        std::FILE* file = std::fopen(output.TemporaryPath().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("written by name", file);
        // Closing flushes the C library's buffer; Commit before it could put an incomplete file in
        // place.
        std::fclose(file);
        EXPECT_FALSE(fs::exists(target));
        output.Commit();
        EXPECT_EQ(ReadText(target), "written by name");
        EXPECT_EQ(Names(), std::set<std::string>{"book.xlsx"});
    }
}

TEST_F(OutputFileTest, AnInputThatChangesWhileReadIsAnError) {
    const fs::path input = m_directory / "in.csv";
    WriteText(input, "Date,X\n2024-01-01,1\n");
    EXPECT_EQ(ReadWholeFile(input.string()), "Date,X\n2024-01-01,1\n");
    // Adds a row just before the second read, when reading has already begun. The hook returns 0,
    // so the read itself succeeds and the error can only come from noticing the change.
    SetFileCallHook([&, reads = 0](FileCall call, const std::string&) mutable {
        if (call == FileCall::Read && ++reads == 2) {
            std::ofstream(input, std::ios::binary | std::ios::app) << "2024-01-02,2\n";
        }
        return 0;
    });
    EXPECT_THROW(ReadWholeFile(input.string()), CInputError);
    // Replaces the appending hook, so the file now holds still and the error comes from the failed
    // read alone.
    SetFileCallHook(FailNthCall(FileCall::Read, 1, EIO));
    EXPECT_THROW(ReadWholeFile(input.string()), CInputError);
}

#ifndef _WIN32
// Where the file system has no unnamed files, a signal while the output is written removes the named
// temporary file. The handler runs as the kernel runs it, with the signal blocked; the signal it raises
// again to end the process then stays pending, and is discarded, so that this process goes on.
TEST_F(OutputFileTest, ASignalRemovesANamedTemporaryFile) {
    SetFileCallHook(FailNthCall(FileCall::CreateUnnamed, 1, EOPNOTSUPP));
    const fs::path target = m_directory / "out.csv";
    WriteText(target, "an earlier result");
    COutputFile output(target.string());
    output.Write(kLargeText);
    // Guards the test itself: without a named file on disk there would be nothing for the handler
    // to remove.
    ASSERT_EQ(Names().size(), 2U);  // the target and the named temporary file
    struct sigaction installed {};
    // A null new action only reads the handler in force, which is needed for the direct call and
    // for putting it back afterwards.
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &installed), 0);
    ASSERT_NE(installed.sa_handler, SIG_DFL);
    sigset_t terminate;
    sigset_t before;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &terminate, &before), 0);
    // A direct call runs the handler to its end in this thread, so the directory can be checked on
    // the next line.
    installed.sa_handler(SIGTERM);
    EXPECT_EQ(Names(), std::set<std::string>{"out.csv"});
    // Has to come before the mask is restored: once unblocked, a signal still pending would be
    // delivered and end the test process. The saved handler goes back last, as the output is still
    // open.
    std::signal(SIGTERM, SIG_IGN);  // discards the pending signal
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(SIGTERM, &installed, nullptr);
    EXPECT_EQ(ReadText(target), "an earlier result");
}
#endif

// Bad input and failed output give 2, a refusal by the library, lack of memory and anything else
// give 1. An input error opens with its file, line and column, as in "a.csv:2:1:", where the
// others open with the tool's name.
TEST(ExitStatusTest, EachFailureHasItsStatusAndMessage) {
    const struct {
        const char* name;
        void (*job)();
        int status;
        const char* message;
    } kCases[] = {
        {"done", [] {}, 0, ""},
        {"input",
         [] {
             throw CInputError({"a.csv", 2, 1}, "a date", "'x'");
         },
         2, "a.csv:2:1: expected a date, found 'x'\n"},
        {"output", [] { throw COutputError("out.csv: cannot write: No space left on device"); }, 2,
         "elmerge: out.csv: cannot write: No space left on device\n"},
        {"refusal", [] { throw CLibraryRefusal("Merge", E_FAIL, ""); }, 1,
         "elmerge: the library refused the merge: Merge returned E_FAIL (0x80004005)\n"},
        {"memory", [] { throw std::bad_alloc(); }, 1, "elmerge: out of memory\n"},
        {"other", [] { throw std::logic_error("broken"); }, 1, "elmerge: the merge failed: broken\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new stream per case, so that the empty message of "done" proves nothing was printed.
        std::ostringstream err;
        EXPECT_EQ(ExitStatusOf(c.job, err), c.status);
        EXPECT_EQ(err.str(), c.message);
    }
}

}  // namespace
}  // namespace elmerge
