// Input that arrives compressed: gzip and zstd streams turned back into their text as the bytes come.
//
//   CDecompressor text(CompressionOfName("prices.csv.gz"), "prices.csv.gz");
//   text.Feed(chunk, out);  // for each chunk read: appends what it decompresses to out
//   text.Finish();          // CInputError naming the file when the stream was cut short
//
// Standard input tells its compression by its first bytes instead (CompressionOfStart). A damaged or
// truncated stream raises CInputError naming the file, so that it never reads as a shorter text. Several
// streams one after the other (files joined with cat) read as one text.
#ifndef ELMERGE_DECOMPRESSION_H
#define ELMERGE_DECOMPRESSION_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace elmerge {

enum class Compression { None, Gzip, Zstd };

// Whether this build reads compressed input (the Windows build has neither library).
bool CompressedInputAvailable();

// By the name's ending: .gz, .zst; anything else is read as it is.
Compression CompressionOfName(std::string_view path);
// By the magic bytes a stream starts with; None when start is too short to tell or matches neither.
Compression CompressionOfStart(std::string_view start);
// The most bytes CompressionOfStart needs to tell.
inline constexpr std::size_t kMagicBytes = 4;
// The name of a path without its compressed ending, to tell its text's kind: "a.tsv.gz" gives "a.tsv".
std::string_view WithoutCompressedEnding(std::string_view path);

class CDecompressor {
public:
    // Throws CInputError naming file when this build cannot read the compression.
    CDecompressor(Compression compression, std::string file);
    ~CDecompressor();
    CDecompressor(const CDecompressor&) = delete;
    CDecompressor& operator=(const CDecompressor&) = delete;

    // Decompresses the bytes of input and appends the text to out. Throws CInputError naming the file
    // when the stream is damaged.
    void Feed(std::string_view input, std::string& out);
    // Throws CInputError naming the file when the stream stops before its end.
    void Finish();

    class CStream;

private:
    std::unique_ptr<CStream> m_stream;
};

// The text of an input as its bytes arrive: kept as they are, or decompressed on the way.
//
//   CInputText text(CompressionOfName(path), path);  // std::nullopt: told by the first bytes
//   text.Add(chunk);                                 // for each chunk read
//   std::string whole = std::move(text).Finish();
class CInputText {
public:
    CInputText(std::optional<Compression> compression, std::string file);

    // Room for a text of this many bytes, when the input is known to be read as it is.
    void Reserve(std::size_t bytes);
    // Throws CInputError naming the file when the bytes are not a sound stream of their compression.
    void Add(std::string_view bytes);
    // The whole text. Throws CInputError naming the file when a compressed stream stops before its end.
    std::string Finish() &&;

private:
    void Start(Compression compression);
    void Take(std::string_view bytes);

    std::string m_file;
    std::optional<Compression> m_compression;  // nullopt until the first bytes tell
    std::string m_start;                       // the first bytes, until they tell
    std::unique_ptr<CDecompressor> m_decompressor;
    std::string m_text;
};

}  // namespace elmerge

#endif  // ELMERGE_DECOMPRESSION_H
