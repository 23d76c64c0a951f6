// How input text arrives: decompressed from gzip and zstd whatever the chunks it comes in, refused when
// damaged or cut short; and the delimiter each file's first lines show.
#include "input/decompression.h"
#include "input/field_delimiter.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_error.h"

namespace elmerge {
namespace {

std::string Gzip(std::string_view text) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// With a checksum of the content, as the zstd program writes by default: without one, damage to the
// literal bytes cannot be seen.
std::string Zstd(std::string_view text) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size()));
    ZSTD_freeCCtx(context);
    return out;
}

// Rows of a CSV file, varied enough that they do not compress to nothing.
std::string RandomCsv(std::mt19937& random, std::size_t rows) {
    std::string text = "Date,Close\n";
    for (std::size_t r = 0; r < rows; ++r) {
        text +=
            "2024-03-01," + std::to_string(random() % 100000) + "." + std::to_string(random() % 100) + "\n";
    }
    return text;
}

// The bytes added in random chunks, as reads from a pipe bring them.
std::string ReadInChunks(std::optional<Compression> compression, std::string_view bytes,
                         std::mt19937& random) {
    CInputText text(compression, "prices.csv");
    while (!bytes.empty()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size(), 1 + random() % 100000);
        text.Add(bytes.substr(0, chunk));
        bytes.remove_prefix(chunk);
    }
    return std::move(text).Finish();
}

TEST(InputTextTest, CompressedTextReadsBackWhateverTheChunks) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const std::string text = RandomCsv(random, random() % 40000);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(text.size()) + " bytes");
        for (const auto& [compression, bytes] :
             {std::pair{Compression::Gzip, Gzip(text)}, std::pair{Compression::Zstd, Zstd(text)},
              std::pair{Compression::None, text}}) {
            EXPECT_EQ(ReadInChunks(compression, bytes, random), text);
            EXPECT_EQ(ReadInChunks(std::nullopt, bytes, random), text);  // told by the first bytes
            // Streams one after the other, as files joined with cat.
            EXPECT_EQ(ReadInChunks(compression, bytes + bytes, random), text + text);
        }
    }
}

TEST(InputTextTest, DamagedOrTruncatedStreamsAreRefusedByName) {
    std::mt19937 random(11);
    const std::string text = RandomCsv(random, 5000);
    for (const auto& [compression, bytes] :
         {std::pair{Compression::Gzip, Gzip(text)}, std::pair{Compression::Zstd, Zstd(text)}}) {
        for (int round = 0; round < 50; ++round) {
            const std::size_t at = random() % bytes.size();
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 + random() % 255));
            const std::string cut = bytes.substr(0, at);
            for (const std::string& broken : {damaged, cut, bytes + "x"}) {
                SCOPED_TRACE(std::to_string(at) + " of " + std::to_string(bytes.size()));
                try {
                    ReadInChunks(compression, broken, random);
                    ADD_FAILURE() << "read as a text";
                } catch (const CInputError& error) {
                    EXPECT_EQ(std::string(error.what()).rfind("prices.csv: ", 0), 0u) << error.what();
                }
            }
        }
    }
}

TEST(InputTextTest, DelimiterFromTheFirstLines) {
    const struct {
        const char* text;
        char delimiter;  // 0: cannot tell
    } kCases[] = {
        {"Date,Close\n2024-03-01,1\n", ','},
        {"Date;Close\n2024-03-01;1,5\n", ';'},
        {"Date\tClose\n2024-03-01\t1\n", '\t'},
        {"Date|Close\n2024-03-01|1\n", '|'},
        {"\xEF\xBB\xBF"
         "Date;Close\r\n2024-03-01;1\r\n",
         ';'},
        {"Date\n2024-03-01\n", ','},  // one column
        {"", ','},
        // Delimiters inside quotes do not count, line breaks there neither.
        {"Date,\"Note; x\",Px\n2024-03-01,\"a; b\",1\n", ','},
        {"\"Date;\nDay\",Close\n2024-03-01,1\n", ','},
        {"\"a\"\"b;c\",d\n1,2\n", ','},
        // Several in the first line: the one every line holds as often.
        {"Date;Close,adj;Volume\n2024-03-01;1,5;7\n2024-03-02;2;8\n", ';'},
        {"# Date,Close\nDate;Close\n2024-03-01;1\n", ';'},  // with --comment #
        {"a,b;c\n1,2;3\n", 0},
        {"a,b;c\n1,2;3;4\n1,2,3;4\n", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        if (c.delimiter == 0) {
            EXPECT_THROW(DetectDelimiter(c.text, "f.csv", '#'), CInputError);
        } else {
            EXPECT_EQ(DetectDelimiter(c.text, "f.csv", '#'), c.delimiter);
        }
    }
    EXPECT_EQ(ParseDelimiterName("tab"), '\t');
    EXPECT_EQ(ParseDelimiterName(";"), ';');
    for (const char* bad : {"\"", "\n", "", ";;", "\xC3\xA9"}) {
        EXPECT_FALSE(ParseDelimiterName(bad)) << bad;
    }
}

}  // namespace
}  // namespace elmerge
