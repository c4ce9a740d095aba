// The readers write through a tallying output (the extractors' safe host output, or nothing at
// all when listing) and report to a recording report, which together keep each member's outcome.
#include "machine/collection/archive_run.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "machine/extractors/cp437.h"
#include "machine/extractors/extraction.h"
#include "machine/extractors/host_member_output.h"

namespace collection {
namespace {

using extractors::member_output;
using extractors::name_encoding;

// The member names as the report keeps them: UTF-8 with '/' between folders.
std::string shown_member_name(std::string_view archive_name, name_encoding encoding) {
    std::string name = encoding == name_encoding::cp437 ? extractors::utf8_from_cp437(archive_name)
                                                        : std::string(archive_name);
    for (char& character : name) {
        if (character == '\\') character = '/';
    }
    return name;
}

class recording_report final : public extractors::extraction_report {
  public:
    recording_report(archive_result& result, const name_encoding& encoding)
        : result_(result), encoding_(encoding) {}
    void member_extracted(std::string_view name) override {
        result_.members.push_back({shown_member_name(name, encoding_), true, {}});
    }
    void member_failed(std::string_view name, std::string_view problem) override {
        result_.members.push_back(
            {shown_member_name(name, encoding_), false, extractors::utf8_from_cp437(problem)});
    }
    void member_extracted_as(std::string_view name, std::string_view written_name,
                             std::string_view why) override {
        ++result_.renamed;
        result_.members.push_back(
            {shown_member_name(name, encoding_), true,
             "written as " + std::string(written_name) + ": " + extractors::utf8_from_cp437(why)});
    }
    void member_skipped(std::string_view name, std::string_view why) override {
        result_.members.push_back({shown_member_name(name, encoding_), false,
                                   "not written: " + extractors::utf8_from_cp437(why), true});
    }
    void archive_failed(std::string_view problem) override {
        result_.problems.push_back(std::string(problem));
    }
    void note(std::string_view text) override {
        result_.notes.push_back(extractors::utf8_from_cp437(text));
    }

  private:
    archive_result& result_;
    const name_encoding& encoding_;
};

// Counts what is written against the run's budget and hands it on (or, when listing, drops it
// and says of each good member that it is there).
class tallying_output final : public member_output {
  public:
    // encoding is where the names' encoding is kept for the report.
    tallying_output(std::unique_ptr<member_output> written_to,
                    extractors::extraction_report& report, archive_result& result,
                    size_budget& budget, name_encoding& encoding)
        : inner_(std::move(written_to)),
          report_(report),
          result_(result),
          budget_(budget),
          encoding_(encoding) {}
    ~tallying_output() override { give_back_open_member(); }
    tallying_output(const tallying_output&) = delete;
    tallying_output& operator=(const tallying_output&) = delete;

    void set_name_encoding(name_encoding encoding) override {
        encoding_ = encoding;
        if (inner_) inner_->set_name_encoding(encoding);
    }
    void set_member_time(std::int64_t seconds) override {
        if (inner_) inner_->set_member_time(seconds);
    }
    void make_directory(std::string_view name) override {
        if (inner_) inner_->make_directory(name);
    }
    bool open_member(std::string_view name, std::uint64_t declared_size) override {
        give_back_open_member();
        name_ = std::string(name);
        open_ = false;
        results_before_ = result_.members.size();
        if (budget_.reached) {
            report_.member_failed(name, stopped_message());
            return false;
        }
        if (inner_ && !inner_->open_member(name, declared_size)) return false;
        open_ = true;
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
        return true;
    }
    void close_member(bool good) override {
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
        member_bytes_ = 0;
        open_ = false;
        stopped_ = false;
    }

  private:
    // A member left open is not put in place: its bytes go back to the budget.
    void give_back_open_member() {
        if (inner_) budget_.used.fetch_sub(member_bytes_);
        member_bytes_ = 0;
    }
    // Whether the member opened last was reported written (and not failed after that).
    bool written_since_open() const {
        bool written = false;
        for (std::size_t at = results_before_; at < result_.members.size(); ++at)
            written = result_.members[at].written;
        return written;
    }
    std::string stopped_message() const {
        return "not written: the run's size limit of " + std::to_string(budget_.limit) +
               " bytes is reached";
    }

    std::unique_ptr<member_output> inner_;
    extractors::extraction_report& report_;
    archive_result& result_;
    size_budget& budget_;
    name_encoding& encoding_;
    std::string name_;
    bool open_ = false;
    bool stopped_ = false;
    std::uint64_t member_bytes_ = 0;  // of the open member, counted against the budget
    std::size_t results_before_ = 0;  // the members reported before it was opened
};

}  // namespace

bool archive_result::clean() const {
    if (!problems.empty()) return false;
    for (const member_result& member : members) {
        if (!member.written && !member.skipped) return false;
    }
    return true;
}

archive_result unpack_archive(const std::filesystem::path& source, detected_format format,
                              const std::filesystem::path& target, bool listing,
                              size_budget& budget, found_names existing) {
    const auto start = std::chrono::steady_clock::now();
    archive_result result;
    result.source = source;
    result.format = format;
    if (!format.to_be_read()) {
        result.problems.push_back(std::string(format_name(format)));
        return result;
    }
    // The encoding the names come in is told to the output; the report reads it from there.
    name_encoding encoding = name_encoding::cp437;
    recording_report report(result, encoding);
    std::unique_ptr<member_output> host;
    // Made here, rather than looked for first: looking up a name that is not there waits for
    // the folder's lock, which the other jobs making their targets beside it hold by turns.
    // When it cannot be made (it is there, or anything else), it is never removed below.
    std::error_code error;
    const bool target_was_there = !listing && !std::filesystem::create_directory(target, error);
    if (!listing) {
        std::string problem;
        auto opened = extractors::host_member_output::open(target, report, true, problem);
        if (!opened) {
            result.problems.push_back(problem);
            return result;
        }
        opened->on_found_names(existing);
        host = std::move(opened);
    }
    auto output =
        std::make_unique<tallying_output>(std::move(host), report, result, budget, encoding);
    extractors::extraction_request request;
    request.source = source;
    request.keep_folders = true;
    request.follow_volumes = true;
    request.continue_past_damage = true;
    format.format->reader(request, *output, report);
    // The output closes before the target is looked at: a target made for an archive that gave
    // nothing is not left behind empty.
    output.reset();
    // Removed when no member was written into it, and then only when empty: it may hold the
    // folders the archive gave. (Not tried otherwise: removing takes the lock of the folder
    // the other jobs make their targets in.)
    const bool wrote = std::any_of(result.members.begin(), result.members.end(),
                                   [](const member_result& member) { return member.written; });
    if (!listing && !target_was_there && !wrote) std::filesystem::remove(target, error);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace collection
