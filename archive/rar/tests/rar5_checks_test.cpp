// The RAR 5 header walk behind tool "6"'s own member checks reads header bytes only: the data
// areas it steps over are never read, so the memory and reading it takes do not grow with the
// members. The archives here are headers placed in an input whose data areas are never stored.
#include "archive/rar/rar5_checks.h"

#include <gtest/gtest.h>

#include <map>

#include "archive/decoding/crc.h"
#include "archive/rar/tests/rar5_test_headers.h"

namespace archive::test_helpers {

using namespace archive::rar;
namespace {

// An input of `size` bytes holding the given pieces at their offsets and zeros between them;
// it counts every byte read from it.
class counting_sparse_input final : public decoding::archive_input {
  public:
    std::map<std::uint64_t, std::string> pieces;
    std::uint64_t total = 0;
    mutable std::uint64_t bytes_read = 0;

    std::uint64_t size() const override { return total; }
    std::optional<std::size_t> read_at(std::uint64_t offset,
                                       std::span<std::uint8_t> out) const override {
        if (offset >= total) return 0;
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), total - offset));
        std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count), 0);
        for (const auto& [at, bytes] : pieces)
            for (std::size_t i = 0; i < bytes.size(); ++i)
                if (at + i >= offset && at + i < offset + count)
                    out[static_cast<std::size_t>(at + i - offset)] =
                        static_cast<std::uint8_t>(bytes[i]);
        bytes_read += count;
        return count;
    }

    void append(const std::string& bytes) {
        pieces[total] = bytes;
        total += bytes.size();
    }
};

struct virtual_member {
    std::string name;
    std::uint64_t data_size;  // bytes of data after the header, never stored
};

// A RAR 5 archive (after `prefix`, as a self-extracting one has) of stored members whose
// headers store a CRC-32 (that of zeros is not needed: the walk only reads it).
counting_sparse_input rar5_archive(std::uint64_t prefix,
                                   const std::vector<virtual_member>& members) {
    counting_sparse_input input;
    input.total = prefix;
    input.append(std::string("Rar!\x1A\x07\x01\x00", 8) + rar5_header(vint(1) + vint(0) + vint(0)));
    for (const auto& member : members) {
        const std::string body = vint(2) + vint(2) + vint(member.data_size) + vint(4) +
                                 vint(member.data_size) + vint(0x20) + u32(0x12345678) + vint(0) +
                                 vint(0) + vint(member.name.size()) + member.name;
        input.append(rar5_header(body));
        input.total += member.data_size;
    }
    input.append(rar5_header(vint(5) + vint(0) + vint(0)));
    return input;
}

TEST(rar5_checks, reads_only_header_bytes_whatever_the_members_hold) {
    constexpr std::uint64_t mib = 1u << 20;
    struct archive_case {
        const char* what;
        std::uint64_t prefix;
        std::vector<virtual_member> members;
        std::uint64_t most_bytes_read;
    };
    const archive_case cases[] = {
        {"a 200 MiB member between small ones",
         0,
         {{"first.txt", 10}, {"huge.bin", 200 * mib}, {"last.txt", 3}},
         512},
        {"several members of 40 MiB",
         0,
         {{"a.bin", 40 * mib}, {"b.bin", 40 * mib}, {"c.bin", 40 * mib}, {"d.bin", 1}},
         512},
        // The signature is searched for a window at a time; the data is still stepped over.
        {"a self-extracting archive with a 300 KiB program",
         300 * 1024,
         {{"huge.bin", 200 * mib}, {"after.txt", 5}},
         400 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const counting_sparse_input input = rar5_archive(c.prefix, c.members);
        archive::rar::rar5_checks checks = rar5_checks::read({&input}, {"test.rar"});
        ASSERT_TRUE(checks.is_rar5());
        ASSERT_EQ(checks.files().size(), c.members.size());
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            EXPECT_EQ(checks.files()[i].name, c.members[i].name);
            EXPECT_EQ(checks.files()[i].crc, 0x12345678u);
        }
        EXPECT_TRUE(checks.missing_volume().empty());
        EXPECT_LE(input.bytes_read, c.most_bytes_read) << "of " << input.size();
    }
}

TEST(rar5_checks, a_header_claiming_more_than_a_header_can_hold_ends_the_walk_unread) {
    counting_sparse_input input = rar5_archive(0, {{"kept.txt", 4}});
    // Drop the end header; in its place a header whose size says 100 MiB (more than the 2 MiB a
    // RAR 5 header may be) over a file that long.
    input.pieces.erase(std::prev(input.pieces.end()));
    input.total -= rar5_header(vint(5) + vint(0) + vint(0)).size();
    input.append(u32(0) + vint(100u << 20));
    input.total += 100u << 20;
    archive::rar::rar5_checks checks = rar5_checks::read({&input}, {"test.rar"});
    ASSERT_EQ(checks.files().size(), 1u);
    EXPECT_EQ(checks.files()[0].name, "kept.txt");
    EXPECT_LE(input.bytes_read, 512u);
}

// How each volume's headers end: with the end header, or else cut (between headers, inside a
// header or inside a member's data) or damaged; headers that are encrypted cannot be judged.
TEST(rar5_checks, a_volume_that_ends_otherwise_than_with_its_end_header_is_named) {
    const std::string main =
        std::string("Rar!\x1A\x07\x01\x00", 8) + rar5_header(vint(1) + vint(0) + vint(0));
    const std::string member =
        rar5_header(vint(2) + vint(2) + vint(4) + vint(4) + vint(4) + vint(0x20) + u32(0x12345678) +
                    vint(0) + vint(0) + vint(5) + "a.txt") +
        "data";
    const std::string end = rar5_header(vint(5) + vint(0) + vint(0));
    std::string damaged = main + member + end;
    damaged[main.size() + 1] ^= 0x01;  // the member header's CRC
    struct ending_case {
        std::string what;
        std::string archive;
        std::string problem;
    };
    const std::vector<ending_case> cases = {
        {"the end header", main + member + end, ""},
        {"encrypted headers", main + rar5_header(vint(4) + vint(0) + std::string(17, 'x')), ""},
        {"between headers", main + member,
         "test.rar ends without an end-of-archive block: it is cut short, or was made without "
         "one"},
        {"after the main header", main,
         "test.rar ends without an end-of-archive block: it is cut short, or was made without "
         "one"},
        {"inside the fixed start of a header", main + member.substr(0, 3),
         "test.rar is cut short: it ends inside a block header"},
        {"inside a header", main + member.substr(0, 12),
         "test.rar is cut short: it ends inside a block header"},
        {"inside a member's data", main + member.substr(0, member.size() - 2),
         "test.rar is cut short inside a member's data"},
        {"a damaged header", damaged, "damaged block header in test.rar at offset 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        counting_sparse_input input;
        input.append(c.archive);
        const rar5_checks checks = rar5_checks::read({&input}, {"test.rar"});
        ASSERT_TRUE(checks.is_rar5());
        EXPECT_EQ(checks.ending_problem(), c.problem);
    }
}

// What a file header stores besides its checks, for the listing and the report (libarchive
// hands out the name and the size alone): its time as Unix seconds in the header or as Windows
// time in its extra area, its attributes and compression; and the archive's stored comment.
TEST(rar5_checks, file_headers_give_what_they_store_and_the_comment_is_kept) {
    const std::string comment = "made for the test";
    const std::string service =
        rar5_header(vint(3) + vint(2) + vint(comment.size()) + vint(0) + vint(comment.size()) +
                    vint(0) + vint(0) + vint(0) + vint(3) + "CMT") +
        comment;
    // Unix seconds in the header (flag 2), a CRC-32 (flag 4), method 3 (m3).
    const std::string unix_time = rar5_header(vint(2) + vint(2) + vint(4) + vint(2 | 4) + vint(10) +
                                              vint(0x21) + u32(1308879353) + u32(0x12345678) +
                                              vint(3 << 7) + vint(0) + vint(5) + "a.txt") +
                                  "data";
    // A Windows time in the extra area (record type 3, flags 2: the modification time),
    // 2011-06-24 01:35:53 UTC in 100 ns steps since 1601; stored (m0), on Unix (host 1).
    std::string filetime;
    for (std::uint64_t ticks = (1308879353ull + 11644473600ull) * 10000000ull, i = 0; i < 8; ++i)
        filetime += static_cast<char>(ticks >> (8 * i));
    const std::string record = vint(3) + vint(2) + filetime;
    const std::string extra = vint(record.size()) + record;
    const std::string windows_time =
        rar5_header(vint(2) + vint(1 | 2) + vint(extra.size()) + vint(3) + vint(0) + vint(3) +
                    vint(0100644) + vint(0) + vint(1) + vint(5) + "b.txt" + extra) +
        "xyz";
    counting_sparse_input input;
    input.append(std::string("Rar!\x1A\x07\x01\x00", 8) + rar5_header(vint(1) + vint(0) + vint(0)) +
                 service + unix_time + windows_time + rar5_header(vint(5) + vint(0) + vint(0)));
    const rar5_checks checks = rar5_checks::read({&input}, {"test.rar"});
    ASSERT_EQ(checks.files().size(), 2u);
    EXPECT_EQ(checks.comment(), comment);
    const rar5_file& a = checks.files()[0];
    EXPECT_EQ(a.name, "a.txt");
    EXPECT_EQ(a.size, 10u);
    EXPECT_EQ(a.packed_size, 4u);
    EXPECT_EQ(a.crc, 0x12345678u);
    EXPECT_EQ(a.mtime, 1308879353u);
    EXPECT_EQ(a.attributes, 0x21u);
    EXPECT_EQ(a.compression >> 7 & 7, 3u);
    EXPECT_EQ(a.host, 0u);
    const rar5_file& b = checks.files()[1];
    EXPECT_EQ(b.size, 3u);
    EXPECT_EQ(b.packed_size, 3u);
    EXPECT_EQ(b.mtime, 1308879353u);
    EXPECT_EQ(b.host, 1u);
    EXPECT_EQ(checks.next_named("b.txt"), &b);
    EXPECT_EQ(checks.next_named("c.txt"), nullptr);
}

}  // namespace
}  // namespace archive::test_helpers
