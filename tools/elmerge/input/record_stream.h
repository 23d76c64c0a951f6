// The records of a file read block by block from a byte offset on, so that only a block of the file is
// in memory at a time, whatever its size.
//
//   std::unique_ptr<CInputFile> file = CInputFile::Open("prices.csv");  // nullptr: not a regular file
//   CRecordStream stream(*file, dialect, /*offset=*/0);
//   CCsvRecord record;
//   while (stream.Next(record)) {
//       ... record.fields, stream.RecordOffset() (where the record starts in the file)
//   }
//
// The records are those a CCsvReader of the whole text reads from the same offset, which must be where a
// record starts: a record is taken from a block only once the text after it is in the block too, so that
// no block cuts one. A block holds blockBytes of the file at least: a caller that reads up to a known
// place gives that much, and a little more, so that the record after it is in the block too. A
// byte-order mark is skipped at the file's start only; elsewhere it is text, as for the whole reader.
// CInputError for malformed text, as CCsvReader reports it but with its place counted from the block (a
// caller that needs the whole file's message reads the whole file).
#ifndef ELMERGE_RECORD_STREAM_H
#define ELMERGE_RECORD_STREAM_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "input/csv_reader.h"

namespace elmerge {

// What a record stream reads: the bytes of a text at offsets, each read after the one before.
class IRecordSource {
public:
    // Up to size bytes from offset into out; 0 at the end. Throws CInputError naming the file on failure.
    virtual std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t size) const = 0;
    virtual const std::string& Path() const = 0;

protected:
    ~IRecordSource() = default;
};

// An input file opened once, read at offsets; regular files only.
class CInputFile final : public IRecordSource {
public:
    // Nothing when path cannot be opened or is not a regular file.
    static std::unique_ptr<CInputFile> Open(const std::string& path);
    ~CInputFile();
    CInputFile(const CInputFile&) = delete;
    CInputFile& operator=(const CInputFile&) = delete;

    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t size) const override;
    // Whether the file is still the one opened, with the size and modification time it had.
    bool Unchanged() const;
    const std::string& Path() const override { return m_path; }
    std::uint64_t Size() const { return m_state.size; }

private:
    // What tells one state of a file from another: its identity, size and modification time.
    struct CState {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0;  // in the platform's own units
        bool operator==(const CState& other) const = default;
    };
    // The platform's calls (input_file_posix.cpp, input_file_windows.cpp) on a descriptor of the C
    // library's. OpenDescriptor: -1 when the file cannot be opened; StateOf: nothing when it is not a
    // regular file or cannot be looked at; ReadPart: -1 with errno set on failure.
    static int OpenDescriptor(const std::string& path);
    static void CloseDescriptor(int descriptor);
    static std::optional<CState> StateOf(int descriptor);
    static std::optional<CState> StateOf(const std::string& path);
    static std::int64_t ReadPart(int descriptor, std::uint64_t offset, char* out, std::size_t size);

    CInputFile(std::string path, int descriptor);
    std::string m_path;
    int m_descriptor;
    CState m_state;
};

class CRecordStream {
public:
    static constexpr std::size_t kBlockBytes = 1 << 20;

    CRecordStream(const IRecordSource& file, CCsvDialect dialect, std::uint64_t offset,
                  std::size_t blockBytes = kBlockBytes);

    bool Next(CCsvRecord& record);
    std::uint64_t RecordOffset() const { return m_recordOffset; }

private:
    // Keeps the text from keep on and reads the next block after it; false at the end of the file.
    bool Refill(std::size_t keep);

    const IRecordSource& m_file;
    CCsvDialect m_dialect;
    std::size_t m_blockBytes;
    std::uint64_t m_base;    // where m_text starts in the file, after m_lead bytes of its own
    std::string m_text;      // whole lines of the file from m_base
    std::size_t m_lead = 0;  // a line break put before a byte-order mark, which the reader then keeps
    std::string m_pending;   // what followed the last line break read
    bool m_atEnd = false;    // the file holds nothing after m_text
    std::optional<CCsvReader> m_reader;
    std::uint64_t m_recordOffset = 0;
};

}  // namespace elmerge

#endif  // ELMERGE_RECORD_STREAM_H
