// Taking apart the answer lines of QUELTA's two questions.
//
// Text answer, in bytes (blank = 0x20, tab = 0x09, line feed = 0x0A):
//   answer   := skip ( quoted | unquoted ) skip
//   skip     := { blank | tab | line feed }
//   quoted   := '"' { byte other than '"' } [ '"' ]      the item is what lies between the quotes
//   unquoted := { byte other than ',' }                   trailing blanks are not part of the item
// A comma after an unquoted item, or anything but skip bytes after a closing quote, refuses the
// answer. So does a 0x00 byte (line input puts it where a typed character has no GB2312 form)
// and an item longer than 79 bytes.
//
// Number answer:
//   answer   := skip [ number ] skip                      an empty answer is 0
//   number   := decimal | '&' ( 'H' | 'h' ) hex { hex } | '&' [ 'O' | 'o' ] octal { octal }
//   decimal  := [ '+' | '-' ] ( digit { digit } [ '.' { digit } ] | '.' digit { digit } )
//               [ ( 'E' | 'e' | 'D' | 'd' ) [ '+' | '-' ] digit { digit } ]
// The value is a single-precision real; hexadecimal and octal numbers are whole numbers.
#include "title_maker/answers.h"

#include <charconv>
#include <cmath>

namespace {

bool is_skip_byte(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n';
}

std::string_view without_leading_skip(std::string_view text) {
    while (!text.empty() && is_skip_byte(text.front())) text.remove_prefix(1);
    return text;
}

bool only_skip_bytes(std::string_view text) {
    return without_leading_skip(text).empty();
}

bool is_digit(char byte) {
    return byte >= '0' && byte <= '9';
}

int digit_value(char byte, int base) {
    int value = 99;
    if (is_digit(byte)) value = byte - '0';
    if (byte >= 'A' && byte <= 'F') value = byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') value = byte - 'a' + 10;
    return value < base ? value : -1;
}

// A whole number in base 8 or 16 at the start of text; the digits are taken off text.
std::optional<real> whole_number(std::string_view& text, int base) {
    double value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && digit_value(text[digits], base) >= 0) {
        value = value * base + digit_value(text[digits], base);
        if (value > 1e9) value = 1e9;  // far outside every colour; keeps the real finite
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<real>(value);
}

std::size_t count_digits(std::string_view text, std::size_t from) {
    std::size_t count = 0;
    while (from + count < text.size() && is_digit(text[from + count])) ++count;
    return count;
}

// A decimal real at the start of text; the number is taken off text.
std::optional<real> decimal_number(std::string_view& text) {
    std::string spelled;  // the number as from_chars reads it: no '+', exponent letter 'e'
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        if (text[at] == '-') spelled += '-';
        ++at;
    }
    std::size_t whole_digits = count_digits(text, at);
    spelled.append(text.substr(at, whole_digits));
    at += whole_digits;
    std::size_t fraction_digits = 0;
    if (at < text.size() && text[at] == '.') {
        fraction_digits = count_digits(text, at + 1);
        spelled.append(text.substr(at, fraction_digits + 1));
        at += fraction_digits + 1;
    }
    if (whole_digits + fraction_digits == 0) return std::nullopt;
    if (at < text.size() && std::string_view("EeDd").find(text[at]) != std::string_view::npos) {
        std::size_t sign = at + 1 < text.size() && (text[at + 1] == '+' || text[at + 1] == '-');
        std::size_t exponent_digits = count_digits(text, at + 1 + sign);
        if (exponent_digits == 0) return std::nullopt;
        spelled += 'e';
        spelled.append(text.substr(at + 1, sign + exponent_digits));
        at += 1 + sign + exponent_digits;
    }
    real value = 0;
    const char* end = spelled.data() + spelled.size();
    auto [stopped_at, error] = std::from_chars(spelled.data(), end, value);
    if (error == std::errc::result_out_of_range) {
        // Beyond what a single-precision real holds: tiny numbers are 0, huge ones infinite.
        bool tiny = spelled.find("e-") != std::string::npos;
        value = tiny ? 0.0F : (spelled.front() == '-' ? -INFINITY : INFINITY);
    } else if (error != std::errc() || stopped_at != end) {
        return std::nullopt;
    }
    text.remove_prefix(at);
    return value;
}

}  // namespace

std::optional<std::string> title_text_of_answer(std::string_view answer) {
    if (answer.find('\0') != std::string_view::npos) return std::nullopt;
    std::string_view rest = without_leading_skip(answer);
    std::string_view item;
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        std::size_t closing = rest.find('"');
        item = rest.substr(0, closing);
        rest = closing == std::string_view::npos ? std::string_view() : rest.substr(closing + 1);
    } else {
        std::size_t comma = rest.find(',');
        item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    }
    if (!only_skip_bytes(rest) || item.size() > longest_title_text) return std::nullopt;
    return std::string(item);
}

std::optional<real> number_of_answer(std::string_view answer) {
    std::string_view rest = without_leading_skip(answer);
    if (rest.empty()) return 0.0F;
    std::optional<real> value;
    if (rest.front() == '&') {
        rest.remove_prefix(1);
        int base = 8;
        if (!rest.empty() && (rest.front() == 'H' || rest.front() == 'h')) {
            base = 16;
            rest.remove_prefix(1);
        } else if (!rest.empty() && (rest.front() == 'O' || rest.front() == 'o')) {
            rest.remove_prefix(1);
        }
        value = whole_number(rest, base);
    } else {
        value = decimal_number(rest);
    }
    if (!value || !only_skip_bytes(rest)) return std::nullopt;
    return value;
}
