// Decodes the bytes a terminal sends into keys in the PC key-read form ("\0" + scan code for
// extended keys) and the mouse state of SGR (1006) and X10 mouse reports. Pure: bytes and the
// time they arrived go in, keys and the pointer come out; no file descriptors.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

struct terminal_key {
    std::string key;  // as the key read returns it
    std::string raw;  // the bytes it came from
};

struct terminal_pointer {
    int buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
    int column = 1;   // 1-based cell under the pointer
    int row = 1;
};

class terminal_input_decoder {
  public:
    using clock = std::chrono::steady_clock;
    // A lone Esc is Esc when nothing follows within this time.
    static constexpr std::chrono::milliseconds escape_wait{15};

    // Adds bytes that arrived at `now` and decodes all complete keys and reports among them.
    void feed(std::string_view bytes, clock::time_point now);
    // Once escape_wait has passed with no byte arriving after an unfinished sequence, its Esc
    // counts as a key and the bytes after it are decoded on their own.
    void expire(clock::time_point now);
    // When expire() would act, or clock::time_point::max() when nothing is unfinished.
    clock::time_point deadline() const;

    std::deque<terminal_key>& keys() { return keys_; }
    const std::deque<terminal_key>& keys() const { return keys_; }
    const terminal_pointer& pointer() const { return pointer_; }
    // Forgets unfinished bytes and queued keys (the pointer state stays).
    void clear();

  private:
    void decode(bool expired);
    // Each returns the bytes used from the start of pending_, or 0 when more bytes are needed.
    std::size_t decode_escape(std::string_view bytes, bool expired);
    std::size_t decode_csi(std::string_view bytes);
    std::size_t decode_ss3(std::string_view bytes);
    std::size_t decode_plain(std::string_view bytes, bool expired);
    void apply_mouse(int code, int column, int row, bool release, bool sgr);
    void add_key(std::string key, std::string_view raw);

    std::string pending_;
    clock::time_point pending_since_{};
    std::deque<terminal_key> keys_;
    terminal_pointer pointer_;
};
