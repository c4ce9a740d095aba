// The progress text of a long member, rewritten in place with a carriage return.
#include "machine/extractors/progress_line.h"

#include <unistd.h>

#include "archive/cp437.h"
#include "machine/dos/dos_screen.h"

namespace extractors {

using namespace archive;

namespace {

// The text stays within 79 columns, so that the screen never wraps it onto a second row that a
// carriage return could not take back.
constexpr std::size_t widest_text = 79;

std::string how_far(std::uint64_t written, std::uint64_t size) {
    if (size == UINT64_MAX) return std::to_string(written / 1024) + " KB";
    const double fraction =
        size == 0 ? 1.0 : static_cast<double>(written) / static_cast<double>(size);
    const int percent = static_cast<int>(fraction * 100);
    return std::to_string(percent > 100 ? 100 : percent) + "%";
}

}  // namespace

void progress_line::update(std::string_view display_name, std::uint64_t written, std::uint64_t size,
                           clock::time_point now) {
    if (!shown_) return;
    if (member_.empty() || display_name != member_) {
        end();
        member_ = std::string(display_name);
        started_ = now;
        return;
    }
    if (now - started_ < first_show) return;
    if (shown_length_ > 0 && now - last_shown_ < rewrite_interval) return;
    const std::string amount = "  " + how_far(written, size);
    std::string text = "Extracting: " + member_;
    if (text.size() + amount.size() > widest_text) text.resize(widest_text - amount.size());
    text += amount;
    if (text == last_text_) return;
    last_shown_ = now;
    last_text_ = text;
    const std::string shown = host_terminal_ ? archive::utf8_from_cp437(text) : text;
    std::fputs("\r", screen_);
    std::fputs(shown.c_str(), screen_);
    if (text.size() < shown_length_) {
        std::fputs(std::string(shown_length_ - text.size(), ' ').c_str(), screen_);
    }
    shown_length_ = std::max(shown_length_, text.size());
    std::fflush(screen_);
}

void progress_line::end() {
    if (shown_length_ > 0) {
        std::fputs(("\r" + std::string(shown_length_, ' ') + "\r").c_str(), screen_);
    }
    shown_length_ = 0;
    last_text_.clear();
    member_.clear();
}

bool output_is_watched(int descriptor) {
    return ::isatty(descriptor) == 1 || dos::is_dos_screen(descriptor);
}

}  // namespace extractors
