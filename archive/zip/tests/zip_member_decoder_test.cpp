// The stored and deflate decoder of ZIP members, whole (libdeflate) and in pieces (zlib), on
// deflate streams made here by zlib and then damaged.
#include "archive/zip/zip_member_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/decoding/crc.h"
#include "archive/decoding/test_outputs.h"

namespace archive::zip {
namespace {

std::string raw_deflate(const std::string& data) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string text_of(std::size_t size) {
    std::string text;
    for (unsigned i = 0; text.size() < size; ++i)
        text += "line " + std::to_string(i * 37 % 1000) + "\n";
    text.resize(size);
    return text;
}

std::uint32_t crc_of(const std::string& bytes) {
    return archive::decoding::crc32_update(
        0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

struct member_case {
    const char* what;
    int method;
    std::string data;             // the compressed bytes
    std::uint64_t original_size;  // as declared
    const char* problem;          // nullptr: decodes to `text`
    std::uint64_t refuse_past = UINT64_MAX;
};

TEST(zip_member_decoder, decodes_whole_and_in_pieces_and_names_each_damage) {
    // Longer than a piece of output, so that the pieces' inflate carries its history over.
    const std::string text = text_of(zip_member_decoder::piece_size * 3 + 12345);
    const std::string deflated = raw_deflate(text);
    const std::size_t n = text.size();
    const std::vector<member_case> cases = {
        {"deflated", 8, deflated, n, nullptr},
        {"stored", 0, text, n, nullptr},
        {"empty deflated", 8, raw_deflate(""), 0, nullptr},
        {"stored, sizes differ", 0, text, n + 1, "sizes differ"},
        {"cut stream", 8, deflated.substr(0, deflated.size() / 2), n, "broken"},
        {"more than declared", 8, deflated, n - 1, "more bytes than"},
        {"fewer than declared", 8, deflated, n + 1, "fewer bytes than"},
        {"bytes after the stream", 8, deflated + "PK\7\x08", n, "ends before"},
        {"reserved block type", 8, "\x07" + deflated, n, "broken"},
        {"output refuses", 8, deflated, n, "", 1000},
    };
    // A limit that takes this member whole, and one that sends it through the pieces, by
    // ISA-L's inflate and by zlib's.
    using streaming = zip_member_decoder::streaming;
    struct way {
        const char* what;
        std::uint64_t whole_limit;
        streaming in_pieces;
    };
    for (const auto& [how, whole_limit, in_pieces] :
         {way{", whole", std::uint64_t{16} << 20, streaming::fastest},
          way{", in pieces", 64, streaming::fastest},
          way{", in pieces by zlib", 64, streaming::zlib}}) {
        // One decoder for all: its buffers are reused.
        zip_member_decoder decoder(whole_limit, in_pieces);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + how);
            const std::string archive = "head" + c.data + "tail";
            const decoding::memory_input input(
                {reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()});
            decoding::memory_output output;
            output.refuse_past = c.refuse_past;
            ASSERT_TRUE(output.open_member("M", c.original_size));
            const auto result =
                decoder.decode(input, c.method, 4, c.data.size(), c.original_size, output);
            if (c.refuse_past != UINT64_MAX) {
                EXPECT_TRUE(result.is(decoding::problem_kind::refused));
            } else if (c.problem) {
                EXPECT_TRUE(result.is(decoding::problem_kind::damaged));
                EXPECT_NE(result.message().find(c.problem), std::string::npos) << result.message();
            } else {
                ASSERT_TRUE(result.ok()) << result.message();
                const std::string expected = c.original_size == 0 ? "" : text;
                EXPECT_EQ(output.open_bytes(), expected);
                EXPECT_EQ(decoder.crc(), crc_of(expected));
            }
            EXPECT_FALSE(output.overran_declared_size);
            output.close_member(result.ok());
        }
    }
}

}  // namespace
}  // namespace archive::zip
