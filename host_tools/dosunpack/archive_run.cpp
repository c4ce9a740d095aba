// The readers write through a tallying output (the extractors' safe host output, or nothing at
// all when listing or testing) and report to recording reports, which together keep each
// member's outcome, its name as the archive holds it and as decoded, and what was computed
// over its bytes.
#include "host_tools/dosunpack/archive_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "archive/cp437.h"
#include "archive/decoding/crc.h"
#include "archive/dos_names.h"
#include "archive/extraction.h"
#include "archive/output/host_member_output.h"
#include "host_tools/dosunpack/format_records.h"
#include "host_tools/dosunpack/name_decoding.h"

namespace dosunpack {
namespace {

using archive::member_output;
using archive::name_encoding;

// How the names go: the encoding the reader says its names are in, the code page for names
// without one, and the name of the member (or folder) the output has in hand.
struct name_state {
    std::string code_page = "437";
    name_encoding from_reader = name_encoding::cp437;
    // What the host output is told: the reader's encoding, or UTF-8 when the names are decoded
    // here from another page than 437.
    name_encoding to_output = name_encoding::cp437;
    std::string current_raw;
    bool current_utf8 = false;
    // The header the reader told of last, under the member's name as the reader gives it, with
    // the name's bytes as stored (when it says).
    struct told_header {
        std::string name;
        stored_header header;
        std::string stored_name;
        bool stored_name_known = true;
    };
    std::optional<told_header> told;

    bool decoded_here() const { return code_page != "437" && from_reader == name_encoding::cp437; }
    // The name as the report keeps it: UTF-8 with '/' between folders.
    std::string shown(std::string_view name, name_encoding encoding) const {
        std::string text;
        if (encoding == name_encoding::utf8)
            text = std::string(name);
        else
            text = decoded_name(name, code_page).value_or(archive::utf8_from_cp437(name));
        std::replace(text.begin(), text.end(), '\\', '/');
        return text;
    }
};

// Keeps what a reader (raw names) or the host output (names as handed to it) reports.
class recording_report final : public archive::extraction_report {
  public:
    // from_output: the host output's reports, whose names are those it was handed.
    recording_report(archive_result& result, name_state& names, bool from_output)
        : result_(result), names_(names), from_output_(from_output) {}
    void member_extracted(std::string_view name) override { add(name, true, {}); }
    void member_failed(std::string_view name, std::string_view problem) override {
        add(name, false, archive::utf8_from_cp437(problem));
    }
    void member_extracted_as(std::string_view name, std::string_view written_name,
                             std::string_view why) override {
        ++result_.renamed;
        const std::string reason = archive::utf8_from_cp437(why);
        member_result& member =
            add(name, true, "written as " + std::string(written_name) + ": " + reason);
        member.written_path = std::string(written_name);
        member.why = reason;
    }
    void member_skipped(std::string_view name, std::string_view why) override {
        add(name, false, "not written: " + archive::utf8_from_cp437(why)).skipped = true;
    }
    void archive_failed(std::string_view problem) override {
        result_.problems.push_back(std::string(problem));
    }
    void note(std::string_view text) override {
        result_.notes.push_back(archive::utf8_from_cp437(text));
    }
    void member_damaged(std::string_view name, std::string_view problem) override {
        const member_result& member = add(name, false, archive::utf8_from_cp437(problem));
        result_.damage.push_back(member.name + ": " + member.message);
    }
    void archive_damaged(std::string_view problem) override {
        result_.damage.push_back(archive::utf8_from_cp437(problem));
        archive_failed(problem);
    }
    void damage_noted(std::string_view text) override {
        result_.damage.push_back(archive::utf8_from_cp437(text));
        note(text);
    }

  private:
    member_result& add(std::string_view name, bool written, std::string message) {
        member_result member;
        member.written = written;
        member.message = std::move(message);
        if (from_output_) {
            member.name = names_.shown(name, names_.to_output);
            member.raw = names_.current_raw;
            member.raw_known = !names_.current_utf8;
        } else {
            member.name = names_.shown(name, names_.from_reader);
            member.raw = std::string(name);
            member.raw_known = names_.from_reader == name_encoding::cp437;
        }
        // The header told of it (once: a member reported twice keeps it on its first report),
        // which says what the stored bytes are.
        if (names_.told && names_.told->name == member.raw) {
            member.header = std::move(names_.told->header);
            if (!names_.told->stored_name.empty()) member.raw = names_.told->stored_name;
            member.raw_known = names_.told->stored_name_known;
            names_.told.reset();
        }
        if (!result_.keep_every_member && !result_.members.empty() &&
            result_.members.back().written)
            result_.members.pop_back();
        result_.any_written = result_.any_written || member.written;
        ++result_.member_count;
        result_.members.push_back(std::move(member));
        return result_.members.back();
    }

    archive_result& result_;
    name_state& names_;
    bool from_output_;
};

// Takes the write permission away from a file written under the target (its path under it,
// '/' between folders), each folder on the way opened without following a link.
void make_read_only(const std::filesystem::path& target, const std::string& path) {
    int folder = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string_view rest = path;
    while (folder >= 0) {
        const std::size_t slash = rest.find('/');
        const std::string part(rest.substr(0, slash));
        if (slash == std::string_view::npos) {
            const int file = ::openat(folder, part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            struct stat status {};
            if (file >= 0 && ::fstat(file, &status) == 0 && S_ISREG(status.st_mode))
                ::fchmod(file, status.st_mode & 07555);
            if (file >= 0) ::close(file);
            break;
        }
        const int next =
            ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        folder = next;
        rest.remove_prefix(slash + 1);
    }
    if (folder >= 0) ::close(folder);
}

// Counts what is written against the run's budget and hands it on (or, when reading only,
// drops it and says of each good member that it is there); decodes the names of another code
// page than 437 for the host output, and computes the checksum and hash of each member.
class tallying_output final : public member_output {
  public:
    tallying_output(std::unique_ptr<archive::output::host_member_output> written_to,
                    archive::extraction_report& report, archive_result& result, size_budget& budget,
                    name_state& names, const archive_options& options, std::filesystem::path target)
        : inner_(std::move(written_to)),
          report_(report),
          result_(result),
          budget_(budget),
          names_(names),
          checksum_(options.checksums ? checksum_of(result.format.format->name)
                                      : member_checksum::none),
          read_only_attribute_(options.attributes),
          target_(std::move(target)) {
        if (options.hash != hash_kind::none) hash_ = std::make_unique<running_hash>(options.hash);
    }
    ~tallying_output() override { give_back_open_member(); }
    tallying_output(const tallying_output&) = delete;
    tallying_output& operator=(const tallying_output&) = delete;

    void set_name_encoding(name_encoding encoding) override {
        names_.from_reader = encoding;
        const name_encoding onward = names_.decoded_here() ? name_encoding::utf8 : encoding;
        if (onward != names_.to_output) {
            names_.to_output = onward;
            if (inner_) inner_->set_name_encoding(onward);
        }
    }
    void describe_format(std::string_view version) override {
        result_.format_version = std::string(version);
    }
    void describe_archive(std::string_view comment) override {
        result_.comment = archive::utf8_from_cp437(comment);
        if (inner_) inner_->describe_archive(comment);
    }
    void describe_member(const archive::member_header& header) override {
        names_.told = name_state::told_header{
            std::string(header.name),
            stored_header{header.size, header.packed_size, std::string(header.method), header.crc,
                          header.dos_date_time, header.attributes,
                          archive::utf8_from_cp437(header.comment)},
            std::string(header.stored_name), header.stored_name_known};
        if (inner_) inner_->describe_member(header);
    }
    void set_member_time(std::int64_t seconds) override {
        if (inner_) inner_->set_member_time(seconds);
    }
    void make_directory(std::string_view name) override {
        if (!inner_) return;
        hold_name(name);
        inner_->make_directory(onward_name(name));
    }
    bool open_member(std::string_view name, std::uint64_t declared_size) override {
        give_back_open_member();
        name_ = std::string(name);
        open_ = false;
        results_before_ = result_.member_count;
        hold_name(name);
        if (budget_.reached) {
            report_.member_failed(name, stopped_message());
            return false;
        }
        if (inner_ && !inner_->open_member(onward_name(name), declared_size)) return false;
        open_ = true;
        crc_ = 0;
        if (hash_) hash_->finish();
        return true;
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        if (!open_) return false;
        const std::uint64_t before = budget_.used.fetch_add(bytes.size());
        if (before + bytes.size() > budget_.limit) {
            budget_.used.fetch_sub(bytes.size());
            budget_.reached = true;
            report_.member_failed(name_, stopped_message());
            open_ = false;
            stopped_ = true;
            return false;
        }
        if (inner_ && !inner_->write_member(bytes)) {
            budget_.used.fetch_sub(bytes.size());
            return false;
        }
        member_bytes_ += bytes.size();
        if (checksum_ == member_checksum::crc32)
            crc_ = archive::decoding::crc32_update(crc_, bytes);
        else if (checksum_ == member_checksum::crc16)
            crc_ = archive::decoding::crc16_update(static_cast<std::uint16_t>(crc_), bytes);
        else if (checksum_ == member_checksum::crc16_ccitt)
            crc_ = archive::decoding::crc16_ccitt_update(static_cast<std::uint16_t>(crc_), bytes);
        else if (checksum_ == member_checksum::rar13)
            crc_ =
                archive::decoding::rar13_checksum_update(static_cast<std::uint16_t>(crc_), bytes);
        if (hash_) hash_->add(bytes);
        return true;
    }
    void close_member(bool good) override {
        const bool was_open = open_;
        if (inner_) {
            inner_->close_member(good && !stopped_);
            // Only what stays on the disk is counted: a member that failed (or was skipped)
            // gives its bytes back to the budget.
            if (!written_since_open())
                budget_.used.fetch_sub(member_bytes_);
            else
                result_.bytes += member_bytes_;
        } else {
            if (good && open_ && !stopped_) report_.member_extracted(name_);
            result_.bytes += member_bytes_;
        }
        if (was_open && written_since_open()) {
            member_result& member = result_.members.back();
            member.bytes = member_bytes_;
            if (checksum_ != member_checksum::none) member.checksum = crc_;
            if (hash_) member.hash = hash_->finish();
            if (read_only_attribute_ && inner_ && member.header.attributes &&
                (*member.header.attributes & 0x01))
                make_read_only(target_,
                               member.written_path.empty() ? member.name : member.written_path);
        }
        member_bytes_ = 0;
        open_ = false;
        stopped_ = false;
    }

  private:
    void hold_name(std::string_view name) {
        names_.current_raw = std::string(name);
        names_.current_utf8 = names_.from_reader == name_encoding::utf8;
    }
    // The name handed to the host output: the reader's, or decoded here into UTF-8.
    std::string onward_name(std::string_view name) const {
        if (!names_.decoded_here()) return std::string(name);
        return decoded_name(name, names_.code_page).value_or(archive::utf8_from_cp437(name));
    }
    // A member left open is not put in place: its bytes go back to the budget.
    void give_back_open_member() {
        if (inner_) budget_.used.fetch_sub(member_bytes_);
        member_bytes_ = 0;
    }
    // Whether the member opened last was reported written (and not failed after that).
    bool written_since_open() const {
        return result_.member_count > results_before_ && result_.members.back().written;
    }
    std::string stopped_message() const {
        return "not written: the run's size limit of " + std::to_string(budget_.limit) +
               " bytes is reached";
    }

    std::unique_ptr<archive::output::host_member_output> inner_;
    archive::extraction_report& report_;
    archive_result& result_;
    size_budget& budget_;
    name_state& names_;
    member_checksum checksum_;
    bool read_only_attribute_;
    std::filesystem::path target_;
    std::unique_ptr<running_hash> hash_;
    std::string name_;
    bool open_ = false;
    bool stopped_ = false;
    std::uint32_t crc_ = 0;
    std::uint64_t member_bytes_ = 0;  // of the open member, counted against the budget
    std::size_t results_before_ = 0;  // the members reported before it was opened
};

// Takes the names alone: every member refused, so that the reader skips its data.
class name_gathering final : public member_output {
  public:
    void set_name_encoding(name_encoding encoding) override { encoding_ = encoding; }
    void make_directory(std::string_view name) override { keep(name); }
    bool open_member(std::string_view name, std::uint64_t) override {
        keep(name);
        return false;
    }
    bool write_member(std::span<const std::uint8_t>) override { return false; }
    void close_member(bool) override {}
    std::vector<std::string> names;

  private:
    void keep(std::string_view name) {
        if (encoding_ == name_encoding::cp437) names.emplace_back(name);
    }
    name_encoding encoding_ = name_encoding::cp437;
};

class silent_report final : public archive::extraction_report {
  public:
    void member_extracted(std::string_view) override {}
    void member_failed(std::string_view, std::string_view) override {}
    void archive_failed(std::string_view) override {}
    void note(std::string_view) override {}
};

// The names the DOS machine's DIR shows for the members, '\\' between folders: from the listing
// of each folder written into (the aliases it gives the names that are no 8.3 name), or, when
// nothing was written, the name itself when every part of it is a short name.
void give_dos_names(archive_result& result, const std::filesystem::path& target, bool written) {
    std::map<std::string, std::map<std::string, std::string>> folders;  // folder -> name -> DOS
    const auto dos_name_in = [&](const std::string& folder, const std::string& name) {
        auto found = folders.find(folder);
        if (found == folders.end()) {
            std::vector<std::string> names;
            std::error_code error;
            for (std::filesystem::directory_iterator entry(target / folder, error), end;
                 !error && entry != end; entry.increment(error))
                names.push_back(entry->path().filename().string());
            std::sort(names.begin(), names.end());
            const std::vector<std::string> shown = archive::dos_names_of_folder(names);
            std::map<std::string, std::string> by_name;
            for (std::size_t at = 0; at < names.size(); ++at) by_name[names[at]] = shown[at];
            found = folders.emplace(folder, std::move(by_name)).first;
        }
        const auto dos = found->second.find(name);
        return dos == found->second.end() ? std::string() : dos->second;
    };
    for (member_result& member : result.members) {
        if (!member.written) continue;
        const std::string& path = member.written_path.empty() ? member.name : member.written_path;
        std::string folder;
        std::string shown;
        for (const auto& part : std::filesystem::path(path)) {
            const std::string name = part.string();
            const std::string dos = written                        ? dos_name_in(folder, name)
                                    : archive::is_short_name(name) ? archive::upper_case(name)
                                                                   : std::string();
            if (dos.empty()) {
                shown.clear();
                break;
            }
            shown += (shown.empty() ? "" : "\\") + dos;
            folder += (folder.empty() ? "" : "/") + name;
        }
        member.dos_name = shown;
    }
}

archive::extraction_request request_for(const std::filesystem::path& source) {
    archive::extraction_request request;
    request.source = source;
    request.keep_folders = true;
    request.follow_volumes = true;
    request.continue_past_damage = true;
    return request;
}

}  // namespace

bool archive_result::clean() const {
    if (!problems.empty()) return false;
    for (const member_result& member : members) {
        if (!member.written && !member.skipped) return false;
    }
    return true;
}

archive_result unpack_archive(const std::filesystem::path& source, detected_format format,
                              const std::filesystem::path& target, const archive_options& options,
                              size_budget& budget) {
    const auto start = std::chrono::steady_clock::now();
    archive_result result;
    result.source = source;
    result.format = format;
    result.keep_every_member = options.keep_every_member;
    if (!format.to_be_read()) {
        result.problems.push_back(std::string(format_name(format)));
        return result;
    }
    std::error_code error;
    if (const auto size = std::filesystem::file_size(source, error); !error) result.size = size;
    if (options.hash != hash_kind::none) result.hash = hash_of_file(source, options.hash);
    name_state names;
    names.code_page = options.code_page;
    if (options.code_page == "auto") {
        // The names alone first: the page is chosen from all of them.
        name_gathering gathered;
        silent_report silent;
        format.format->reader(request_for(source), gathered, silent);
        names.code_page = std::string(picked_code_page(gathered.names));
        result.code_page_picked = true;
    }
    result.code_page = names.code_page;
    names.to_output = names.decoded_here() ? name_encoding::utf8 : name_encoding::cp437;
    // What the reader finds is kept with the archive's own names; what the host output says,
    // with the names it was handed.
    recording_report report(result, names, false);
    recording_report output_report(result, names, true);
    std::unique_ptr<archive::output::host_member_output> host;
    // Made here, rather than looked for first: looking up a name that is not there waits for
    // the folder's lock, which the other jobs making their targets beside it hold by turns.
    // When it cannot be made (it is there, or anything else), it is never removed below.
    const bool target_was_there =
        !options.read_only && !std::filesystem::create_directory(target, error);
    if (!options.read_only) {
        std::string problem;
        host = archive::output::host_member_output::open(target, output_report, true, problem);
        if (!host) {
            result.problems.push_back(problem);
            return result;
        }
        host->on_found_names(options.existing);
        if (names.to_output == name_encoding::utf8) host->set_name_encoding(name_encoding::utf8);
    }
    auto output = std::make_unique<tallying_output>(std::move(host), report, result, budget, names,
                                                    options, target);
    format.format->reader(request_for(source), *output, report);
    // The output closes before the target is looked at: a target made for an archive that gave
    // nothing is not left behind empty.
    output.reset();
    // Removed when no member was written into it, and then only when empty: it may hold the
    // folders the archive gave. (Not tried otherwise: removing takes the lock of the folder
    // the other jobs make their targets in.)
    const bool wrote = result.any_written;
    if (!options.read_only && !target_was_there && !wrote) std::filesystem::remove(target, error);
    if (options.checksums && options.keep_every_member)
        give_dos_names(result, target, !options.read_only);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace dosunpack
