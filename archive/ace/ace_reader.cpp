// The archive walk:
//
//   volume  := [program] main-header (file-header data | recovery-header record | other)*
//
// A volume's main header stands at its start, or behind a self-extracting program (the first
// "**ACE**" in its first MB whose header checks out). Nothing marks an archive's end: the
// headers go on to the end of the file. A member too large for one volume goes on in the next
// (continued_in), whose first file header repeats its name with continued_from; its data is
// the parts one after another, its CRC-32 in the last part's header. A header whose CRC fails
// or that is cut short ends the walk: the members before it are still read, and the archive
// fails.
#include "archive/ace/ace_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "archive/ace/ace_bit_stream.h"
#include "archive/ace/ace_comment.h"
#include "archive/ace/ace_headers.h"
#include "archive/ace/ace_unpacker.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/rar/rar_comments.h"

namespace archive::ace {

using archive::detection;
using archive::extraction_report;
using archive::member_header;
using archive::member_output;
using archive::decoding::archive_input;

namespace {

constexpr std::uint64_t program_search = std::uint64_t{1} << 20;
constexpr std::uint8_t magic[] = {'*', '*', 'A', 'C', 'E', '*', '*'};

// The first header's bytes read at `at`; empty when the input cannot be read.
std::vector<std::uint8_t> header_bytes_at(const archive_input& input, std::uint64_t at) {
    std::uint8_t start[4];
    const auto got = input.read_at(at, start);
    if (!got) return {};
    std::vector<std::uint8_t> bytes(start, start + *got);
    if (*got < 4) return bytes;
    bytes.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(header_extent(bytes), input.size() - at)));
    const auto rest = input.read_at(at + 4, std::span(bytes).subspan(4));
    if (!rest) return {};
    bytes.resize(4 + *rest);
    return bytes;
}

bool main_header_at(std::span<const std::uint8_t> file, std::uint64_t at, main_header& found) {
    if (at + 14 > file.size() || std::memcmp(file.data() + at + 7, magic, 7) != 0) return false;
    const auto parsed = parse_header(file.subspan(static_cast<std::size_t>(at)));
    if (parsed.status != header_status::ok || !parsed.main) return false;
    found = *parsed.main;
    return true;
}

// Where the main header of a self-extracting program's archive is.
std::optional<std::uint64_t> main_header_behind_program(std::span<const std::uint8_t> file) {
    if (file.size() < 2 || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
    const std::uint64_t end = std::min<std::uint64_t>(file.size(), program_search);
    main_header found;
    for (std::uint64_t at = 7; at + 7 <= end; ++at) {
        const auto* hit = static_cast<const std::uint8_t*>(
            std::memchr(file.data() + at, '*', static_cast<std::size_t>(end - at)));
        if (!hit) break;
        at = static_cast<std::uint64_t>(hit - file.data());
        if (at >= 7 && main_header_at(file, at - 7, found)) return at - 7;
    }
    return std::nullopt;
}

struct part {
    file_header header;
    std::size_t volume = 0;
    std::uint64_t data_offset = 0;
    std::uint64_t data_available = 0;  // less than packed_size when the volume is cut
};

struct member {
    std::vector<part> parts;
    bool whole = true;  // every part found
    std::string problem;
};

struct listing {
    main_header main;
    std::vector<member> members;
    std::vector<std::string> failures;  // of the archive as a whole
    int dictionary_bits = 10;
};

class volume_walk {
  public:
    volume_walk(volume_source& volumes, listing& list) : volumes_(volumes), list_(list) {}

    // Walks every volume there is; false when the first is no ACE archive.
    bool walk() {
        for (std::size_t index = 0;; ++index) {
            const archive_input* input = volumes_.open(index);
            if (!input) {
                if (index == 0) {
                    list_.failures.push_back("cannot read " + volumes_.name(0));
                    return false;
                }
                if (open_member_ && !open_member_->parts.empty() &&
                    (open_member_->parts.back().header.flags & flag::continued_in)) {
                    open_member_->whole = false;
                    open_member_->problem =
                        "is cut short: its next volume " + volumes_.name(index) + " is missing";
                    list_.failures.push_back("volume " + volumes_.name(index) + " is missing");
                    finish_member();
                }
                return true;
            }
            if (!walk_volume(*input, index)) {
                if (open_member_) {
                    open_member_->whole = false;
                    open_member_->problem =
                        "is cut short: " + volumes_.name(index) + " does not go on with it";
                    finish_member();
                }
                return index != 0;
            }
            if (!(list_.main.flags & flag::multivolume)) break;
        }
        if (open_member_) finish_member();
        return true;
    }

  private:
    bool walk_volume(const archive_input& input, std::size_t index) {
        std::uint64_t at = 0;
        main_header main;
        {
            std::vector<std::uint8_t> head(
                static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), program_search)));
            const auto got = input.read_at(0, head);
            if (!got) {
                list_.failures.push_back("cannot read " + volumes_.name(index));
                return false;
            }
            head.resize(*got);
            if (!main_header_at(head, 0, main)) {
                const auto behind = main_header_behind_program(head);
                if (!behind) {
                    list_.failures.push_back(index == 0 ? "not an ACE archive"
                                                        : volumes_.name(index) +
                                                              " is not a volume of this archive");
                    return false;
                }
                at = *behind;
                main_header_at(head, at, main);
            }
        }
        if (index == 0) {
            list_.main = main;
        } else if (!(main.flags & flag::multivolume) ||
                   main.volume != static_cast<std::uint8_t>(list_.main.volume + index)) {
            list_.failures.push_back(volumes_.name(index) + " is not the next volume of the set");
            return false;
        }
        at += header_extent(header_bytes_at(input, at));
        while (at < input.size()) {
            const auto bytes = header_bytes_at(input, at);
            const auto parsed = parse_header(bytes);
            if (parsed.status != header_status::ok) {
                list_.failures.push_back(
                    volumes_.name(index) +
                    (parsed.status == header_status::cut_short
                         ? " is cut short: it ends inside a header"
                     : parsed.status == header_status::bad_crc
                         ? " has a damaged header (its CRC fails) at offset " + std::to_string(at)
                         : " has a damaged header at offset " + std::to_string(at)));
                if (open_member_) {
                    open_member_->whole = false;
                    open_member_->problem = "is cut short: the header after it is damaged";
                    finish_member();
                }
                return true;
            }
            const std::uint64_t data = at + parsed.header_bytes;
            const std::uint64_t available =
                data >= input.size() ? 0 : std::min(parsed.data_bytes, input.size() - data);
            if (parsed.file) add_part(*parsed.file, index, data, available);
            if (available < parsed.data_bytes) {
                if (!parsed.file) list_.failures.push_back(volumes_.name(index) + " is cut short");
                return true;
            }
            at = data + parsed.data_bytes;
        }
        return true;
    }

    void add_part(const file_header& header, std::size_t volume, std::uint64_t data,
                  std::uint64_t available) {
        const bool continued = (header.flags & flag::continued_from) != 0;
        if (open_member_ && (!continued || header.name != open_member_->parts.back().header.name)) {
            open_member_->whole = false;
            open_member_->problem = "is cut short: the next volume does not go on with it";
            finish_member();
        }
        if (!open_member_) {
            open_member_ = member{};
            if (continued) {
                open_member_->whole = false;
                open_member_->problem = "begins in an earlier volume";
            }
        }
        open_member_->parts.push_back({header, volume, data, available});
        list_.dictionary_bits = std::max(list_.dictionary_bits, header.dictionary_bits());
        if (available < header.packed_size) {
            open_member_->whole = false;
            open_member_->problem = "is cut short: the archive ends inside its data";
            list_.failures.push_back(volumes_.name(volume) +
                                     " is cut short inside a member's data");
            finish_member();
            return;
        }
        if (!(header.flags & flag::continued_in)) finish_member();
    }

    void finish_member() {
        list_.members.push_back(std::move(*open_member_));
        open_member_.reset();
    }

    volume_source& volumes_;
    listing& list_;
    std::optional<member> open_member_;
};

// Takes a member's bytes without writing them: a solid archive's member that is not written
// still feeds the dictionary of the ones after it.
class unwritten_output final : public member_output {
  public:
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t) override { return true; }
    bool write_member(std::span<const std::uint8_t>) override { return true; }
    void close_member(bool) override {}
};

std::string method_name(const file_header& header) {
    static constexpr std::string_view qualities[] = {"",        " fastest", " fast",
                                                     " normal", " good",    " best"};
    std::string name = header.type == stored_type    ? "stored"
                       : header.type == lz77_type    ? "LZ77"
                       : header.type == blocked_type ? "blocked"
                                                     : "method " + std::to_string(header.type);
    if (header.type != stored_type && header.quality < 6) name += qualities[header.quality];
    return name;
}

class member_reader {
  public:
    member_reader(volume_source& volumes, const listing& list, member_output& output,
                  extraction_report& report)
        : volumes_(volumes),
          list_(list),
          output_(output),
          report_(report),
          unpacker_(list.dictionary_bits) {}

    void read_all() {
        if (!list_.main.packed_comment.empty()) {
            const auto text = unpack_comment(list_.main.packed_comment);
            if (text) {
                output_.describe_archive(*text);
                archive::rar::note_comment(report_, "Comment: ", *text);
            } else {
                report_.note("Comment: damaged, not shown");
            }
        }
        for (const member& each : list_.members) read(each);
    }

  private:
    bool solid() const { return (list_.main.flags & flag::solid) != 0; }

    void fail(const std::string& name, const std::string& problem) {
        report_.member_failed(name, problem);
        if (solid()) broken_ = true;
    }
    void damaged(const std::string& name, const std::string& problem) {
        report_.member_damaged(name, problem);
        if (solid()) broken_ = true;
    }

    void read(const member& each) {
        const file_header& first = each.parts.front().header;
        const file_header& last = each.parts.back().header;
        std::optional<std::string> comment;
        if (!first.packed_comment.empty()) comment = unpack_comment(first.packed_comment);
        std::uint64_t packed = 0;
        for (const part& p : each.parts) packed += p.header.packed_size;
        const std::string method = method_name(first);
        member_header described;
        described.name = first.name;
        described.folder = first.folder();
        described.size = first.size;
        described.packed_size = packed;
        described.method = method;
        described.crc = ~last.stored_crc;
        described.dos_date_time = first.dos_date_time;
        described.attributes = static_cast<std::uint8_t>(first.attributes);
        if (comment) described.comment = *comment;
        output_.describe_member(described);
        if (comment)
            archive::rar::note_comment(report_, first.name + ": ", *comment);
        else if (!first.packed_comment.empty())
            report_.note(first.name + ": comment damaged, not shown");

        if (!each.whole) return damaged(first.name, each.problem);
        if (first.folder()) {
            output_.make_directory(first.name);
            return;
        }
        if (first.encrypted()) return fail(first.name, "encrypted: not extracted");
        if (first.type > blocked_type) return fail(first.name, "method not supported: " + method);
        if (broken_ && solid())
            return report_.member_failed(
                first.name, "not extracted: an earlier member of the solid archive is unreadable");

        member_output* target = &output_;
        unwritten_output unwritten;
        if (!output_.open_member(first.name, first.size)) {
            if (!solid()) return;
            target = &unwritten;
        } else {
            const std::int64_t time =
                archive::unix_time_of_dos(static_cast<std::uint16_t>(first.dos_date_time >> 16),
                                          static_cast<std::uint16_t>(first.dos_date_time));
            if (time >= 0) output_.set_member_time(time);
        }
        std::vector<data_part> parts;
        for (const part& p : each.parts)
            parts.push_back({volumes_.open(p.volume), p.data_offset, p.header.packed_size});
        word_swapped_input data(std::move(parts), first.type != stored_type);
        archive::decoding::byte_source source(data, 0, data.size());
        archive::decoding::bounded_output out(*target, first.size, 0,
                                              archive::decoding::checksum::crc32);
        const auto result =
            unpacker_.unpack(first.type, first.dictionary_bits(), source, out, solid());
        bool good = result.ok();
        if (!good && !result.is(archive::decoding::problem_kind::refused)) {
            damaged(first.name, "damaged: " + result.message());
        } else if (good && ~out.checksum_value() != last.stored_crc) {
            damaged(first.name, "CRC error");
            good = false;
        }
        // Decoding stopped short: the dictionary the next members go on from is not whole.
        if (result.is(archive::decoding::problem_kind::refused) && solid()) broken_ = true;
        target->close_member(good);
    }

    volume_source& volumes_;
    const listing& list_;
    member_output& output_;
    extraction_report& report_;
    unpacker unpacker_;
    bool broken_ = false;
};

// The host's volumes: the first as named, the later ones beside it.
class host_volumes final : public volume_source {
  public:
    host_volumes(std::filesystem::path first, extraction_report& report)
        : first_(std::move(first)), report_(report) {}
    const archive_input* open(std::size_t index) override {
        while (opened_.size() <= index) {
            if (opened_.size() != index && !opened_.empty() && !opened_.back()) return nullptr;
            const auto path = path_of(opened_.size());
            if (opened_.empty()) {
                opened_.push_back(archive::decoding::open_archive(path, report_));
            } else {
                opened_.push_back(
                    path.empty() ? nullptr
                                 : archive::decoding::file_input::open(path).value_or(nullptr));
            }
            if (!opened_.back()) return nullptr;
        }
        return opened_[index].get();
    }
    std::string name(std::size_t index) const override {
        std::string file = first_.filename().string();
        for (std::size_t i = 0; i < index; ++i) file = next_volume_name(file);
        return file;
    }

  private:
    // The file of the volume's name in the first's folder, found in any case.
    std::filesystem::path path_of(std::size_t index) const {
        if (index == 0) return first_;
        const std::string wanted = name(index);
        const auto folder =
            first_.parent_path().empty() ? std::filesystem::path(".") : first_.parent_path();
        std::error_code error;
        const auto lower = [](std::string text) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        if (std::filesystem::is_regular_file(folder / wanted, error)) return folder / wanted;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (lower(entry.path().filename().string()) == lower(wanted) &&
                entry.is_regular_file(error))
                return entry.path();
        return {};
    }

    std::filesystem::path first_;
    extraction_report& report_;
    std::vector<std::unique_ptr<archive::decoding::file_input>> opened_;
};

}  // namespace

memory_volumes::memory_volumes(std::vector<std::span<const std::uint8_t>> volumes) {
    for (const auto& volume : volumes)
        volumes_.push_back(std::make_unique<archive::decoding::memory_input>(volume));
}

const archive_input* memory_volumes::open(std::size_t index) {
    return index < volumes_.size() ? volumes_[index].get() : nullptr;
}

std::string memory_volumes::name(std::size_t index) const {
    std::string file = "MEMORY.ACE";
    for (std::size_t i = 0; i < index; ++i) file = next_volume_name(file);
    return file;
}

std::string next_volume_name(const std::string& name) {
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    const bool lower = !extension.empty() && std::islower(static_cast<unsigned char>(extension[0]));
    const char letter = lower ? 'c' : 'C';
    if (extension.size() >= 3 && std::tolower(static_cast<unsigned char>(extension[0])) == 'c' &&
        std::all_of(extension.begin() + 1, extension.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        std::string number = std::to_string(std::stoul(extension.substr(1)) + 1);
        if (number.size() < 2) number.insert(0, 1, '0');
        return stem + "." + letter + number;
    }
    return stem + "." + letter + "00";
}

void extract_ace_volumes(volume_source& volumes, member_output& output, extraction_report& report) {
    listing list;
    volume_walk walk(volumes, list);
    // What the walk finds is damage (a header that does not hold, a volume missing or cut
    // short) but for a file that is no ACE archive or cannot be read.
    const auto tell = [&report](const std::string& failure) {
        if (failure == "not an ACE archive" || failure.starts_with("cannot read "))
            report.archive_failed(failure);
        else
            report.archive_damaged(failure);
    };
    if (!walk.walk()) {
        for (const auto& failure : list.failures) tell(failure);
        return;
    }
    // The version needed to extract: 10 for ACE 1.0, 20 for 2.0.
    output.describe_format(std::to_string(list.main.extract_version / 10) + "." +
                           std::to_string(list.main.extract_version % 10));
    if (list.main.volume != 0)
        report.note("volume " + std::to_string(list.main.volume) +
                    " of a set: the members begun in the volumes before it are not read");
    member_reader reader(volumes, list, output, report);
    reader.read_all();
    for (const auto& failure : list.failures) tell(failure);
}

void extract_ace(const archive::extraction_request& request, member_output& output,
                 extraction_report& report) {
    host_volumes volumes(request.source, report);
    if (!volumes.open(0)) return;
    extract_ace_volumes(volumes, output, report);
}

detection detect_ace(std::span<const std::uint8_t> head, std::uint64_t) {
    main_header found;
    if (!main_header_at(head, 0, found)) return detection::none;
    return found.volume != 0 ? detection::later_volume : detection::archive;
}

detection detect_ace_behind_program(std::span<const std::uint8_t> head, std::uint64_t) {
    return main_header_behind_program(head) ? detection::archive : detection::none;
}

}  // namespace archive::ace
