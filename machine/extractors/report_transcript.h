// The report's lines as the run's record in extractions.log takes them: held in memory while
// short, and once they pass 64 KB moved on into a temporary file without a name, so that the
// report of a million members costs the tool no more memory than a short one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace extractors {

class report_transcript {
  public:
    report_transcript() = default;
    ~report_transcript();
    report_transcript(const report_transcript&) = delete;
    report_transcript& operator=(const report_transcript&) = delete;

    // One line, without its LF.
    void add_line(std::string_view line);
    // Every line so far, each ended by LF, handed to visit in pieces of whole lines, in order;
    // false when visit says so or the part in the file cannot be read back.
    bool for_each_piece(const std::function<bool(std::string_view)>& visit) const;
    // Every line so far, each ended by LF.
    std::string text() const;
    // Whether some lines are in the file rather than in memory.
    bool moved_to_file() const { return file_ >= 0; }

  private:
    std::string memory_;  // the lines not in the file
    int file_ = -1;
    std::uint64_t in_file_ = 0;
    bool file_failed_ = false;  // no temporary file could be had or written: all in memory
};

}  // namespace extractors
