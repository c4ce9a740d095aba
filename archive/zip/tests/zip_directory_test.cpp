// The central directory's cursor: read through windows of every size over an archive that is not
// in memory, it gives exactly the entries read straight from the archive's bytes.
#include "archive/zip/zip_directory.h"

#include <gtest/gtest.h>

#include "archive/zip/tests/zip_writer.h"

namespace archive::zip {
namespace {

// The archive's bytes read through read_at alone, as from a file.
class read_only_input final : public decoding::archive_input {
  public:
    explicit read_only_input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::optional<std::size_t> read_at(std::uint64_t offset,
                                       std::span<std::uint8_t> out) const override {
        return decoding::memory_input(bytes_).read_at(offset, out);
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

TEST(zip_directory, the_cursor_reads_every_entry_through_any_window) {
    std::vector<archive::test_helpers::zip_test_member> members;
    for (std::size_t i = 0; i < 40; ++i)
        members.push_back({.name = std::string(1 + i * 7, 'A' + i % 26), .data = "x"});
    const std::string archive = archive::test_helpers::hand_made_zip(members);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(archive.data()),
                                              archive.size());
    const auto expected = read_zip_directory(bytes);
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->size(), members.size());
    const auto place = find_zip_directory(bytes);
    ASSERT_TRUE(place);
    const read_only_input input(bytes);
    for (const std::size_t window : {1, 45, 46, 47, 300, 4096, 1 << 20}) {
        SCOPED_TRACE(window);
        zip_directory_cursor cursor(input, *place, window);
        std::vector<std::string> names;
        for (zip_directory_entry entry; cursor.next(entry);) {
            ASSERT_LT(names.size(), expected->size());
            EXPECT_EQ(entry.local_header_offset, (*expected)[names.size()].local_header_offset);
            names.push_back(entry.name);
        }
        ASSERT_EQ(names.size(), members.size());
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], members[i].name);
        // Moved back to an entry, it reads that one again.
        cursor.move_to(place->offset);
        zip_directory_entry first;
        ASSERT_TRUE(cursor.next(first));
        EXPECT_EQ(first.name, members.front().name);
    }
}

}  // namespace
}  // namespace archive::zip
