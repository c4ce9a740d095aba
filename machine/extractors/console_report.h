// The extraction_report of the tool: DOS-unpacker-style lines (CR LF) on the caller's screen,
// each written as it is made, the progress of a long member, a summary at the end, and the exit
// code that says whether every member was written.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "archive/cp437.h"
#include "archive/extraction.h"
#include "machine/extractors/progress_line.h"
#include "machine/extractors/report_transcript.h"

namespace extractors {

class console_report final : public archive::extraction_report {
  public:
    // host_terminal: the screen is a terminal of the host, not the DOS screen of a program that
    // runs the tool, so the lines go out in UTF-8 rather than code page 437.
    // show_progress: the screen is watched (a terminal or the DOS screen), so a long member
    // shows how far it has got. Every line is written as it is made.
    explicit console_report(std::FILE* screen, bool host_terminal = false,
                            bool show_progress = false)
        : screen_(screen),
          host_terminal_(host_terminal),
          progress_(screen, show_progress, host_terminal) {}
    void set_name_encoding(archive::name_encoding encoding) override { encoding_ = encoding; }
    void member_extracted(std::string_view archive_name) override;
    void member_extracted_as(std::string_view archive_name, std::string_view written_name,
                             std::string_view why) override;
    void member_failed(std::string_view archive_name, std::string_view problem) override;
    void archive_failed(std::string_view problem) override;
    void note(std::string_view text) override;
    void member_progress(std::string_view archive_name, std::uint64_t written,
                         std::uint64_t size) override;

    // "N file(s) extracted" and, when something went wrong, the number of errors.
    void print_summary();
    int exit_code() const { return failures_ == 0 ? 0 : 1; }
    int extracted() const { return extracted_; }
    int failures() const { return failures_; }
    // Every line written so far, in code page 437.
    const report_transcript& transcript() const { return transcript_; }

  private:
    void line(const std::string& text);
    std::FILE* screen_;
    bool host_terminal_;
    archive::name_encoding encoding_ = archive::name_encoding::cp437;
    int extracted_ = 0;
    int failures_ = 0;
    std::optional<std::string> last_extracted_name_;
    progress_line progress_;
    std::string progress_member_;   // the archive's name of the member progress_ is about
    std::string progress_display_;  // and as the screen shows it
    report_transcript transcript_;
};

}  // namespace extractors
