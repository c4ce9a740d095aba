// DOS-unpacker-style report lines; names are shown in code page 437 as the DOS screen expects,
// or in UTF-8 when the tool writes straight to a host terminal.
#include "machine/extractors/console_report.h"

#include "archive/cp437.h"
#include "archive/output/cut_short_record.h"

namespace extractors {

using namespace archive;
using namespace archive::output;

void console_report::line(const std::string& text) {
    last_extracted_name_.reset();
    progress_.end();
    // Kept for the run's record before it is shown, so that a signal ending the run once the
    // line is seen finds it in the record its handler writes.
    transcript_.add_line(text);
    archive::output::note_cut_short_line(text);
    std::fputs(host_terminal_ ? archive::utf8_from_cp437(text).c_str() : text.c_str(), screen_);
    std::fputs("\r\n", screen_);
    // Whoever shows the output sees each line as it is made, a pipe's buffering notwithstanding.
    std::fflush(screen_);
}

void console_report::member_progress(std::string_view archive_name, std::uint64_t written,
                                     std::uint64_t size) {
    if (!progress_.shown()) return;  // a file or another program's pipe: nothing to show
    if (archive_name != progress_member_) {
        progress_member_ = std::string(archive_name);
        progress_display_ = archive::dos_display_name(archive_name, encoding_);
    }
    progress_.update(progress_display_, written, size);
}

void console_report::member_extracted(std::string_view archive_name) {
    // The output reports every good close; a reader that reports the same member again right
    // after it is not counted twice.
    if (last_extracted_name_ && archive_name == *last_extracted_name_) return;
    ++extracted_;
    line("Extracting: " + archive::dos_display_name(archive_name, encoding_));
    last_extracted_name_ = std::string(archive_name);
}

void console_report::member_extracted_as(std::string_view archive_name,
                                         std::string_view written_name, std::string_view why) {
    ++extracted_;
    line("Extracting: " + archive::dos_display_name(archive_name, encoding_) + " as " +
         archive::dos_display_name(written_name, name_encoding::utf8) + " - " + std::string(why));
    last_extracted_name_ = std::string(archive_name);
}

void console_report::member_failed(std::string_view archive_name, std::string_view problem) {
    ++failures_;
    line("Error: " + archive::dos_display_name(archive_name, encoding_) + " - " +
         std::string(problem));
}

void console_report::archive_failed(std::string_view problem) {
    ++failures_;
    line("Error: " + std::string(problem));
}

void console_report::note(std::string_view text) {
    line(std::string(text));
}

void console_report::print_summary() {
    std::string summary = std::to_string(extracted_) + " file(s) extracted";
    if (failures_ > 0) summary += ", " + std::to_string(failures_) + " error(s)";
    line(summary);
    std::fflush(screen_);
}

}  // namespace extractors
