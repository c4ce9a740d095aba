// RAR 2.9's standard filters on blocks worked out by hand (and, for RGB, against a writer's
// side of the filter), their refusals, and the parsing of filter definitions.
#include "archive/rar/rar_filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/rar/rar_filter_definition.h"
#include "archive/rar/tests/rar29_stream_writer.h"

namespace archive::rar {
namespace {

std::vector<std::uint8_t> memory_with(std::vector<std::uint8_t> block) {
    block.resize(filter_memory_size);
    return block;
}

filter_registers registers_for(std::uint32_t length, std::uint32_t r0 = 0, std::uint32_t r1 = 0) {
    return {r0, r1, 0, filter_work_size, length, 0, 0};
}

std::uint32_t load32(const std::vector<std::uint8_t>& memory, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, memory.data() + at, 4);
    return value;
}

TEST(RarFilters, DeltaUndoesDifferencesPerChannel) {
    auto memory = memory_with({1, 1, 1, 1, 2, 2});
    const auto result = run_filter(standard_filter::delta, memory, registers_for(6, 2), 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->offset, 6u);
    EXPECT_EQ(result->length, 6u);
    // Channel 0 (bytes 0, 2, 4) takes the stored 1, 1, 1; channel 1 (1, 3, 5) takes 1, 2, 2.
    const std::vector<std::uint8_t> expected = {255, 255, 254, 253, 253, 251};
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin() + 6, memory.begin() + 12), expected);
}

// RAR's writers never store a delta block without channels, or with more channels than bytes,
// but a stream may ask for it: no channel leaves the memory after the block as it stands, and a
// channel past the block's end has no byte.
TEST(RarFilters, DeltaWithoutChannelsOrWithMoreChannelsThanBytes) {
    struct channels_case {
        std::uint32_t channels;
        std::vector<std::uint8_t> expected;
    };
    const channels_case cases[] = {
        {0, {9, 9, 9, 9}},
        {4, {251, 250, 249, 248}},
        {5000, {251, 250, 249, 248}},
        {0xFFFFFFFF, {251, 250, 249, 248}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        auto memory = memory_with({5, 6, 7, 8, 9, 9, 9, 9});
        const auto result =
            run_filter(standard_filter::delta, memory, registers_for(4, c.channels), 0);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->offset, 4u);
        EXPECT_EQ(result->length, 4u);
        EXPECT_EQ(std::vector<std::uint8_t>(memory.begin() + 4, memory.begin() + 8), c.expected);
    }
}

TEST(RarFilters, X86CallsBecomeRelativeAgain) {
    // At file offset 0x100: a call to absolute 0x10, a jump to 0x10, a call back to -16 (still
    // inside the file from here), a call back to -0x200 (before the file: left alone).
    std::vector<std::uint8_t> block = {0xE8, 0x10, 0,    0,    0,    0xE9, 0x10, 0,
                                       0,    0,    0xE8, 0xF0, 0xFF, 0xFF, 0xFF, 0xE8,
                                       0x00, 0xFE, 0xFF, 0xFF, 0x90, 0x90};
    for (const bool jumps : {false, true}) {
        auto memory = memory_with(block);
        const auto result = run_filter(jumps ? standard_filter::e8e9 : standard_filter::e8, memory,
                                       registers_for(22), 0x100);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->offset, 0u);
        EXPECT_EQ(load32(memory, 1), 0x10u - 0x101u);
        EXPECT_EQ(load32(memory, 6), jumps ? 0x10u - 0x106u : 0x10u);
        EXPECT_EQ(load32(memory, 11), 0xFFFFFFF0u + 0x1000000u);
        EXPECT_EQ(load32(memory, 16), 0xFFFFFE00u);
    }
}

TEST(RarFilters, X86OperandAtTheBlockEndIsLeftAlone) {
    // A call whose operand would pass the block's end is not converted.
    auto memory = memory_with({0x90, 0xE8, 0x10, 0, 0});
    ASSERT_TRUE(run_filter(standard_filter::e8, memory, registers_for(5), 0));
    EXPECT_EQ(load32(memory, 1), 0x000010E8u);
}

std::uint32_t bits_at(const std::vector<std::uint8_t>& bundle, int position, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= ((bundle[(position + i) / 8] >> ((position + i) % 8)) & 1u) << i;
    return value;
}
void set_bits_at(std::vector<std::uint8_t>& bundle, std::uint32_t value, int position, int count) {
    for (int i = 0; i < count; ++i) {
        const int bit = position + i;
        bundle[bit / 8] = static_cast<std::uint8_t>((bundle[bit / 8] & ~(1 << (bit % 8))) |
                                                    (((value >> i) & 1) << (bit % 8)));
    }
}

TEST(RarFilters, ItaniumBranchTargetsBecomeRelative) {
    // Template 0x10: slot 2 may branch; its opcode (4 bits at 124) is 5, its target (20 bits at
    // 100) absolute in bundles. At file offset 0x100 (bundle 0x10) it goes back by 0x10.
    std::vector<std::uint8_t> block(32, 0);
    block[0] = 0x10;
    set_bits_at(block, 5, 124, 4);
    set_bits_at(block, 0x12345, 100, 20);
    set_bits_at(block, 0x1CDE, 87, 13);  // the slot's other bits stay as they are
    const auto before_low = bits_at(block, 87, 13);
    auto memory = memory_with(block);
    ASSERT_TRUE(run_filter(standard_filter::itanium, memory, registers_for(32), 0x100));
    const std::vector<std::uint8_t> bundle(memory.begin(), memory.begin() + 16);
    EXPECT_EQ(bits_at(bundle, 100, 20), 0x12345u - 0x10u);
    EXPECT_EQ(bits_at(bundle, 124, 4), 5u);
    EXPECT_EQ(bits_at(bundle, 87, 13), before_low);

    // Template 0x14 has no branch slots: nothing changes.
    block[0] = 0x14;
    memory = memory_with(block);
    ASSERT_TRUE(run_filter(standard_filter::itanium, memory, registers_for(32), 0x100));
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.begin() + 32), block);
}

// The writer's side of the RGB filter: Paeth prediction from the decoded neighbours, green
// taken from red and blue first.
std::vector<std::uint8_t> rgb_encode(std::vector<std::uint8_t> pixels, std::uint32_t width,
                                     std::uint32_t red_at) {
    const std::size_t length = pixels.size();
    const std::vector<std::uint8_t> original = pixels;
    for (std::size_t at = red_at; at + 2 < length; at += 3) {
        pixels[at] = static_cast<std::uint8_t>(pixels[at] - pixels[at + 1]);
        pixels[at + 2] = static_cast<std::uint8_t>(pixels[at + 2] - pixels[at + 1]);
    }
    std::vector<std::uint8_t> stored;
    for (std::size_t colour = 0; colour < 3; ++colour) {
        int left = 0;
        for (std::size_t at = colour; at < length; at += 3) {
            int predicted = left;
            if (at >= width) {
                const int up = pixels[at - width + 3];
                const int up_left = pixels[at - width];
                const int p = left + up - up_left;
                const int pa = std::abs(p - left), pb = std::abs(p - up),
                          pc = std::abs(p - up_left);
                predicted = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : up_left);
            }
            stored.push_back(static_cast<std::uint8_t>(predicted - pixels[at]));
            left = pixels[at];
        }
    }
    return stored;
}

TEST(RarFilters, RgbRestoresPixelsOverSeveralLines) {
    // Lines of 12 bytes (four pixels), three lines, red at byte 1 of each pixel.
    std::vector<std::uint8_t> pixels(36);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37 + (i / 9) * 11);
    const std::uint32_t width = 12;
    auto memory = memory_with(rgb_encode(pixels, width, 1));
    const auto result = run_filter(standard_filter::rgb, memory, registers_for(36, width, 1), 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin() + 36, memory.begin() + 72), pixels);
}

TEST(RarFilters, AudioOfSilenceAndAConstantStep) {
    // Stored zeros are silence; a stored constant is a falling ramp until the weights adapt.
    auto memory = memory_with(std::vector<std::uint8_t>(64, 0));
    auto result = run_filter(standard_filter::audio, memory, registers_for(64, 1), 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin() + 64, memory.begin() + 128),
              std::vector<std::uint8_t>(64, 0));
    memory = memory_with({1, 1, 1});
    result = run_filter(standard_filter::audio, memory, registers_for(3, 1), 0);
    ASSERT_TRUE(result);
    // Sample 0: predicted 0, minus 1 = 255; weights change after it (all errors equal: none).
    // Sample 1: predicted (8 * 255) >> 3 = 255, minus 1 = 254; sample 2 likewise 253.
    EXPECT_EQ(memory[3], 255);
    EXPECT_EQ(memory[4], 254);
    EXPECT_EQ(memory[5], 253);
}

TEST(RarFilters, ImpossibleParametersAreRefused) {
    struct refusal {
        const char* what;
        standard_filter filter;
        filter_registers registers;
    };
    const refusal cases[] = {
        {"x86 block of 4 bytes", standard_filter::e8, registers_for(4)},
        {"x86 block past the memory", standard_filter::e8e9, registers_for(0x40001)},
        {"Itanium block of 20 bytes", standard_filter::itanium, registers_for(20)},
        {"delta block past half the memory", standard_filter::delta, registers_for(0x20001, 1)},
        {"RGB line under one pixel", standard_filter::rgb, registers_for(30, 2, 0)},
        {"RGB line longer than the block", standard_filter::rgb, registers_for(30, 34, 0)},
        {"RGB red beyond a pixel", standard_filter::rgb, registers_for(30, 9, 3)},
        {"audio of 129 channels", standard_filter::audio, registers_for(300, 129)},
    };
    for (const auto& c : cases) {
        auto memory = memory_with({});
        EXPECT_FALSE(run_filter(c.filter, memory, c.registers, 0)) << c.what;
    }
}

TEST(RarFilters, OnlyKnownByteCodeIsRecognised) {
    const std::vector<std::uint8_t> code(53, 0);
    EXPECT_FALSE(recognise_filter(code));
    EXPECT_FALSE(recognise_filter({}));
}

// Filter definitions --------------------------------------------------------------------

void number(testing::bit_writer& out, std::uint32_t value) {
    if (value < 16) {
        out.bits(0, 2);
        out.bits(value, 4);
    } else if (value < 256) {
        out.bits(1, 2);
        out.bits(value, 8);
    } else if (value < 65536) {
        out.bits(2, 2);
        out.bits(value, 16);
    } else {
        out.bits(3, 2);
        out.bits(value >> 16, 16);
        out.bits(value & 0xFFFF, 16);
    }
}

// A program of two bytes that is no standard filter: its check byte is the XOR of the rest.
void unknown_program(testing::bit_writer& out, std::uint8_t check = 0x5A) {
    number(out, 2);
    out.byte(check);
    out.byte(0x5A);
}

TEST(RarFilterDefinitions, NewProgramThenReuseByNumberAndByDefault) {
    rar_filter_set filters;
    testing::bit_writer first;
    number(first, 1);     // program 0, new
    number(first, 100);   // start
    number(first, 4000);  // length
    unknown_program(first);
    ASSERT_EQ(filters.define(0x80 | 0x20, first.bytes(), 1000), "");
    ASSERT_EQ(filters.pending().size(), 1u);
    EXPECT_EQ(filters.pending()[0].start, 1100u);
    EXPECT_EQ(filters.pending()[0].length, 4000u);
    EXPECT_EQ(filters.pending()[0].registers[4], 4000u);
    EXPECT_FALSE(filters.program(0).filter);
    EXPECT_EQ(filters.program(0).code_length, 2u);

    // The same program without a number, length or code: the last length, start + 258, and
    // registers r0 and r2 set from the mask.
    testing::bit_writer second;
    number(second, 5);
    second.bits(0b0000101, 7);
    number(second, 3);
    number(second, 70000);
    ASSERT_EQ(filters.define(0x40 | 0x10, second.bytes(), 2000), "");
    ASSERT_EQ(filters.pending().size(), 2u);
    const pending_filter& again = filters.pending()[1];
    EXPECT_EQ(again.start, 2000u + 5 + 258);
    EXPECT_EQ(again.length, 4000u);
    EXPECT_EQ(again.program, 0u);
    EXPECT_EQ(again.registers[0], 3u);
    EXPECT_EQ(again.registers[2], 70000u);
    EXPECT_EQ(again.registers[5], 1u);  // its second use
}

TEST(RarFilterDefinitions, NumberZeroForgetsEveryProgram) {
    rar_filter_set filters;
    testing::bit_writer body;
    number(body, 1);
    number(body, 0);
    number(body, 16);
    unknown_program(body);
    ASSERT_EQ(filters.define(0xA0, body.bytes(), 0), "");
    testing::bit_writer reset;
    number(reset, 0);  // forget all: this one is program 0 again, new
    number(reset, 0);
    number(reset, 32);
    unknown_program(reset);
    ASSERT_EQ(filters.define(0xA0, reset.bytes(), 0), "");
    ASSERT_EQ(filters.pending().size(), 1u);
    EXPECT_EQ(filters.pending()[0].length, 32u);
}

TEST(RarFilterDefinitions, BadDefinitionsAreRefused) {
    struct refusal {
        const char* what;
        std::uint8_t flags;
        void (*write)(testing::bit_writer&);
        const char* problem;
    };
    const refusal cases[] = {
        {"a program number beyond the stored ones", 0xA0,
         [](testing::bit_writer& out) {
             number(out, 3);
             number(out, 0);
             number(out, 16);
         },
         "filter names no program"},
        {"a block longer than the machine's memory", 0xA0,
         [](testing::bit_writer& out) {
             number(out, 1);
             number(out, 0);
             number(out, 0x40001);
             unknown_program(out);
         },
         "filter block too long"},
        {"a program of no bytes", 0xA0,
         [](testing::bit_writer& out) {
             number(out, 1);
             number(out, 0);
             number(out, 16);
             number(out, 0);
         },
         "bad filter program length"},
        {"a wrong check byte", 0xA0,
         [](testing::bit_writer& out) {
             number(out, 1);
             number(out, 0);
             number(out, 16);
             unknown_program(out, 0x11);
         },
         "filter program damaged"},
        {"a program cut short", 0xA0,
         [](testing::bit_writer& out) {
             number(out, 1);
             number(out, 0);
             number(out, 16);
             number(out, 40);
             out.byte(1);
         },
         "filter definition cut short"},
        {"data longer than the globals", 0xA8,
         [](testing::bit_writer& out) {
             number(out, 1);
             number(out, 0);
             number(out, 16);
             unknown_program(out);
             number(out, 0x1FC1);
         },
         "filter data too long"},
    };
    for (const auto& c : cases) {
        rar_filter_set filters;
        testing::bit_writer body;
        c.write(body);
        EXPECT_EQ(filters.define(c.flags, body.bytes(), 0), c.problem) << c.what;
        EXPECT_TRUE(filters.pending().empty()) << c.what;
    }
}

TEST(RarFilterDefinitions, WaitingFiltersAreBounded) {
    rar_filter_set filters;
    testing::bit_writer first;
    number(first, 1);
    number(first, 0);
    number(first, 16);
    unknown_program(first);
    ASSERT_EQ(filters.define(0xA0, first.bytes(), 0), "");
    testing::bit_writer again;
    number(again, 0);
    for (std::size_t i = 1; i < rar_filter_set::max_pending; ++i)
        ASSERT_EQ(filters.define(0x00, again.bytes(), i * 16), "");
    EXPECT_EQ(filters.define(0x00, again.bytes(), 99999), "too many filters waiting");
}

}  // namespace
}  // namespace archive::rar
