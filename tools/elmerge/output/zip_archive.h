// A zip archive written entry by entry, each entry's bytes deflated as they come, so that an entry larger
// than the memory (a workbook's sheet) is never held whole.
//
//   CZipArchive archive("book.xlsx", kFastDeflate);   // COutputError when the file cannot be created
//   archive.StartEntry("xl/workbook.xml");
//   archive.Write(xml);                                // any number of times
//   archive.Close();                                   // the central directory; COutputError on failure
//
// Entries carry a fixed modification time (1980-01-01), so that the same content makes the same archive.
// An archive destroyed without Close is left incomplete at its path, for the caller to remove.
#ifndef ELMERGE_ZIP_ARCHIVE_H
#define ELMERGE_ZIP_ARCHIVE_H

#include <string>
#include <string_view>

namespace elmerge {

class CZipArchive {
public:
    // level: zlib's deflate level, 1 (fastest) to 9 (smallest).
    CZipArchive(const std::string& path, int level);
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Ends the entry being written, if any, and starts the next. An entry may pass 4 GiB.
    void StartEntry(const std::string& name);
    void Write(std::string_view bytes);
    // Ends the last entry and writes the archive's directory. Throws COutputError when a write failed.
    void Close();

private:
    void EndEntry();

    void* m_zip;  // minizip's zipFile
    int m_level;
    bool m_bInEntry = false;
};

}  // namespace elmerge

#endif  // ELMERGE_ZIP_ARCHIVE_H
