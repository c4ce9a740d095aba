// Reading an UltraCompressor II archive: its header, the central directory at its end (decoded
// and checked first), then every folder and file the directory lists, in its order. A file whose
// directory lists several versions (UC2's incremental mode, newest last) is written newest under
// its own name and each older one under the name UC2 gives it, "NAME;1" for the one before and
// so on. Masters are decoded when a member first needs one and kept for the members after.
#include "archive/uc2/uc2_reader.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "archive/uc2/uc2_decoder.h"
#include "archive/uc2/uc2_directory.h"
#include "archive/uc2/uc2_protection.h"

namespace archive::uc2 {
namespace {

using archive::extraction_report;
using archive::extraction_request;
using archive::member_header;
using archive::member_output;
using archive::decoding::archive_input;

// The central directory is decoded into memory; one larger than this is taken for damage.
constexpr std::uint64_t largest_directory = std::uint64_t{16} << 20;
// Decoded masters kept at once; past this the cache starts over.
constexpr std::size_t largest_master_cache = std::size_t{16} << 20;
// How many masters deep a master's own master may go.
constexpr int deepest_master_chain = 16;

std::string method_name(std::uint16_t method) {
    return "method " + std::to_string(method);
}

std::vector<std::uint8_t> delta_coded(std::span<const std::uint8_t> bytes, int delta) {
    std::vector<std::uint8_t> coded(bytes.begin(), bytes.end());
    std::uint8_t last[16] = {};
    int at = 0;
    for (auto& byte : coded) {
        const std::uint8_t value = byte;
        byte = static_cast<std::uint8_t>(value - last[at]);
        last[at] = value;
        if (++at == delta) at = 0;
    }
    return coded;
}

class archive_walk {
  public:
    archive_walk(const archive_input& input, const extraction_request& request,
                 member_output& output, extraction_report& report)
        : input_(input), request_(request), output_(output), report_(report) {}

    void run() {
        std::uint8_t head[header_size] = {};
        const auto got = input_.read_at(0, head);
        const auto header = parse_archive_header(std::span(head, got.value_or(0)));
        if (!header.ok()) return report_.archive_failed(header.message());
        output_.describe_format(version(header->needed));
        if (header->needed > 203)
            return report_.archive_failed("it needs UC2 version " + version(header->needed) +
                                          " to extract, which is not read here");
        private_profile_ = header->needed == 203;
        if (header->directory_volume != 1)
            return report_.archive_failed(
                "its central directory is in another volume: UC2 volume sets are not read");
        if (header->busy)
            report_.note(
                "the archive was being updated when it was last written (UC2's busy "
                "mark): it may be incomplete");

        std::uint8_t record[10] = {};
        const auto read = input_.read_at(header->directory_offset, record);
        if (!read || *read != sizeof record)
            return report_.archive_damaged("it is cut short: its central directory is missing");
        // UC2 leaves the directory's compressed length 0: it runs to the archive's end.
        std::uint64_t length = static_cast<std::uint32_t>(
            record[0] | record[1] << 8 | record[2] << 16 | std::uint32_t{record[3]} << 24);
        const std::uint64_t end = std::uint64_t{header->component_length} + 13;
        if (length == 0 && end > header->directory_offset + std::uint64_t{10})
            length = end - header->directory_offset - 10;
        const std::uint16_t method = static_cast<std::uint16_t>(record[4] | record[5] << 8);
        const auto delta = delta_of_method(method);
        if (!delta)
            return report_.archive_damaged("its central directory is damaged: unknown method " +
                                           std::to_string(method));
        const auto decoded = decode_to_memory(input_, header->directory_offset + std::uint64_t{10},
                                              length, {}, *delta, largest_directory, false);
        if (!decoded.result.ok())
            return report_.archive_damaged("its central directory is damaged: " +
                                           decoded.result.message());
        if (decoded.check != header->directory_check)
            return report_.archive_damaged("its central directory is damaged: its check fails");
        auto parsed = parse_directory(decoded.bytes);
        if (!parsed.ok()) return report_.archive_damaged(parsed.message());
        listing_ = std::move(parsed).value();
        if (!listing_.label.empty()) report_.note("Volume label: " + listing_.label);
        for (const master_entry& master : listing_.masters) masters_.emplace(master.index, master);

        count_versions();
        for (const directory_entry& entry : listing_.entries) {
            if (entry.folder) {
                add_folder(entry);
            } else {
                extract_file(entry);
            }
        }
    }

  private:
    static std::string version(std::uint16_t number) {
        const std::string minor = std::to_string(number % 100);
        return std::to_string(number / 100) + "." + (minor.size() < 2 ? "0" : "") + minor;
    }

    static std::string name_of(const directory_entry& entry) {
        return entry.long_name.empty() ? entry.short_name : entry.long_name;
    }

    static std::string version_key(const directory_entry& entry) {
        return std::to_string(entry.parent) + '\\' + entry.short_name;
    }

    void count_versions() {
        for (const directory_entry& entry : listing_.entries)
            if (!entry.folder) ++versions_[version_key(entry)];
    }

    // The folder path of parent ("" for the root), or nothing when the directory never named it.
    std::optional<std::string> folder_path(std::uint32_t parent) const {
        if (parent == 0) return std::string();
        const auto found = folders_.find(parent);
        if (found == folders_.end()) return std::nullopt;
        return found->second;
    }

    member_header header_of(const directory_entry& entry, const std::string& name) const {
        member_header header;
        header.name = name;
        header.folder = entry.folder;
        header.dos_date_time = entry.dos_date_time;
        header.attributes = entry.attributes;
        header.comment = entry.comment;
        if (!entry.folder) {
            header.size = entry.size;
            header.packed_size = entry.data.length;
            header.crc = entry.check;
        }
        return header;
    }

    void add_folder(const directory_entry& entry) {
        const auto parent = folder_path(entry.parent);
        const std::string name =
            (parent && !parent->empty() ? *parent + "\\" : std::string()) + name_of(entry);
        if (!parent) {
            report_.member_damaged(name, "damaged: its folder is not in the central directory");
            return;
        }
        if (entry.index == 0 || folders_.contains(entry.index)) {
            report_.member_damaged(name, "damaged: its folder number is used twice");
            return;
        }
        folders_[entry.index] = name;
        if (!request_.keep_folders) return;
        output_.describe_member(header_of(entry, name));
        output_.make_directory(name);
    }

    void extract_file(const directory_entry& entry) {
        const auto parent = folder_path(entry.parent);
        std::string name = name_of(entry);
        const std::string key = version_key(entry);
        const int older = --versions_[key];
        if (older > 0) name += ";" + std::to_string(older);
        if (request_.keep_folders && parent && !parent->empty()) name = *parent + "\\" + name;
        const std::string method = method_name(entry.data.method);
        member_header header = header_of(entry, name);
        header.method = method;
        output_.describe_member(header);
        if (!parent) {
            report_.member_damaged(name, "damaged: its folder is not in the central directory");
            return;
        }
        const auto delta = delta_of_method(entry.data.method);
        if (!delta) {
            if (entry.data.method == 80)
                report_.member_failed(name, "method not supported: UC2's turbo method (80)");
            else
                report_.member_damaged(
                    name, "damaged: unknown method " + std::to_string(entry.data.method));
            return;
        }
        if (entry.data.volume != 1) {
            report_.member_failed(name, "is in another volume: UC2 volume sets are not read");
            return;
        }
        const auto history = history_for(entry.data.master, *delta, 0);
        if (!history.ok()) {
            report_.member_damaged(name, history.message());
            return;
        }
        if (!output_.open_member(name, entry.size)) return;
        const std::int64_t time =
            archive::unix_time_of_dos(static_cast<std::uint16_t>(entry.dos_date_time >> 16),
                                      static_cast<std::uint16_t>(entry.dos_date_time));
        if (time >= 0) output_.set_member_time(time);
        const stream_result decoded = decode_stream(input_, entry.data.offset, entry.data.length,
                                                    *history, *delta, output_, entry.size, true);
        if (decoded.result.is(archive::decoding::problem_kind::refused)) {
            output_.close_member(false);
            return;
        }
        if (!decoded.result.ok()) {
            output_.close_member(false);
            report_.member_damaged(name, "damaged: " + decoded.result.message());
            return;
        }
        if (decoded.check != entry.check) {
            output_.close_member(false);
            report_.member_damaged(name, "checksum error");
            return;
        }
        output_.close_member(true);
    }

    // The bytes the window of a stream compressed against master holds first (delta coded for a
    // delta method, as UC2 primes it).
    decoding::result<std::vector<std::uint8_t>> history_for(std::uint32_t master, int delta,
                                                            int depth) {
        if (master == super_master_id) {
            if (private_profile_)
                return decoding::unsupported(
                    "method not supported: compressed against a private compression profile "
                    "(UC2 Pro's dictionary of the user's own, kept outside the archive)");
            const auto bytes = super_master();
            return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        }
        if (master == no_master_id) return std::vector<std::uint8_t>();
        const auto bytes = master_bytes(master, depth);
        if (!bytes.ok()) return bytes.problem();
        if (delta == 0) return **bytes;
        return delta_coded(**bytes, delta);
    }

    // The decoded bytes of master id, kept for the members after it.
    decoding::result<const std::vector<std::uint8_t>*> master_bytes(std::uint32_t id, int depth) {
        if (const auto cached = decoded_masters_.find(id); cached != decoded_masters_.end())
            return &cached->second;
        const auto found = masters_.find(id);
        if (found == masters_.end())
            return decoding::damaged("damaged: its master " + std::to_string(id) +
                                     " is not in the central directory");
        if (depth >= deepest_master_chain)
            return decoding::damaged("damaged: its masters refer to each other in a loop");
        const master_entry& master = found->second;
        const auto delta = delta_of_method(master.data.method);
        if (!delta || master.data.volume != 1)
            return decoding::damaged("damaged: its master " + std::to_string(id) +
                                     " has an unknown method or is in another volume");
        const auto history = history_for(master.data.master, *delta, depth + 1);
        if (!history.ok()) return history.problem();
        auto decoded = decode_to_memory(input_, master.data.offset, master.data.length, *history,
                                        *delta, master.length, true);
        if (!decoded.result.ok())
            return decoding::damaged("damaged: its master " + std::to_string(id) +
                                     " is damaged: " + decoded.result.message());
        cached_bytes_ += decoded.bytes.size();
        if (cached_bytes_ > largest_master_cache) {
            decoded_masters_.clear();
            cached_bytes_ = decoded.bytes.size();
        }
        return &decoded_masters_.emplace(id, std::move(decoded.bytes)).first->second;
    }

    const archive_input& input_;
    const extraction_request& request_;
    member_output& output_;
    extraction_report& report_;
    directory listing_;
    std::map<std::uint32_t, master_entry> masters_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> decoded_masters_;
    std::size_t cached_bytes_ = 0;
    bool private_profile_ = false;  // version 2.03: the built-in dictionary is the user's own
    std::map<std::uint32_t, std::string> folders_;
    std::map<std::string, int> versions_;
};

}  // namespace

archive::detection detect_uc2(std::span<const std::uint8_t> head, std::uint64_t) {
    const auto header = parse_archive_header(head);
    const bool holds = header.ok() && header->directory_volume == 1 &&
                       header->directory_offset < std::uint64_t{header->component_length} + 13;
    return holds ? archive::detection::archive : archive::detection::none;
}

namespace {

// "sectors 3, 9 and 12" (numbered from 1, as UC2 numbers them), the first six of them.
std::string sector_list(const std::vector<std::uint64_t>& sectors) {
    std::string text = sectors.size() == 1 ? "sector " : "sectors ";
    const std::size_t shown = std::min<std::size_t>(sectors.size(), 6);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += i + 1 == shown && shown == sectors.size() ? " and " : ", ";
        text += std::to_string(sectors[i] + 1);
    }
    if (shown < sectors.size()) text += " and " + std::to_string(sectors.size() - shown) + " more";
    return text;
}

}  // namespace

void extract_uc2_from(const archive_input& input, const extraction_request& request,
                      member_output& output, extraction_report& report) {
    std::uint8_t head[header_size] = {};
    const auto got = input.read_at(0, head);
    const auto header = parse_archive_header(std::span(head, got.value_or(0)));
    if (!header.ok() || !header->damage_protected)
        return archive_walk(input, request, output, report).run();

    const auto checked = check_protection(input, std::uint64_t{header->component_length} + 13);
    if (!checked.ok()) {
        report.note("the archive is damage protected, but " + checked.message() +
                    ": they are not used");
        return archive_walk(input, request, output, report).run();
    }
    const protection_check& protection = *checked;
    std::vector<std::uint64_t> rebuilt;
    for (const auto& [sector, bytes] : protection.rebuilt) rebuilt.push_back(sector);
    if (!rebuilt.empty())
        report.note("damage protection: " + sector_list(rebuilt) +
                    " damaged, rebuilt from the archive's recovery records");
    if (!protection.lost.empty())
        report.note("damage protection: " + sector_list(protection.lost) +
                    " damaged beyond what the recovery records rebuild");
    const repaired_input repaired(input, protection.rebuilt);
    archive_walk(repaired, request, output, report).run();
}

void extract_uc2(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    const auto input = archive::decoding::open_archive(request.source, report);
    if (!input) return;
    extract_uc2_from(*input, request, output, report);
}

}  // namespace archive::uc2
