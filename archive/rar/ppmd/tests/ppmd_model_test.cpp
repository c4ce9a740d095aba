// The PPMd variant H decoder checked three ways: its model against 7-Zip's own PPMd encoder
// (the same model behind 7-Zip's range coder), the whole decoder against RAR members coded in
// PPM blocks only (their stored CRC-32), and its limits on sizes, orders and damaged data.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive/decoding/crc.h"
#include "archive/rar/ppmd/ppmd_h_context_model.h"
#include "archive/rar/ppmd/ppmd_h_model.h"
#include "archive/rar/ppmd/ppmd_range_decoders.h"
#include "archive/rar/ppmd/tests/ppmd_test_streams.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"

namespace archive::rar {
namespace {

using testing::memory_source;
namespace tt = ::test_support;

// Words from a small alphabet: long repeats, the contexts PPMd builds deep chains for.
std::string word_text(std::size_t words, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 300; ++i) {
        std::string word;
        int length = 2 + static_cast<int>(random() % 7);
        for (int k = 0; k < length; ++k) word += static_cast<char>('a' + random() % 10);
        vocabulary.push_back(word);
    }
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
        text += vocabulary[random() % vocabulary.size()];
        text += (random() % 13 == 0) ? '\n' : ' ';
    }
    return text;
}

// Every byte value, runs and noise: binary contexts, escapes down to order 0, rescaling.
std::string binary_data(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data;
    while (data.size() < size) {
        switch (random() % 4) {
            case 0:
                data.append(1 + random() % 40, static_cast<char>(random()));
                break;
            case 1:
                for (int i = 0; i < 64; ++i) data += static_cast<char>(random());
                break;
            default:
                for (int i = 0; i < 32; ++i) data += static_cast<char>(i * 7 + (random() % 3));
        }
    }
    data.resize(size);
    return data;
}

struct seven_zip_case {
    const char* name;
    int order;
    const char* memory;  // 7-Zip's "mem=" value
    std::uint32_t memory_bytes;
    std::string contents;
};

std::vector<seven_zip_case> seven_zip_cases() {
    return {
        {"text_order6_no_restart", 6, "16m", 16u << 20, word_text(20000, 1)},
        {"text_order2", 2, "1m", 1u << 20, word_text(20000, 2)},
        // Far more text than memory: the model fills and restarts many times, free blocks are
        // joined and split on the way.
        {"text_order6_restarts", 6, "64k", 64u << 10, word_text(60000, 3)},
        {"text_order16_restarts", 16, "256k", 256u << 10, word_text(60000, 4)},
        {"text_order32_restarts", 32, "128k", 128u << 10, word_text(40000, 5)},
        {"binary_order8_restarts", 8, "64k", 64u << 10, binary_data(300000, 6)},
        {"binary_order4", 4, "4m", 4u << 20, binary_data(300000, 7)},
    };
}

class seven_zip_comparison : public ::testing::TestWithParam<seven_zip_case> {};

// 7z writes a PPMd-only archive whose packed stream starts right after its 32-byte start
// header; the model decodes it through 7-Zip's range decoder.
TEST_P(seven_zip_comparison, decodes_what_7zip_encoded) {
    if (!tt::have_program("7z")) GTEST_SKIP() << "7z (p7zip-full) is not installed";
    const seven_zip_case& c = GetParam();
    tt::temporary_folder folder;
    tt::write_file(folder / "input", c.contents);
    auto made = tt::run_program(
        "7z",
        {"a", "-t7z", "-mhc=off", "-m0=PPMd:o=" + std::to_string(c.order) + ":mem=" + c.memory,
         (folder / "packed.7z").string(), "input"},
        folder.path());
    ASSERT_EQ(made.exit_code, 0) << made.output;
    std::string archive = tt::read_file(folder / "packed.7z");
    ASSERT_GT(archive.size(), 32u);
    std::vector<std::uint8_t> packed(archive.begin() + 32, archive.end());

    ppmd_h_context_model model(ppmd_h_context_model::flavour::seven_zip);
    ASSERT_TRUE(model.start(c.memory_bytes, c.order));
    memory_source source(packed);
    seven_zip_range_decoder coder;
    coder.start(source);
    std::string decoded;
    decoded.reserve(c.contents.size());
    for (std::size_t i = 0; i < c.contents.size(); ++i) {
        int symbol = model.decode_symbol(coder);
        ASSERT_GE(symbol, 0) << "damage reported at byte " << i;
        decoded += static_cast<char>(symbol);
        if (decoded.back() != c.contents[i]) {
            FAIL() << "first difference at byte " << i << " of " << c.contents.size();
        }
    }
    EXPECT_FALSE(coder.fault());
}

INSTANTIATE_TEST_SUITE_P(ppmd, seven_zip_comparison, ::testing::ValuesIn(seven_zip_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Members RAR 2.9 coded in PPM blocks only, checked against the CRC-32 their headers keep.
TEST(ppmd_rar_members, unpack_with_their_stored_crc) {
    auto archive = tt::fixture_directory() / "rar" / "la_compress_best.rar";
    if (!std::filesystem::exists(archive)) GTEST_SKIP() << "no fixture " << archive;
    auto members = testing::read_rar_members(archive);
    ASSERT_FALSE(members.empty());
    int checked = 0;
    for (const auto& member : members) {
        if (member.version != 29 || member.data.empty() || !(member.data[0] & 0x80)) continue;
        SCOPED_TRACE(member.name);
        auto unpacked = testing::unpack_ppm_only(member.data, member.unpacked_size);
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_EQ(unpacked->size(), member.unpacked_size);
        EXPECT_EQ(archive::decoding::crc32_update(0, *unpacked), member.crc);
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST(ppmd_decoder, refuses_sizes_and_orders_a_block_cannot_give) {
    struct refused {
        std::size_t memory;
        int order;
    };
    const refused cases[] = {
        {0, 6},
        {ppmd_h_decoder::min_memory_bytes - 1, 6},
        {ppmd_h_decoder::max_memory_bytes + 1, 6},
        {std::size_t{1} << 40, 6},
        {1u << 20, 1},
        {1u << 20, 0},
        {1u << 20, ppmd_h_decoder::max_order + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.memory) + " bytes, order " + std::to_string(c.order));
        ppmd_h_decoder decoder;
        ASSERT_TRUE(decoder.start_model(1u << 20, 4));
        EXPECT_FALSE(decoder.start_model(c.memory, c.order));
        EXPECT_FALSE(decoder.has_model());
        std::vector<std::uint8_t> bytes(16, 0x55);
        memory_source source(bytes);
        decoder.start_range_decoder(source);
        EXPECT_EQ(decoder.decode_symbol(), -1);
    }
}

TEST(ppmd_decoder, decodes_nothing_before_both_starts) {
    std::vector<std::uint8_t> bytes(16, 0);
    ppmd_h_decoder without_coder;
    ASSERT_TRUE(without_coder.start_model(1u << 20, 6));
    EXPECT_EQ(without_coder.decode_symbol(), -1);

    ppmd_h_decoder without_model;
    memory_source source(bytes);
    ASSERT_TRUE(without_model.start_range_decoder(source));
    EXPECT_EQ(without_model.decode_symbol(), -1);

    std::vector<std::uint8_t> none;
    memory_source empty(none);
    EXPECT_FALSE(without_model.start_range_decoder(empty));
}

std::vector<int> decode_all(ppmd_h_decoder& decoder, std::span<const std::uint8_t> bytes,
                            std::size_t count) {
    memory_source source(bytes);
    std::vector<int> symbols;
    if (!decoder.start_range_decoder(source)) return symbols;
    for (std::size_t i = 0; i < count; ++i) symbols.push_back(decoder.decode_symbol());
    return symbols;
}

// Any bytes at all: every answer a byte or -1, and -1 stays until the model starts again.
// With small memory the model restarts often, so the sub-allocator's every path runs.
TEST(ppmd_decoder, survives_arbitrary_bytes) {
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::uint8_t> bytes(2000 + random() % 4000);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
        // Some rounds start like a real stream (a code well inside the range) to get far.
        if (round % 2 == 0) bytes[0] = bytes[1] = 0;
        ppmd_h_decoder decoder;
        int order = 2 + static_cast<int>(random() % 63);
        ASSERT_TRUE(decoder.start_model(2048 + random() % 20000, order));
        auto symbols = decode_all(decoder, bytes, 20000);
        bool damaged = false;
        for (int symbol : symbols) {
            ASSERT_GE(symbol, -1);
            ASSERT_LE(symbol, 255);
            if (damaged) {
                ASSERT_EQ(symbol, -1);
            }
            damaged = damaged || symbol < 0;
        }
    }
}

// A new block that restarts the model with the size in use reuses its memory: what it decodes
// then is exactly what a fresh decoder decodes, whatever the first model left in that memory.
TEST(ppmd_decoder, restart_in_the_same_memory_decodes_like_a_fresh_model) {
    std::string text = word_text(30000, 9);
    tt::temporary_folder folder;
    std::mt19937 random(5);
    std::vector<std::uint8_t> first(6000), second(6000);
    for (auto& byte : first) byte = static_cast<std::uint8_t>(random());
    for (auto& byte : second) byte = static_cast<std::uint8_t>(random());
    second[0] = second[1] = 0;

    ppmd_h_decoder reused;
    ASSERT_TRUE(reused.start_model(16384, 8));
    decode_all(reused, first, 30000);
    ASSERT_TRUE(reused.start_model(16384, 8));
    auto again = decode_all(reused, second, 30000);

    ppmd_h_decoder fresh;
    ASSERT_TRUE(fresh.start_model(16384, 8));
    EXPECT_EQ(again, decode_all(fresh, second, 30000));
}

TEST(ppmd_decoder, counts_the_zeros_read_past_the_end) {
    std::vector<std::uint8_t> bytes{0, 0, 0x12};
    ppmd_h_decoder decoder;
    ASSERT_TRUE(decoder.start_model(1u << 20, 6));
    memory_source source(bytes);
    ASSERT_TRUE(decoder.start_range_decoder(source));
    EXPECT_EQ(decoder.bytes_past_end(), 1u);
}

}  // namespace
}  // namespace archive::rar
