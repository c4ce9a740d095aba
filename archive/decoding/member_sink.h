// Where a reader's members and findings go: the member_output that alone writes a member (with
// what its header stores), and the extraction_report that prints problems and notes and decides
// the exit code. The decoders write into the first and report into the second; the readers'
// contract (archive/extraction.h) hands both to every reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace archive::decoding {

// A member whose size its header does not give.
inline constexpr std::uint64_t unknown_size = UINT64_MAX;

// How the names a reader passes are written: DOS archives hold code page 437 bytes (the
// default), the bytes as stored, which a host tool may read in another code page; a reader
// whose library already hands out UTF-8, or whose member's header says it is UTF-8, says so
// before the member (a reader whose archive mixes the two says it before each member that
// changes it).
enum class name_encoding { cp437, utf8 };

// What a member's header stores of it, as stored, for the output (and through it the report
// and a listing) to take before the member is made, opened or reported. A field the format does
// not store stays empty.
struct member_header {
    std::string_view name;  // the header's name bytes, a backslash or '/' between folders
    name_encoding encoding = name_encoding::cp437;
    // The name's bytes as the header stores them when `name` is another form of it (the UTF-8
    // name of a ZIP's Unicode path field, the 8.3 path beside a FAT long name, RAR's Unicode
    // name); empty when `name` is those bytes. Not known when the reader's library hands the
    // names out converted (libarchive).
    std::string_view stored_name;
    bool stored_name_known = true;
    bool folder = false;
    std::uint64_t size = unknown_size;         // declared: the bytes it unpacks to
    std::uint64_t packed_size = unknown_size;  // its data's bytes in the archive
    std::string_view method;                   // as the format names it: "Deflated", "-lh5-"
    std::optional<std::uint32_t> crc;  // of the unpacked bytes: CRC-32, or CRC-16 (LZH, ARC, PAK)
    // DOS date (high half) and time (low half) as stored; not for a format that stores none or
    // another kind of time (Unix seconds).
    std::optional<std::uint32_t> dos_date_time;
    std::optional<std::uint8_t> attributes;  // DOS attributes: 01 read-only ... 20 archive
    std::string_view comment;                // the member's own, as stored
};

// Where the members go. Names are the archive's own bytes (code page 437, '\' or '/' between
// folders); the output converts them and refuses any that would leave the target.
//
// The output reports on its own every member it puts in place ("Extracting: NAME") and every
// refusal or write failure (an unsafe name, a member larger than declared, a full disk); the
// reader reports only what it finds in the archive (CRC mismatch, damaged data, unsupported
// method) and then closes the member as not good.
class member_output {
  public:
    virtual ~member_output() = default;
    virtual void set_name_encoding(name_encoding) {}
    // The archive's comment as stored (code page 437), before its first member.
    virtual void describe_archive(std::string_view /*comment*/) {}
    // The version of its format the archive's headers state ("2.0": the most a ZIP's members
    // need; "2.9", "5": RAR's; "level 2": LZH's headers; "FAT12, DiskDupe 5": a disk and its
    // image), when the format states one; a later call (a member needing more) replaces it.
    virtual void describe_format(std::string_view /*version*/) {}
    // The header of the member whose make_directory, open_member or failure comes next.
    virtual void describe_member(const member_header&) {}
    // The member's modification time (seconds since 1970), between open_member and
    // close_member; a member without one gets the time it is written.
    virtual void set_member_time(std::int64_t) {}
    // A folder member; refused names are reported by the output itself.
    virtual void make_directory(std::string_view archive_name) = 0;
    // Starts a file member; nothing stands under its name before it is closed good. False when
    // the name is refused (already reported): the reader then skips the member's data.
    // declared_size may be unknown_size.
    virtual bool open_member(std::string_view archive_name, std::uint64_t declared_size) = 0;
    // Appends decoded bytes. False when they would pass the declared size or the output bound;
    // the member is then abandoned and the reader stops decoding it.
    virtual bool write_member(std::span<const std::uint8_t> bytes) = 0;
    // Ends the member: put in place under its name when good, removed otherwise. Nothing
    // half-written is ever left under a member's own name. Harmless after a refused open or a
    // failed write.
    virtual void close_member(bool good) = 0;
};

// Messages in the style of a DOS unpacker, one line each, CR LF.
class extraction_report {
  public:
    virtual ~extraction_report() = default;
    // How the member names of the calls that follow are written; code page 437 until told
    // otherwise. The output tells it the encoding the reader tells the output.
    virtual void set_name_encoding(name_encoding) {}
    virtual void member_extracted(std::string_view archive_name) = 0;
    // A damaged member, a CRC mismatch, an unsupported method (name it), a garbled member...
    virtual void member_failed(std::string_view archive_name, std::string_view problem) = 0;
    // A problem with the archive as a whole: unknown format, truncated, missing volume.
    virtual void archive_failed(std::string_view problem) = 0;
    // Damage found in the archive's bytes, of the member or of the archive: cut short, a header
    // or a CRC that does not hold, a volume missing, sectors lost. A failure like any other
    // (what the tools print is the same); a record of the archive keeps it apart from what was
    // refused (an unsupported method, a link, an encrypted member).
    virtual void member_damaged(std::string_view archive_name, std::string_view problem) {
        member_failed(archive_name, problem);
    }
    virtual void archive_damaged(std::string_view problem) { archive_failed(problem); }
    // Damage that fails nothing by itself (the members it touches fail on their own): a note.
    virtual void damage_noted(std::string_view text) { note(text); }
    // Informational lines such as a volume label or "Processing volume NAME".
    virtual void note(std::string_view text) = 0;
    // A member put in place under another name than its own: written_name is its path under
    // the target as written, why what made the change. By default an extracted member and a
    // note.
    virtual void member_extracted_as(std::string_view archive_name, std::string_view written_name,
                                     std::string_view why) {
        member_extracted(archive_name);
        note(std::string(archive_name) + " written as " + std::string(written_name) + ": " +
             std::string(why));
    }
    // A member left unwritten on purpose, not for a fault of its own (a file of its name is
    // kept): why says so. By default a note.
    virtual void member_skipped(std::string_view archive_name, std::string_view why) {
        note(std::string(archive_name) + " not written: " + std::string(why));
    }
    // How much of the member being written is there so far (size may be unknown_size).
    virtual void member_progress(std::string_view /*archive_name*/, std::uint64_t /*written*/,
                                 std::uint64_t /*size*/) {}
};

}  // namespace archive::decoding
