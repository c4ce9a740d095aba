// The terminal input decoder. Byte grammar of what it reads:
//
//   input    = { key | report }
//   key      = ESC                                  (alone for escape_wait)
//            | ESC ESC ...                          (Esc, then what the second ESC starts)
//            | ESC letter-or-digit                  (Alt + that key)
//            | CSI params final | SS3 [digits] final | ESC "[" "[" A-E   (cursor, edit, F keys)
//            | 0x0D | 0x0A (Enter) | 0x7F | 0x08 (Backspace) | other byte < 0x80
//            | UTF-8 sequence                       (its code page 437 byte, if it has one)
//   CSI      = ESC "["      params = bytes 0x30-0x3F    intermediates = 0x20-0x2F
//   final    = byte 0x40-0x7E; "params" digits ";"-separated, the second the modifier 1+bits
//              (1 Shift, 2 Alt, 4 Ctrl)
//   report   = CSI "<" b ";" x ";" y ("M"|"m")      (SGR mouse, m = release)
//            | CSI "M" cb cx cy                     (X10 mouse, each byte value + 32)
//            | CSI "I" | CSI "O"                    (focus, swallowed)
//            | CSI ("?"|">"|"=") ... final | CSI ... "R" | "n" | "c" | "t" | "y"   (swallowed)
//            | ESC "]" ... (BEL | ESC "\")         (OSC reply, swallowed)
#include "machine/input/terminal_input_decoder.h"

#include <array>
#include <optional>
#include <vector>

#include "machine/display/terminal_cp437.h"

namespace {

constexpr char escape = '\x1b';

// Scan codes of an extended key alone and with Shift, Ctrl and Alt.
struct scan_codes {
    int plain, shift, ctrl, alt;
};

constexpr scan_codes up{72, 72, 141, 152}, down{80, 80, 145, 160}, left{75, 75, 115, 155},
    right{77, 77, 116, 157}, home{71, 71, 119, 151}, end{79, 79, 117, 159},
    page_up{73, 73, 132, 153}, page_down{81, 81, 118, 161}, insert{82, 82, 146, 162},
    delete_key{83, 83, 147, 163};

scan_codes function_key(int number) {  // F1-F12
    if (number <= 10) return {58 + number, 83 + number, 93 + number, 103 + number};
    return {122 + number, 124 + number, 126 + number, 128 + number};
}

std::string extended(const scan_codes& codes, int modifier) {
    const int bits = modifier > 1 ? modifier - 1 : 0;
    int code = codes.plain;
    if (bits & 4) {
        code = codes.ctrl;
    } else if (bits & 2) {
        code = codes.alt;
    } else if (bits & 1) {
        code = codes.shift;
    }
    return std::string{'\0', static_cast<char>(code)};
}

// Alt + letter or digit: the scan code of the key.
std::optional<int> alt_scan_code(char c) {
    static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr int first[] = {16, 30, 44};
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (int i = 0; i < 3; ++i) {
        const auto at = rows[i].find(c);
        if (at != std::string_view::npos) return first[i] + static_cast<int>(at);
    }
    if (c >= '1' && c <= '9') return 120 + (c - '1');
    if (c == '0') return 129;
    return std::nullopt;
}

std::vector<int> numbers(std::string_view parameters) {
    std::vector<int> values{0};
    for (const char c : parameters) {
        if (c == ';') {
            values.push_back(0);
        } else if (c >= '0' && c <= '9' && values.back() < 100000) {
            values.back() = values.back() * 10 + (c - '0');
        }
    }
    return values;
}

std::optional<scan_codes> cursor_key(char final) {
    switch (final) {
        case 'A':
            return up;
        case 'B':
            return down;
        case 'C':
            return right;
        case 'D':
            return left;
        case 'H':
            return home;
        case 'F':
            return end;
        case 'P':
            return function_key(1);
        case 'Q':
            return function_key(2);
        case 'R':
            return function_key(3);
        case 'S':
            return function_key(4);
        default:
            return std::nullopt;
    }
}

std::optional<scan_codes> tilde_key(int number) {
    switch (number) {
        case 1:
        case 7:
            return home;
        case 2:
            return insert;
        case 3:
            return delete_key;
        case 4:
        case 8:
            return end;
        case 5:
            return page_up;
        case 6:
            return page_down;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return function_key(number - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return function_key(number - 11);
        case 23:
        case 24:
            return function_key(number - 12);
        default:
            return std::nullopt;
    }
}

}  // namespace

void terminal_input_decoder::feed(std::string_view bytes, clock::time_point now) {
    if (bytes.empty()) return;
    pending_ += bytes;
    decode(false);
    if (!pending_.empty()) pending_since_ = now;
}

void terminal_input_decoder::expire(clock::time_point now) {
    if (pending_.empty() || now - pending_since_ < escape_wait) return;
    decode(true);
    pending_since_ = now;
}

terminal_input_decoder::clock::time_point terminal_input_decoder::deadline() const {
    if (pending_.empty()) return clock::time_point::max();
    return pending_since_ + escape_wait;
}

void terminal_input_decoder::clear() {
    pending_.clear();
    keys_.clear();
}

void terminal_input_decoder::add_key(std::string key, std::string_view raw) {
    keys_.push_back(terminal_key{std::move(key), std::string(raw)});
}

// Decodes from the front of pending_ until it is empty or holds only the start of a sequence.
// An expired decode settles such a start: its Esc becomes a key, an unfinished UTF-8 is dropped.
void terminal_input_decoder::decode(bool expired) {
    std::size_t used = 0;
    while (used < pending_.size()) {
        const std::string_view rest = std::string_view(pending_).substr(used);
        const std::size_t step =
            rest[0] == escape ? decode_escape(rest, expired) : decode_plain(rest, expired);
        if (step == 0) break;
        used += step;
        expired = false;  // only the sequence that waited too long is settled
    }
    pending_.erase(0, used);
}

std::size_t terminal_input_decoder::decode_plain(std::string_view bytes, bool expired) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    switch (byte) {
        case 0x0D:
        case 0x0A:
            add_key("\r", bytes.substr(0, 1));
            return 1;
        case 0x7F:
        case 0x08:
            add_key("\b", bytes.substr(0, 1));
            return 1;
        case 0x00:
            add_key(std::string{'\0', '\x03'}, bytes.substr(0, 1));  // Ctrl-@
            return 1;
        default:
            break;
    }
    if (byte < 0x80) {
        add_key(std::string(1, static_cast<char>(byte)), bytes.substr(0, 1));
        return 1;
    }
    // UTF-8: a lead byte and its continuation bytes.
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length == 1 || byte >= 0xF8) return 1;  // a stray continuation or invalid byte
    char32_t code_point = byte & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) return expired ? i : 0;
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) return i;  // broken sequence: dropped up to here
        code_point = (code_point << 6) | (next & 0x3F);
    }
    if (const auto code = cp437_from_unicode(code_point)) {
        add_key(std::string(1, static_cast<char>(*code)), bytes.substr(0, length));
    }
    return length;
}

std::size_t terminal_input_decoder::decode_escape(std::string_view bytes, bool expired) {
    if (bytes.size() == 1) {
        if (!expired) return 0;
        add_key("\x1b", bytes.substr(0, 1));
        return 1;
    }
    const char next = bytes[1];
    std::size_t used = 0;
    if (next == '[') {
        used = decode_csi(bytes);
    } else if (next == 'O') {
        used = decode_ss3(bytes);
    } else if (next == ']') {
        for (std::size_t i = 2; i < bytes.size(); ++i) {
            if (bytes[i] == '\a') return i + 1;
            if (bytes[i] == escape && i + 1 < bytes.size() && bytes[i + 1] == '\\') return i + 2;
        }
        used = 0;
    } else if (next == escape) {
        add_key("\x1b", bytes.substr(0, 1));
        return 1;
    } else if (const auto scan = alt_scan_code(next)) {
        add_key(std::string{'\0', static_cast<char>(*scan)}, bytes.substr(0, 2));
        return 2;
    } else {
        add_key("\x1b", bytes.substr(0, 1));
        return 1;
    }
    if (used == 0 && expired) {
        add_key("\x1b", bytes.substr(0, 1));
        return 1;
    }
    return used;
}

std::size_t terminal_input_decoder::decode_ss3(std::string_view bytes) {
    std::size_t i = 2;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
    if (i >= bytes.size()) return 0;
    const int modifier = i > 2 ? numbers(bytes.substr(2, i - 2))[0] : 1;
    if (const auto key = cursor_key(bytes[i]))
        add_key(extended(*key, modifier), bytes.substr(0, i + 1));
    return i + 1;
}

std::size_t terminal_input_decoder::decode_csi(std::string_view bytes) {
    if (bytes.size() < 3) return 0;
    // The Linux console's F1-F5: ESC [ [ A-E.
    if (bytes[2] == '[') {
        if (bytes.size() < 4) return 0;
        const char final = bytes[3];
        if (final >= 'A' && final <= 'E') {
            add_key(extended(function_key(final - 'A' + 1), 1), bytes.substr(0, 4));
        }
        return 4;
    }
    // X10 mouse: ESC [ M and three bytes.
    if (bytes[2] == 'M') {
        if (bytes.size() < 6) return 0;
        const int code = static_cast<unsigned char>(bytes[3]) - 32;
        const int column = static_cast<unsigned char>(bytes[4]) - 32;
        const int row = static_cast<unsigned char>(bytes[5]) - 32;
        if (code >= 0 && column >= 1 && row >= 1) apply_mouse(code, column, row, false, false);
        return 6;
    }
    std::size_t i = 2;
    while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
    const std::size_t parameters_end = i;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
    if (i >= bytes.size()) return 0;
    const char final = bytes[i];
    const std::size_t used = i + 1;
    if (final < 0x40 || final > 0x7E) return i;  // malformed: dropped up to the odd byte
    const std::string_view parameters = bytes.substr(2, parameters_end - 2);
    const bool has_intermediates = i != parameters_end;
    const std::string_view raw = bytes.substr(0, used);

    if (!parameters.empty() && parameters[0] == '<' && (final == 'M' || final == 'm')) {
        const std::vector<int> values = numbers(parameters.substr(1));
        if (values.size() >= 3 && values[1] >= 1 && values[2] >= 1) {
            apply_mouse(values[0], values[1], values[2], final == 'm', true);
        }
        return used;
    }
    if (has_intermediates ||
        (!parameters.empty() && (parameters[0] < '0' || parameters[0] > ';'))) {
        return used;  // private replies (DA, mode reports) and the like
    }
    const std::vector<int> values = numbers(parameters);
    const int modifier = values.size() >= 2 ? values[1] : 1;
    if (final == '~') {
        if (const auto key = tilde_key(values[0])) add_key(extended(*key, modifier), raw);
        return used;
    }
    if (final == 'Z') {
        add_key(std::string{'\0', '\x0F'}, raw);  // Shift-Tab
        return used;
    }
    if (final == 'R' && !parameters.empty()) return used;  // cursor position report
    if (const auto key = cursor_key(final)) add_key(extended(*key, modifier), raw);
    return used;  // focus reports (I, O), status replies (n, c, t, y) and the rest: swallowed
}

// Button codes: 0 left, 1 middle, 2 right, 3 none/release; +32 motion; +64 wheel.
void terminal_input_decoder::apply_mouse(int code, int column, int row, bool release, bool sgr) {
    pointer_.column = column;
    pointer_.row = row;
    if (code & 64) return;  // wheel: the position only
    static constexpr std::array<int, 3> bit_of = {1, 4, 2};
    const int button = code & 3;
    const bool motion = (code & 32) != 0;
    if (button == 3) {
        // SGR motion with no button, or an X10 release (which does not say which button).
        if (motion || !sgr) pointer_.buttons = 0;
        return;
    }
    if (release) {
        pointer_.buttons &= ~bit_of[static_cast<std::size_t>(button)];
    } else {
        pointer_.buttons |= bit_of[static_cast<std::size_t>(button)];
    }
}
