// Tool "6" on the RAR fixtures cut short at every header boundary: at the start of each block,
// inside its header and inside its data, in each volume of a set in turn (the volumes before it
// whole, none after it). No cut may end with exit code 0 and fewer members than the whole
// archive gives, but for one the format cannot tell: RAR 1.5 and 2.0 wrote no end-of-archive
// block, so their archives cut at a member boundary look whole; nor did RAR 1.3 and 1.4.
#include <gtest/gtest.h>

#include <set>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

struct cut_case {
    std::vector<std::string> volumes;
    bool no_end_mark = false;  // RAR 1.5 or 2.0 members
};

const std::vector<cut_case> cut_cases = {
    {{"Rar15.rar"}, true},
    {{"rar15-comment.rar"}, true},
    {{"Rar2.rar"}, true},
    {{"Rar2.multi.rar", "Rar2.multi.r00", "Rar2.multi.r01", "Rar2.multi.r02", "Rar2.multi.r03",
      "Rar2.multi.r04", "Rar2.multi.r05"},
     true},
    {{"rar2-unix-owner.rar"}, true},
    {{"rar202-comment-nopsw.rar"}, true},
    {{"la_noeof.rar"}, true},
    {{"rar3-old.rar", "rar3-old.r00", "rar3-old.r01"}},
    {{"rar3-vols.part01.rar", "rar3-vols.part02.rar", "rar3-vols.part03.rar"}},
    {{"rar3-versions.rar"}},
    {{"rar3-symlink-unix.rar"}},
    {{"Rar.solid.rar"}},
    {{"rar3-solid.rar"}},
    {{"Rar.comment.rar"}},
    {{"Rar4.rar"}},
    {{"Rar4.multi.part01.rar", "Rar4.multi.part02.rar", "Rar4.multi.part03.rar",
      "Rar4.multi.part04.rar", "Rar4.multi.part05.rar", "Rar4.multi.part06.rar",
      "Rar4.multi.part07.rar"}},
    {{"rar3-comment-plain.rar"}},
    {{"rar3-subdirs.rar"}},
    {{"la_compress_best.rar"}},
    {{"la_rar3_lowdist_reset.rar"}},
    {{"la_sfx.exe"}},
    // RAR 1.3 and 1.4 wrote no end-of-archive block either.
    {{"rar13-multifil.rar"}, true},
    {{"rar13-comment.rar"}, true},
    {{"rar13-fcomm.rar"}, true},
    {{"rar13-solid.rar"}, true},
    {{"rar13-withdir.rar"}, true},
    {{"rar13-multivol.rar", "rar13-multivol.r00", "rar13-multivol.r01", "rar13-multivol.r02"},
     true},
    {{"rar13-cmultiv.rar", "rar13-cmultiv.r00", "rar13-cmultiv.r01", "rar13-cmultiv.r02",
      "rar13-cmultiv.r03", "rar13-cmultiv.r04", "rar13-cmultiv.r05", "rar13-cmultiv.r06"},
     true},
    {{"rar5-subdirs.rar"}},
    {{"Rar5.solid.rar"}},
    {{"rar5-vols.part01.rar", "rar5-vols.part02.rar", "rar5-vols.part03.rar"}},
};

std::uint32_t little(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

struct block_place {
    std::size_t start;
    std::size_t header_size;
    std::uint64_t data_size;
    bool member;  // a file block: where a member starts
};

// The blocks of a RAR 1.5-4.x volume: head_crc:2 type:1 flags:2 size:2 [add_size:4].
std::vector<block_place> rar4_blocks(const std::string& bytes) {
    std::vector<block_place> blocks;
    std::size_t at = bytes.find(std::string("Rar!\x1A\x07\x00", 7));
    if (at == std::string::npos) return blocks;
    blocks.push_back({at, 7, 0, false});
    for (at += 7; at + 7 <= bytes.size();) {
        const std::uint8_t type = static_cast<std::uint8_t>(bytes[at + 2]);
        const std::uint32_t flags = little(bytes, at + 3, 2);
        const std::size_t size = little(bytes, at + 5, 2);
        const bool long_block = (flags & 0x8000) || type == 0x74 || type == 0x7A;
        const std::uint64_t data = long_block ? little(bytes, at + 7, 4) : 0;
        blocks.push_back({at, size, data, type == 0x74});
        at += size + data;
    }
    return blocks;
}

// The headers of a RAR 1.3 volume: "RE~^" head_size:2 flags:1 [comment], then file headers of
// packed_size:4 unpacked_size:4 checksum:2 head_size:2 ..., each followed by its data.
std::vector<block_place> rar13_blocks(const std::string& bytes) {
    std::vector<block_place> blocks{{0, little(bytes, 4, 2), 0, false}};
    for (std::size_t at = blocks[0].header_size; at + 21 <= bytes.size();) {
        const std::size_t size = little(bytes, at + 10, 2);
        const std::uint64_t data = little(bytes, at, 4);
        blocks.push_back({at, size, data, true});
        at += size + data;
    }
    return blocks;
}

std::uint64_t vint(const std::string& bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0; at < bytes.size(); shift += 7) {
        const std::uint8_t byte = static_cast<std::uint8_t>(bytes[at++]);
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) break;
    }
    return value;
}

// The headers of a RAR 5 volume: crc:4 size:vint, then type:vint flags:vint [extra:vint]
// [data:vint] in the size's bytes.
std::vector<block_place> rar5_blocks(const std::string& bytes) {
    std::vector<block_place> blocks{{0, 8, 0, false}};
    for (std::size_t at = 8; at < bytes.size();) {
        std::size_t field = at + 4;
        const std::uint64_t size = vint(bytes, field);
        const std::size_t header_size = field + size - at;
        const std::uint64_t type = vint(bytes, field);
        const std::uint64_t flags = vint(bytes, field);
        if (flags & 1) vint(bytes, field);
        const std::uint64_t data = (flags & 2) ? vint(bytes, field) : 0;
        blocks.push_back({at, header_size, data, type == 2});
        at += header_size + data;
    }
    return blocks;
}

struct cut_point {
    std::size_t at;
    bool member_boundary;  // a member starts here, and one lies before it
};

// The start of each block (after the first), a byte into its header, its header's last byte and
// the middle of its data.
std::vector<cut_point> cut_points(const std::string& bytes) {
    const bool rar5 = bytes.starts_with(std::string("Rar!\x1A\x07\x01\x00", 8));
    const std::vector<block_place> blocks = rar5                        ? rar5_blocks(bytes)
                                            : bytes.starts_with("RE~^") ? rar13_blocks(bytes)
                                                                        : rar4_blocks(bytes);
    std::vector<cut_point> points;
    bool member_before = false;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const block_place& block = blocks[i];
        if (i > 0) points.push_back({block.start, block.member && member_before});
        points.push_back({block.start + 1, false});
        points.push_back({block.start + block.header_size - 1, false});
        if (block.data_size > 1) points.push_back({block.start + block.header_size + 1, false});
        member_before = member_before || block.member;
    }
    std::erase_if(points, [&](const cut_point& point) { return point.at >= bytes.size(); });
    return points;
}

std::filesystem::path rar_fixture(const std::string& name) {
    return fixture_directory() / "rar" / name;
}

std::size_t members_in(const std::filesystem::path& folder) {
    return std::filesystem::exists(folder) ? read_tree(folder).size() : 0;
}

TEST(rar_cut, no_cut_ends_cleanly_with_members_missing) {
    if (!std::filesystem::exists(rar_fixture("Rar15.rar"))) GTEST_SKIP() << "no RAR fixtures";
    for (const auto& test : cut_cases) {
        SCOPED_TRACE(test.volumes[0]);
        temporary_folder c;
        std::vector<std::string> contents;
        for (const auto& volume : test.volumes) {
            contents.push_back(read_file(rar_fixture(volume)));
            write_file(c / volume, contents.back());
        }
        const auto whole = run_tool("6", {"x", test.volumes[0], "OUT"}, c.path());
        const std::size_t all_members = members_in(c / "OUT");
        ASSERT_GT(all_members, 0u) << whole.output;
        std::size_t cuts = 0;
        for (std::size_t cut_volume = test.volumes.size(); cut_volume-- > 0;) {
            for (const cut_point& point : cut_points(contents[cut_volume])) {
                std::filesystem::remove_all(c / "OUT");
                write_file(c / test.volumes[cut_volume], contents[cut_volume].substr(0, point.at));
                const auto result = run_tool("6", {"x", test.volumes[0], "OUT"}, c.path());
                ++cuts;
                if (result.exit_code != 0 || (test.no_end_mark && point.member_boundary)) continue;
                EXPECT_EQ(members_in(c / "OUT"), all_members)
                    << test.volumes[cut_volume] << " cut at " << point.at << "\n"
                    << result.output;
            }
            // The volumes after the one cut are gone.
            std::filesystem::remove(c / test.volumes[cut_volume]);
        }
        EXPECT_GT(cuts, test.volumes.size());
    }
}

}  // namespace
}  // namespace archive::test_helpers
