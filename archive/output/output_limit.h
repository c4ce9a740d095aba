// The bound on what one run of an extractor tool writes in all: a member_output in front of the
// real one counts every member's bytes on their way, and the run stops at the member that
// would pass the limit, so an archive or disk that makes much of little data (a ZIP bomb,
// files cross-linked to one chain) cannot fill the host's disk.
#pragma once

#include <cstdint>
#include <string>

#include "archive/extraction.h"

namespace archive::output {

// The limit when the machine's setting (DOSMAXOUTPUT) gives none: 1 GB, or 200 times the
// archive's size when that is larger.
std::uint64_t default_output_limit(std::uint64_t archive_size);

// A number of bytes as the report says it: in the largest unit that divides it ("1 GB",
// "640 KB"), else in bytes.
std::string size_text(std::uint64_t bytes);

class limited_output final : public member_output {
  public:
    // limit: the most bytes the members may have in all; 0 for no limit.
    limited_output(member_output& output, extraction_report& report, std::uint64_t limit)
        : output_(output), report_(report), limit_(limit) {}

    void set_name_encoding(name_encoding encoding) override { output_.set_name_encoding(encoding); }
    void set_member_time(std::int64_t seconds) override { output_.set_member_time(seconds); }
    void describe_archive(std::string_view comment) override { output_.describe_archive(comment); }
    void describe_member(const member_header& header) override { output_.describe_member(header); }
    // Once the limit is reached nothing more is made, and nothing more is said: the run has
    // said that it stopped.
    void make_directory(std::string_view archive_name) override;
    bool open_member(std::string_view archive_name, std::uint64_t declared_size) override;
    bool write_member(std::span<const std::uint8_t> bytes) override;
    void close_member(bool good) override;

    bool reached() const { return reached_; }

  private:
    member_output& output_;
    extraction_report& report_;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;  // the bytes handed on, of every member so far
    bool reached_ = false;
    bool open_ = false;  // a member is open in the output
    std::string name_;   // the open member's
};

}  // namespace archive::output
