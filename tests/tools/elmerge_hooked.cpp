// elmerge with a file call hook, for end-to-end tests of what a failing, slow or changing file does:
//
//   elmerge_hooked HOOKS [elmerge arguments...]
//
// HOOKS is a comma-separated list (or "none") of
//   fail:CALL:N:ERROR  the Nth call of the kind fails with ERROR (ENOSPC, EIO, EXDEV, EOPNOTSUPP, ...)
//   pause:CALL:N       before the Nth call of the kind, print "paused" on standard error and wait a minute
//   touch:N            before the Nth read, set the modification time of the file being read a day back
//   replace:N          before the Nth read, put a copy of the file being read in its place
// CALL is one of CreateUnnamed, Create, Write, Sync, Link, Replace, Read.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "output/file_faults.h"
#include "tool_main.h"

namespace {

using elmerge::FileCall;

struct CHook {
    std::string action;
    FileCall call = FileCall::Read;
    int nth = 0;
    int error = 0;
    std::shared_ptr<std::atomic<int>> seen =
        std::make_shared<std::atomic<int>>(0);  // input files are read side by side
};

bool ParseCall(const std::string& name, FileCall& call) {
    const struct {
        const char* name;
        FileCall call;
    } kCalls[] = {
        {"CreateUnnamed", FileCall::CreateUnnamed},
        {"Create", FileCall::Create},
        {"Write", FileCall::Write},
        {"Sync", FileCall::Sync},
        {"Link", FileCall::Link},
        {"Replace", FileCall::Replace},
        {"Read", FileCall::Read},
    };
    for (const auto& known : kCalls) {
        if (name == known.name) {
            call = known.call;
            return true;
        }
    }
    return false;
}

int ParseError(const std::string& name) {
    const struct {
        const char* name;
        int error;
    } kErrors[] = {{"ENOSPC", ENOSPC},         {"EIO", EIO},       {"EXDEV", EXDEV},
                   {"EOPNOTSUPP", EOPNOTSUPP}, {"EACCES", EACCES}, {"EROFS", EROFS}};
    for (const auto& known : kErrors) {
        if (name == known.name) {
            return known.error;
        }
    }
    return 0;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

bool ParseHook(const std::string& text, CHook& hook) {
    const std::vector<std::string> parts = Split(text, ':');
    if (parts.size() == 2 && (parts[0] == "touch" || parts[0] == "replace")) {
        hook.action = parts[0];
        hook.nth = std::stoi(parts[1]);
        return true;
    }
    if (parts.size() < 3 || !ParseCall(parts[1], hook.call)) {
        return false;
    }
    hook.action = parts[0];
    hook.nth = std::stoi(parts[2]);
    if (hook.action == "fail") {
        return parts.size() == 4 && (hook.error = ParseError(parts[3])) != 0;
    }
    return hook.action == "pause" && parts.size() == 3;
}

int Apply(const CHook& hook, FileCall call, const std::string& path) {
    namespace fs = std::filesystem;
    if (hook.action == "touch" || hook.action == "replace") {
        if (call == FileCall::Read && ++*hook.seen == hook.nth) {
            if (hook.action == "touch") {
                fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
            } else {
                fs::copy_file(path, path + ".copy");
                fs::rename(path + ".copy", path);
            }
        }
        return 0;
    }
    if (call != hook.call || ++*hook.seen != hook.nth) {
        return 0;
    }
    if (hook.action == "fail") {
        return hook.error;
    }
    std::fputs("paused\n", stderr);
    std::fflush(stderr);
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<CHook> hooks;
    if (argc < 2) {
        std::fputs("usage: elmerge_hooked HOOKS [elmerge arguments...]\n", stderr);
        return 64;
    }
    for (const std::string& text : Split(argv[1], ',')) {
        if (text != "none" && !ParseHook(text, hooks.emplace_back())) {
            std::fprintf(stderr, "elmerge_hooked: bad hook '%s'\n", text.c_str());
            return 64;
        }
    }
    elmerge::SetFileCallHook([hooks](FileCall call, const std::string& path) {
        for (const CHook& hook : hooks) {
            if (const int error = Apply(hook, call, path)) {
                return error;
            }
        }
        return 0;
    });
    argv[1] = argv[0];
    return elmerge::RunTool(argc - 1, argv + 1);
}
