// Fuzz target: elmerge's output file under failing file calls. The bytes choose the target (new or
// existing, unnamed or named temporary), the pieces written and their sizes, whether the text goes
// through Write or through TemporaryPath, and one file call that fails on its kth occurrence. After a
// failure nothing may be left beside the target and the target must be as it was; after a success it
// must hold exactly the text.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "documented_errors.h"
#include "fuzz_input.h"
#include "output/file_faults.h"
#include "output/output_file.h"

namespace {

namespace fs = std::filesystem;
using namespace elmerge;

constexpr int kMaxPieces = 16;

const fs::path& Directory() {
    static const fs::path directory = [] {
        fs::path made = fs::temp_directory_path() / ("elmerge-fuzz-output-" + std::to_string(::getpid()));
        fs::remove_all(made);
        fs::create_directories(made);
        return made;
    }();
    return directory;
}

std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::size_t EntriesIn(const fs::path& directory) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

// A piece of text of a chosen size: often small, now and then past the output buffer.
std::string Piece(CFuzzInput& input) {
    static constexpr std::size_t kSizes[] = {0, 1, 7, 4096, 65536, (1u << 20) - 1, 1u << 20, (1u << 20) + 1};
    return std::string(input.OneIn(2) ? input.Below(64) : input.Pick(kSizes),
                       static_cast<char>('a' + input.Below(26)));
}

void WriteThroughPath(COutputFile& output, const std::string& text) {
    std::FILE* file = std::fopen(output.TemporaryPath().c_str(), "wb");
    FuzzCheck(file != nullptr, "the temporary path cannot be opened");
    std::fwrite(text.data(), 1, text.size(), file);
    FuzzCheck(std::fclose(file) == 0, "the temporary path cannot be written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    const fs::path target = Directory() / "out.csv";
    fs::remove(target);
    const bool existing = input.Bool();
    if (existing) {
        std::ofstream(target, std::ios::binary) << "an earlier result";
    }
    const std::string before = existing ? ReadText(target) : "";
    const std::size_t entries = EntriesIn(Directory());

    static constexpr FileCall kCalls[] = {FileCall::CreateUnnamed, FileCall::Create, FileCall::Write,
                                          FileCall::Sync,          FileCall::Link,   FileCall::Replace};
    static constexpr int kErrors[] = {ENOSPC, EIO, EXDEV, EACCES, EOPNOTSUPP, EINTR};
    const bool named = input.Bool();
    const FileCall failing = input.Pick(kCalls);
    const int nth = input.Between(0, 4);  // 0: nothing fails
    const int error = input.Pick(kErrors);
    const CFileCallHook fail = FailNthCall(failing, nth, error);
    const CFileCallHook noUnnamed = FailNthCall(FileCall::CreateUnnamed, 1, EOPNOTSUPP);
    SetFileCallHook([&](FileCall call, const std::string& path) {
        const int unnamed = named ? noUnnamed(call, path) : 0;
        return unnamed != 0 ? unnamed : fail(call, path);
    });

    const bool byPath = input.OneIn(4);
    std::string text;
    bool committed = false;
    try {
        COutputFile output(target.string());
        for (int i = 0; i < kMaxPieces && input.More(); ++i) {
            const std::string piece = Piece(input);
            text += piece;
            if (!byPath) {
                output.Write(piece);
            }
        }
        if (byPath) {
            WriteThroughPath(output, text);
        }
        output.Commit();
        committed = true;
    } catch (const COutputError&) {
        // a failed file call, reported
    }
    SetFileCallHook(nullptr);

    FuzzCheck(EntriesIn(Directory()) == entries + (committed && !existing ? 1 : 0), "a file left behind");
    if (committed) {
        FuzzCheck(ReadText(target) == text, "the committed file differs from the text");
    } else {
        FuzzCheck(fs::exists(target) == existing && ReadText(target) == before,
                  "a failure changed the target");
    }
    return 0;
}
