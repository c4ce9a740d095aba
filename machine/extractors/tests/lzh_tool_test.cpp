// Tool "5" ("5 x S T") on the LZH archives made by real DOS tools, compared with lhasa, and on
// archives made here by Debian's jlha (every method and header level it writes, -lh2- and
// -lh3- through its library, compared with the jlha command); a damaged member, stored ones
// included, is caught by its CRC and not left behind.
#include <gtest/gtest.h>

#include "archive/decoding/crc.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

// Gathers the archives at any depth under the lzh fixture folder. A missing folder gives an empty
// list, which lets the caller skip; the directory iterator would throw on it.
std::vector<std::filesystem::path> lzh_fixtures() {
    std::vector<std::filesystem::path> archives;
    const auto root = fixture_directory() / "lzh";
    if (!std::filesystem::exists(root)) return archives;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // The test is on the path below the root, so a top-level "expected" folder is left out
        // with everything in it, while "lha213/expected.lzh" would still count as an archive.
        const auto relative = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_regular_file() && !relative.starts_with("expected") &&
            entry.path().filename() != "README")
            archives.push_back(entry.path());
    }
    return archives;
}

TEST(lzh_tool, archives_of_dos_tools_match_lhasa) {
    const auto archives = lzh_fixtures();
    if (archives.empty()) GTEST_SKIP() << "no LZH fixtures under " << fixture_directory();
    if (!have_program("lhasa")) GTEST_SKIP() << "lhasa not installed";
    for (const auto& archive : archives) {
        // A fresh folder for each archive keeps one archive's members out of the next comparison.
        temporary_folder c;
        const auto peer = run_program("lhasa", {"xqw=" + (c / "peer").string(), archive.string()});
        // Without lhasa's tree there is nothing to compare with, so its failure ends the test; a
        // failure of the tool itself lets the loop go on to the other archives.
        ASSERT_EQ(peer.exit_code, 0) << archive << peer.output;
        const auto ours = run_tool("5", {"x", archive.string(), "OUT"}, c.path());
        EXPECT_EQ(ours.exit_code, 0) << archive << "\n" << ours.output;
        EXPECT_NE(ours.output.find("Extracting: "), std::string::npos) << ours.output;
        EXPECT_EQ(read_tree(c / "OUT"), read_tree(c / "peer")) << archive;
    }
}

TEST(lzh_tool, damaged_and_foreign_files_are_reported) {
    const auto source = fixture_directory() / "lzh/lha213/lh5.lzh";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "no fixture " << source;
    temporary_folder c;
    std::string damaged = read_file(source);
    // XOR with a nonzero value changes the byte whatever it held, so the damage cannot turn out to
    // be a no-op.
    damaged[damaged.size() - 8] ^= 0x55;  // inside the compressed data
    write_file(c / "DAMAGED.LZH", damaged);
    write_file(c / "NOISE.LZH", std::string(500, '\x7f'));
    write_file(c / "CUT.LZH", read_file(source).substr(0, 40));
    for (const std::string name : {"DAMAGED.LZH", "NOISE.LZH", "CUT.LZH"}) {
        // "DAMAGED.LZH" is extracted to "C:\DAMAGED", which the host sees as DAMAGED in the
        // temporary folder, so each archive has a target of its own.
        const std::string target = name.substr(0, name.find('.'));
        const auto result = run_tool("5", {"x", name, "C:\\" + target}, c.path());
        EXPECT_EQ(result.exit_code, 1) << name << "\n" << result.output;
        EXPECT_NE(result.output.find("Error: "), std::string::npos) << name << result.output;
        // The target need not exist after a failure. If it does, only folders may be in it, which
        // read_tree lists with a trailing slash.
        if (std::filesystem::exists(c / target)) {
            for (const auto& [file, contents] : read_tree(c / target))
                EXPECT_TRUE(file.ends_with("/")) << name << ": " << file << " left behind";
        }
    }
}

// Files jlha packs in each of its ways: text that compresses, noise it stores (lh0), an empty
// file, a member in a folder.
std::map<std::string, std::string> jlha_sources() {
    // The contents are the same on every call: the tests call this again to get the bytes to
    // compare with, so nothing here may depend on time or a random seed.
    std::string words;
    // Starts "member 0\r\n", "member 919 ", "member 838 " (7919 and 15838 modulo 1000), with a
    // line end at every ninth step, until at least 60000 bytes are there.
    for (int i = 0; words.size() < 60000; ++i)
        words += "member " + std::to_string(i * 7919 % 1000) + (i % 9 ? " " : "\r\n");
    std::string noise(3000, '\0');
    // A linear congruential generator in unsigned 32 bits, where overflow wraps by definition. The
    // top byte is taken because the low bits of such a generator repeat after short periods.
    std::uint32_t state = 12345;
    for (auto& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
    // jlha stores the names in lower case.
    return {{"words.txt", words}, {"noise.bin", noise}, {"empty.dat", ""}, {"sub/in.txt", "in"}};
}

// Makes C:\T.LZH with jlha from the sources; options are jlha's: o5/o6/o7 the method, z
// stored, 0/1/2 the header level.
bool make_jlha_archive(const temporary_folder& c, const std::string& options) {
    // The map hands the names over sorted: empty.dat, noise.bin, sub/in.txt, words.txt. The
    // changed-byte test counts on words.txt being last in the archive.
    const auto sources = jlha_sources();
    std::vector<std::string> arguments{"a" + options, "T.LZH"};
    for (const auto& [name, contents] : sources) {
        std::filesystem::create_directories((c / name).parent_path());
        write_file(c / name, contents);
        arguments.push_back(name);
    }
    return run_program("jlha", arguments, c.path()).exit_code == 0 &&
           std::filesystem::exists(c / "T.LZH");
}

TEST(lzh_tool, archives_of_jlha_in_every_method_and_header_level) {
    if (!have_program("jlha")) GTEST_SKIP() << "jlha (Debian's jlha-utils) not installed";
    for (const std::string options : {"", "o6", "o7", "z", "0", "1", "2", "o7 2"}) {
        SCOPED_TRACE("jlha a" + options);
        temporary_folder c;
        // The blank is there for the trace only: "o7 2" reaches jlha as the single argument
        // "ao72".
        std::string packed = options;
        std::erase(packed, ' ');
        ASSERT_TRUE(make_jlha_archive(c, packed));
        const auto result = run_tool("5", {"x", "T.LZH", "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 0) << result.output;
        for (const auto& [name, contents] : jlha_sources())
            EXPECT_EQ(file_digest(read_file(c / "OUT" / name)), file_digest(contents)) << name;
    }
}

// Every member's bytes are checked against its CRC-16, whichever decoder produced them.
TEST(lzh_tool, a_changed_byte_of_a_stored_or_packed_member_is_a_crc_error) {
    if (!have_program("jlha")) GTEST_SKIP() << "jlha (Debian's jlha-utils) not installed";
    temporary_folder c;
    ASSERT_TRUE(make_jlha_archive(c, ""));
    const std::string archive = read_file(c / "T.LZH");
    const std::string noise = jlha_sources()["noise.bin"];
    // Stored data appears in the archive unchanged, so its first 64 bytes locate it without
    // parsing headers. Had jlha compressed the noise, the search would fail and the test would
    // stop here.
    const auto stored_at = archive.find(noise.substr(0, 64));  // jlha stores noise (lh0)
    ASSERT_NE(stored_at, std::string::npos);
    struct change {
        std::string member;
        std::size_t at;
    };
    // One change falls 1000 bytes into the 3000 stored ones, the other 500 bytes before the
    // archive's end, in the packed data of the last member.
    for (const auto& [member, at] :
         {change{"noise.bin", stored_at + 1000}, change{"words.txt", archive.size() - 500}}) {
        SCOPED_TRACE(member);
        // Each round damages a new copy, so only the member named in that round is bad.
        std::string damaged = archive;
        damaged[at] ^= 0x01;
        write_file(c / "BAD.LZH", damaged);
        // The first round extracts words.txt intact; left in place, it would fail the second
        // round's check that the damaged member is absent.
        std::filesystem::remove_all(c / "BAD");
        const auto result = run_tool("5", {"x", "BAD.LZH", "BAD"}, c.path());
        EXPECT_EQ(result.exit_code, 1) << result.output;
        EXPECT_NE(result.output.find(member + " - "), std::string::npos) << result.output;
        EXPECT_FALSE(std::filesystem::exists(c / "BAD" / member));
        EXPECT_EQ(read_file(c / "BAD/sub/in.txt"), "in") << "the other members still come out";
    }
}

// Writes archives through the library of Debian's jlha-utils, whose command writes only -lh0-
// and -lh5- to -lh7-: "java MakeLzh.java ARCHIVE METHOD FILE..." (Java's launcher of one source
// file), each file packed with METHOD unless it would grow.
constexpr const char* lzh_library = "/usr/share/java/jlha.jar";
constexpr const char* make_lzh_java = R"(
import java.io.*;
import jp.gr.java_conf.dangan.util.lha.*;
public class MakeLzh {
    public static void main(String[] args) throws Exception {
        LhaOutputStream out = new LhaOutputStream(new FileOutputStream(args[0]));
        for (int i = 2; i < args.length; ++i) {
            LhaHeader header = new LhaHeader(args[i]);
            header.setCompressMethod(args[1]);
            out.putNextEntry(header);
            InputStream in = new FileInputStream(args[i]);
            in.transferTo(out);
            in.close();
            out.closeEntry();
        }
        out.close();
    }
}
)";

// Text of many repeats (more than 0x8000 symbols and positions: both adaptive codes of -lh2-
// are rebuilt, and -lh3- sends many blocks), text mixed with noise, a long run, a small file.
std::map<std::string, std::string> early_method_sources() {
    std::string words, mixed;
    std::uint32_t state = 2027;
    auto next = [&] { return (state = state * 1103515245 + 12345) >> 16; };
    static const char* const vocabulary[] = {"window", "tree", "leaf", "weight", "block", "lzh"};
    while (words.size() < 400000)
        words += std::string(vocabulary[next() % 6]) + std::to_string(next() % 100) + " ";
    while (mixed.size() < 60000) {
        mixed += (next() % 4 == 0) ? words.substr(next() % 1000, 40) : std::string(1, char(next()));
    }
    return {{"words.txt", words},
            {"mixed.bin", mixed},
            {"runs.txt", std::string(5000, 'r')},
            {"in.txt", "in"}};
}

TEST(lzh_tool, lh2_and_lh3_members_of_jlha_come_back_as_their_sources) {
    if (!have_program("java") || !std::filesystem::exists(lzh_library) || !have_program("jlha"))
        GTEST_SKIP() << "Java or Debian's jlha-utils not installed";
    for (const std::string method : {"-lh2-", "-lh3-"}) {
        SCOPED_TRACE(method);
        temporary_folder c;
        write_file(c / "MakeLzh.java", make_lzh_java);
        std::vector<std::string> arguments{"-cp", lzh_library, "MakeLzh.java", "T.LZH", method};
        for (const auto& [name, contents] : early_method_sources()) {
            write_file(c / name, contents);
            arguments.push_back(name);
        }
        const auto made = run_program("java", arguments, c.path());
        ASSERT_EQ(made.exit_code, 0) << made.output;
        const std::string archive = read_file(c / "T.LZH");
        std::size_t packed = 0;
        for (auto at = archive.find(method); at != std::string::npos;
             at = archive.find(method, at + 1))
            ++packed;
        EXPECT_EQ(packed, 3u) << "every member but the two bytes of in.txt packed with " << method;

        const auto result = run_tool("5", {"x", "T.LZH", "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 0) << result.output;
        for (const auto& [name, contents] : early_method_sources())
            EXPECT_EQ(file_digest(read_file(c / "OUT" / name)), file_digest(contents)) << name;
        std::filesystem::create_directories(c / "peer");
        const auto peer = run_program("jlha", {"x", "../T.LZH"}, c / "peer");
        ASSERT_EQ(peer.exit_code, 0) << peer.output;
        EXPECT_EQ(read_tree(c / "OUT"), read_tree(c / "peer"));

        // A changed byte inside words.txt's data (the last member) is caught; the other members
        // still come out.
        std::string damaged = archive;
        damaged[archive.rfind(method) + 5000] ^= 0x10;
        write_file(c / "BAD.LZH", damaged);
        const auto bad = run_tool("5", {"x", "BAD.LZH", "BAD"}, c.path());
        EXPECT_EQ(bad.exit_code, 1) << bad.output;
        EXPECT_NE(bad.output.find("Error: words.txt - "), std::string::npos) << bad.output;
        EXPECT_FALSE(std::filesystem::exists(c / "BAD/words.txt"));
        EXPECT_EQ(read_file(c / "BAD/in.txt"), "in");
    }
}

// Bits, first bit the highest, packed into bytes.
class msb_bits {
  public:
    msb_bits& put(unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            if (count_ % 8 == 0) bytes_ += '\0';
            if ((value >> i) & 1) bytes_.back() |= static_cast<char>(0x80 >> (count_ % 8));
            ++count_;
        }
        return *this;
    }
    std::string bytes() const { return bytes_; }

  private:
    std::string bytes_;
    int count_ = 0;
};

// An LZH archive of one member in a level-0 header (size, checksum, method, sizes, DOS time,
// attribute, level, name, CRC-16), then the end byte.
std::string one_member_lzh(const std::string& method, const std::string& data,
                           const std::string& original, const std::string& name) {
    auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
        return out;
    };
    const std::uint16_t crc = archive::decoding::crc16_update(
        0, {reinterpret_cast<const std::uint8_t*>(original.data()), original.size()});
    std::string header = method + le(static_cast<std::uint32_t>(data.size()), 4) +
                         le(static_cast<std::uint32_t>(original.size()), 4) + le(0x5A215000, 4) +
                         std::string("\x20\x00", 2) + static_cast<char>(name.size()) + name +
                         le(crc, 2);
    unsigned sum = 0;
    for (char c : header) sum += static_cast<std::uint8_t>(c);
    return static_cast<char>(header.size()) + std::string(1, static_cast<char>(sum)) + header +
           data + std::string(1, '\0');
}

// LHA's window starts full of blanks, and a match may reach back into them: members made by
// hand of two tokens, each a match of 3 at distance 1 (codes of one symbol take no bits), read
// as six blanks, as lhasa reads those it knows. -lh3-: a block of two symbols, the literal
// lengths 1, 1, 1 (one symbol: 256), the position lengths sent, 1, 1, 1 (one symbol: 0), then
// each token's six low bits. -lh5- and -lh7-: a block of two tokens, a code-length code of one
// symbol, a literal code of one symbol (256) and a position code of one symbol (0).
TEST(lzh_tool, a_match_before_the_first_byte_reads_blanks) {
    msb_bits lh3;
    lh3.put(2, 16).put(0b10000, 5).put(0b10000, 5).put(0b10000, 5).put(256, 9);
    lh3.put(1, 1).put(1, 4).put(1, 4).put(1, 4).put(0, 7).put(0, 6).put(0, 6);
    msb_bits lh5, lh7;
    lh5.put(2, 16).put(0, 5).put(0, 5).put(0, 9).put(256, 9).put(0, 4).put(0, 4);
    lh7.put(2, 16).put(0, 5).put(0, 5).put(0, 9).put(256, 9).put(0, 5).put(0, 5);
    const std::string blanks(6, ' ');
    for (const auto& [method, data] :
         {std::pair{"-lh3-", lh3.bytes()}, {"-lh5-", lh5.bytes()}, {"-lh7-", lh7.bytes()}}) {
        SCOPED_TRACE(method);
        temporary_folder c;
        write_file(c / "B.LZH", one_member_lzh(method, data, blanks, "B.TXT"));
        const auto result = run_tool("5", {"x", "B.LZH", "OUT"}, c.path());
        EXPECT_EQ(result.exit_code, 0) << result.output;
        // An all-capital DOS name comes out in lower case, as lhasa writes it.
        EXPECT_EQ(read_file(c / "OUT/b.txt"), blanks);
        if (std::string(method) != "-lh3-" && have_program("lhasa")) {
            const auto peer =
                run_program("lhasa", {"xqw=" + (c / "peer").string(), "B.LZH"}, c.path());
            EXPECT_EQ(peer.exit_code, 0) << peer.output;
            EXPECT_EQ(read_file(c / "peer/b.txt"), blanks) << "lhasa";
        }
    }
}

// The walk over the headers ends at the end-of-archive byte or at the file's end; any other end
// (a header cut short or damaged, bytes before the first header or after the end byte) may hide
// members and fails the run, the members before it still extracted.
TEST(lzh_tool, a_walk_that_ends_anywhere_but_the_end_fails_the_run) {
    if (!have_program("jlha")) GTEST_SKIP() << "jlha (Debian's jlha-utils) not installed";
    for (const std::string level : {"0", "1", "2"}) {
        SCOPED_TRACE("header level " + level);
        temporary_folder c;
        ASSERT_TRUE(make_jlha_archive(c, level));
        const std::string archive = read_file(c / "T.LZH");
        ASSERT_EQ(archive.back(), '\0') << "jlha ends the archive with its end byte";
        // The first member is empty.dat, then in.txt; the method name stands at 2 in a header.
        const std::size_t second = archive.find("-lh", 3) - 2;
        std::string damaged_header = archive;
        damaged_header[second + 15] ^= 0x01;  // in the date, under the header's checksum
        std::string padded = archive;
        padded.resize((archive.size() / 128 + 1) * 128, '\x1A');
        struct walk_case {
            const char* what;
            std::string bytes;
            int exit_code;
            std::string message;
        };
        for (const auto& w : {
                 walk_case{"whole", archive, 0, ""},
                 walk_case{"a header cut short", archive.substr(0, second + 10), 1,
                           "the archive ends inside a member header at offset"},
                 walk_case{"a damaged header", damaged_header, 1,
                           "bad member header at offset " + std::to_string(second)},
                 walk_case{"cut at a header, no end byte", archive.substr(0, second), 0,
                           "without its end-of-archive byte"},
                 walk_case{"bytes after the end byte", archive + "more", 1,
                           "unknown bytes after the end of the archive"},
                 walk_case{"padded to 128 bytes", padded, 0, "bytes of padding"},
                 walk_case{"bytes before the first header", "junk" + archive, 1,
                           "4 bytes before the first member header"},
             }) {
            SCOPED_TRACE(w.what);
            write_file(c / "W.LZH", w.bytes);
            std::filesystem::remove_all(c / "W");
            const auto result = run_tool("5", {"x", "W.LZH", "W"}, c.path());
            EXPECT_EQ(result.exit_code, w.exit_code) << result.output;
            EXPECT_NE(result.output.find(w.message), std::string::npos) << result.output;
            EXPECT_EQ(read_file(c / "W/empty.dat"), "") << "the member before still comes out";
        }
    }
}

// Having no members to extract must not pass for success: a file of zero bytes gives exit code 1
// and a message with the reason.
TEST(lzh_tool, an_empty_file_is_not_an_archive) {
    temporary_folder c;
    write_file(c / "EMPTY.LZH", "");
    const auto result = run_tool("5", {"x", "EMPTY.LZH", "OUT"}, c.path());
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("not an LZH archive"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace archive::test_helpers
