// The text of a compressed file (gzip or zstd), for a record stream: decompressed as it is read, from
// the start on, so that only a block of it is in memory at a time.
//
//   std::unique_ptr<CInputFile> file = CInputFile::Open("prices.csv.gz");
//   CDecompressedFile text(*file, Compression::Gzip);
//   CRecordStream stream(text, dialect, 0);
//
// Reading goes on from where the last read ended, or from the start again for an earlier offset (what
// reading a file's start first, then its records from there, costs). Not for use from two threads at once.
#ifndef ELMERGE_DECOMPRESSED_FILE_H
#define ELMERGE_DECOMPRESSED_FILE_H

#include <cstdint>
#include <memory>
#include <string>

#include "input/decompression.h"
#include "input/record_stream.h"

namespace elmerge {

class CDecompressedFile final : public IRecordSource {
public:
    // Keeps a reference to file, which must outlive it. Throws CInputError when this build cannot read
    // the compression.
    CDecompressedFile(const CInputFile& file, Compression compression);

    // Throws CInputError naming the file when the stream is damaged or stops before its end.
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t size) const override;
    const std::string& Path() const override { return m_file.Path(); }

private:
    void Restart() const;
    // Decompresses more into m_text; false at the end of the stream.
    bool Decompress() const;

    const CInputFile& m_file;
    Compression m_compression;
    mutable std::unique_ptr<CDecompressor> m_decompressor;
    mutable std::uint64_t m_read = 0;   // compressed bytes fed to the decompressor
    mutable std::uint64_t m_start = 0;  // where m_text starts in the text
    mutable std::string m_text;         // decompressed and not yet read
    mutable std::string m_block;        // compressed bytes on their way
};

}  // namespace elmerge

#endif  // ELMERGE_DECOMPRESSED_FILE_H
