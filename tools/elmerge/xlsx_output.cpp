#include "xlsx_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "file_io.h"
#include "xlsx_writer.h"

namespace elmerge {
namespace {

[[noreturn]] void FailToWrite(const std::string& path, int error) {
    throw COutputError(path + ": cannot write: " + std::strerror(error));
}

// A new file of the process's own, made with a unique name from pattern (ending in XXXXXX) and removed
// again unless Keep() is called; the workbook library writes it by its name. A failure names shownName.
class CScratchFile {
public:
    CScratchFile(std::string pattern, const std::string& shownName)
        : m_path(std::move(pattern)), m_fd(::mkstemp(m_path.data())) {
        if (m_fd < 0) {
            FailToWrite(shownName, errno);
        }
    }
    CScratchFile(const CScratchFile&) = delete;
    CScratchFile& operator=(const CScratchFile&) = delete;
    ~CScratchFile() {
        ::close(m_fd);
        if (!m_bKept) {
            ::unlink(m_path.c_str());
        }
    }

    const std::string& Path() const { return m_path; }
    int Descriptor() const { return m_fd; }
    void Keep() { m_bKept = true; }

private:
    std::string m_path;
    int m_fd;
    bool m_bKept = false;
};

// The permissions a file made at path should have: those of the file it replaces, else the usual ones
// for a new file under the process's umask.
mode_t PermissionsFor(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        return existing.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The output file being written: a temporary file beside it, renamed over it by Commit() once complete
// and removed when it is not committed.
class CWorkbookFile {
public:
    explicit CWorkbookFile(const std::string& path)
        : m_target(path), m_temporary(path + ".elmerge-XXXXXX", path) {}

    const std::string& TemporaryPath() const { return m_temporary.Path(); }

    void Commit() {
        const int fd = m_temporary.Descriptor();
        if (::fchmod(fd, PermissionsFor(m_target)) != 0 || ::fsync(fd) != 0 ||
            ::rename(m_temporary.Path().c_str(), m_target.c_str()) != 0) {
            FailToWrite(m_target, errno);
        }
        m_temporary.Keep();
    }

private:
    std::string m_target;
    CScratchFile m_temporary;
};

CWorkbookLayout WorkbookLayoutFor(const COptions& options) {
    CWorkbookLayout layout;
    layout.headerRows = options.headerRows;
    layout.frozenColumns = options.noDateColumn ? 0 : options.dateColumn + 1;
    layout.sheetRows = options.xlsxSheetRows;
    layout.sheetName = options.outputFile.empty() ? "Sheet1" : SheetNameFor(options.outputFile);
    return layout;
}

// WriteWorkbook with shownName, not the temporary file's, in what a COutputError says.
void WriteWorkbookShown(const QUIL::RowTable& table, const CWorkbookLayout& layout, const std::string& path,
                        const std::string& shownName, std::ostream& notes) {
    try {
        WriteWorkbook(table, layout, path, notes);
    } catch (const COutputError& error) {
        throw COutputError(shownName + ": " + error.what());
    }
}

// Writes the workbook to a scratch file, since the library writes only files, and copies it out.
void WriteToStandardOutput(const QUIL::RowTable& table, const CWorkbookLayout& layout, std::ostream& notes) {
    const std::string shownName = "standard output";
    const CScratchFile scratch((std::filesystem::temp_directory_path() / "elmerge-XXXXXX").string(),
                               shownName);
    WriteWorkbookShown(table, layout, scratch.Path(), shownName, notes);
    // Read back through the descriptor mkstemp opened: the file the library wrote by its name.
    if (::lseek(scratch.Descriptor(), 0, SEEK_SET) != 0) {
        FailToWrite(shownName, errno);
    }
    char buffer[1 << 16];
    ssize_t count = 0;
    while ((count = ::read(scratch.Descriptor(), buffer, sizeof buffer)) != 0) {
        if (count < 0 && errno != EINTR) {
            FailToWrite(shownName, errno);
        }
        if (count > 0) {
            WriteStandardOutput(std::string_view(buffer, static_cast<std::size_t>(count)));
        }
    }
}

}  // namespace

bool IsWorkbookPath(std::string_view path) {
    constexpr std::string_view kExtension = ".xlsx";
    return path.size() > kExtension.size() &&
           std::equal(kExtension.begin(), kExtension.end(), path.end() - kExtension.size(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

void CheckWorkbookTarget(const COptions& options) {
    if (options.outputFile.empty() && ::isatty(STDOUT_FILENO)) {
        throw COutputError(
            "a workbook is not written to a terminal: give -o FILE.xlsx or redirect the output");
    }
}

void WriteWorkbookOutput(const QUIL::RowTable& table, const COptions& options, std::ostream& notes) {
    const CWorkbookLayout layout = WorkbookLayoutFor(options);
    if (options.outputFile.empty()) {
        WriteToStandardOutput(table, layout, notes);
        return;
    }
    CWorkbookFile file(options.outputFile);
    WriteWorkbookShown(table, layout, file.TemporaryPath(), options.outputFile, notes);
    file.Commit();
}

}  // namespace elmerge
