// How far a long member has got, on the line its "Extracting: NAME" will take: once a member has
// taken about a second, "Extracting: NAME  37%" (or the kilobytes written when the size is not
// known) is written without a line end and rewritten in place after a carriage return; the
// report's next line blanks it first. Only for a screen someone watches: a terminal, or the DOS
// screen of the program that started the tool.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace extractors {

class progress_line {
  public:
    using clock = std::chrono::steady_clock;

    // shown: false for a file or a pipe that another program reads, where nothing is written.
    // host_terminal: the text goes out in UTF-8 rather than code page 437.
    progress_line(std::FILE* screen, bool shown, bool host_terminal)
        : screen_(screen), shown_(shown), host_terminal_(host_terminal) {}

    // written of size bytes of the member named (code page 437 display form); size may be
    // unknown (UINT64_MAX).
    void update(std::string_view display_name, std::uint64_t written, std::uint64_t size,
                clock::time_point now = clock::now());
    // Blanks a progress text on screen (cursor back at column 1) and forgets the member.
    void end();
    bool shown() const { return shown_; }

    static constexpr auto first_show = std::chrono::milliseconds(1000);
    static constexpr auto rewrite_interval = std::chrono::milliseconds(100);

  private:
    std::FILE* screen_;
    bool shown_;
    bool host_terminal_;
    std::string member_;
    clock::time_point started_;
    clock::time_point last_shown_;
    std::size_t shown_length_ = 0;  // columns of the text on screen, 0 when none
    std::string last_text_;
};

// Whether the standard output is one that someone watches: a terminal, or the pipe that the
// program which started the tool shows as its DOS screen.
bool output_is_watched(int descriptor);

}  // namespace extractors
