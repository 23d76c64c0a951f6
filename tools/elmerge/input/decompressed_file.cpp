/*
 * Serves reads at any offset over a stream that can only be decompressed forwards. ReadAt keeps a
 * window of text, m_text, beginning at offset m_start; Decompress extends it at the back and reads
 * trim it at the front. An offset before the window makes Restart begin the file again.
 */
#include "input/decompressed_file.h"

#include <algorithm>
#include <cstring>

namespace elmerge {
namespace {

constexpr std::size_t kCompressedBlock = 1 << 16;

}  // namespace

CDecompressedFile::CDecompressedFile(const CInputFile& file, Compression compression)
    : m_file(file), m_compression(compression) {
    Restart();
}

void CDecompressedFile::Restart() const {
    m_decompressor = std::make_unique<CDecompressor>(m_compression, m_file.Path());
    m_read = 0;
    m_start = 0;
    m_text.clear();
}

bool CDecompressedFile::Decompress() const {
    if (!m_decompressor) {
        return false;
    }
    m_block.resize(kCompressedBlock);
    const std::size_t got = m_file.ReadAt(m_read, m_block.data(), m_block.size());
    if (got == 0) {
        m_decompressor->Finish();
        // A null decompressor marks the end, so later calls do not finish it again.
        m_decompressor.reset();
        return false;
    }
    m_read += got;
    m_decompressor->Feed(std::string_view(m_block.data(), got), m_text);
    return true;
}

std::size_t CDecompressedFile::ReadAt(std::uint64_t offset, char* out, std::size_t size) const {
    if (offset < m_start) {
        Restart();
    }
    // Passes over what comes before offset, then takes what follows.
    while (m_start + m_text.size() <= offset && Decompress()) {
        const std::size_t passed = std::min<std::uint64_t>(m_text.size(), offset - m_start);
        m_text.erase(0, passed);
        m_start += passed;
    }
    // Only the end of the text makes a read shorter than size.
    while (m_start + m_text.size() < offset + size && Decompress()) {
    }
    if (offset >= m_start + m_text.size()) {
        return 0;
    }
    const auto from = static_cast<std::size_t>(offset - m_start);
    const std::size_t count = std::min(size, m_text.size() - from);
    std::memcpy(out, m_text.data() + from, count);
    // With 50 bytes held from 100 on, reading 10 at 120 drops 30 and leaves m_start at 130.
    m_text.erase(0, from + count);
    m_start = offset + count;
    return count;
}

}  // namespace elmerge
