// DOS's name rules over UTF-8 host names: refused characters, case folding, short names and
// aliases.
#include "archive/dos_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "archive/code_page_437.h"

namespace archive {

namespace {

// A byte that is not part of valid UTF-8 is read as this plus the byte: never a DOS character.
constexpr char32_t stray_byte = 0x110000;

struct decoded {
    char32_t code_point;
    std::size_t length;  // bytes taken
};

// utf8 = 1*( %x00-7F / %xC2-DF tail / %xE0-EF 2tail / %xF0-F4 3tail ), tail = %x80-BF
// (overlong and surrogate forms are taken byte by byte as stray bytes).
decoded decode_at(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) return {byte, 1};
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    if (length == 0 || byte > 0xF4 || at + length > text.size()) return {stray_byte + byte, 1};
    char32_t code_point = byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto tail = static_cast<unsigned char>(text[at + k]);
        if ((tail & 0xC0) != 0x80) return {stray_byte + byte, 1};
        code_point = (code_point << 6) | (tail & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < smallest[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return {stray_byte + byte, 1};
    }
    return {code_point, length};
}

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> result;
    for (std::size_t at = 0; at < text.size();) {
        decoded next = decode_at(text, at);
        result.push_back(next.code_point);
        at += next.length;
    }
    return result;
}

// The lower-case letters of code page 437 whose capital the page also holds; each capital is
// the letter minus 0x20, as in Latin-1.
bool has_cp437_capital(char32_t code_point) {
    constexpr char32_t letters[] = {0xE7, 0xFC, 0xE9, 0xE4, 0xE5, 0xE6, 0xF6, 0xF1};
    return std::find(std::begin(letters), std::end(letters), code_point) != std::end(letters);
}

char32_t upper_letter(char32_t code_point) {
    if (code_point >= 'a' && code_point <= 'z') return code_point - 0x20;
    if (has_cp437_capital(code_point)) return code_point - 0x20;
    return code_point;
}

// A character a short name may hold: printable ASCII other than the blank and the refused ones,
// or a character of the page's upper half.
bool is_short_name_character(char32_t code_point) {
    if (code_point == ' ' || code_point == '.') return false;
    if (code_point < 0x80) return code_point > 0x20 && !is_refused_name_character(code_point);
    return cp437_of_code_point(code_point).has_value();
}

// What a character of a name becomes in an alias: ASCII letters and digits upper-cased, the
// punctuation DOS allows kept, blanks and dots left out, anything else "_".
std::string alias_letters(std::string_view text) {
    constexpr std::string_view kept = "!#$%&'()-@^_`{}~";
    std::string letters;
    for (char32_t code_point : code_points(text)) {
        if (code_point == ' ' || code_point == '.') continue;
        if ((code_point >= '0' && code_point <= '9') || (code_point >= 'A' && code_point <= 'Z')) {
            letters += static_cast<char>(code_point);
        } else if (code_point >= 'a' && code_point <= 'z') {
            letters += static_cast<char>(code_point - 0x20);
        } else if (code_point < 0x80 && kept.find(static_cast<char>(code_point)) != kept.npos) {
            letters += static_cast<char>(code_point);
        } else {
            letters += '_';
        }
    }
    return letters;
}

// FNV-1a over the name's bytes, folded to 16 bits.
std::uint16_t name_hash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (char character : name) {
        hash ^= static_cast<unsigned char>(character);
        hash *= 16777619u;
    }
    return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

// The aliases one host name may take, in the order they are tried: index 0-3 the six-letter
// form with ~1 to ~4, from index 4 on the hashed form with ~1, ~2 ...
class alias_sequence {
  public:
    static constexpr unsigned six_letter_count = 4;
    static constexpr unsigned last_number = 999999;  // leaves one character before the "~"
    static constexpr unsigned size = six_letter_count + last_number;

    explicit alias_sequence(std::string_view host_name) {
        const std::size_t dot = host_name.rfind('.');
        const bool has_extension =
            dot != std::string_view::npos && dot > 0 && dot + 1 < host_name.size();
        letters_ = alias_letters(has_extension ? host_name.substr(0, dot) : host_name);
        letters_.resize(std::min<std::size_t>(letters_.size(), 6));
        if (has_extension) {
            const std::string extension = alias_letters(host_name.substr(dot + 1));
            if (!extension.empty()) extension_ = "." + extension.substr(0, 3);
        }
        constexpr char digits[] = "0123456789ABCDEF";
        const std::uint16_t hash = name_hash(host_name);
        for (int shift = 12; shift >= 0; shift -= 4) hash_ += digits[(hash >> shift) & 0xF];
    }

    std::string at(unsigned index) const {
        if (index < six_letter_count)
            return letters_ + "~" + std::to_string(index + 1) + extension_;
        const std::string tail = "~" + std::to_string(index - six_letter_count + 1);
        const std::size_t room = 8 - tail.size();
        const std::string base =
            room >= hash_.size() ? letters_.substr(0, std::min<std::size_t>(2, room - 4)) + hash_
                                 : hash_.substr(0, room);
        return base + tail + extension_;
    }

    // Names with equal keys try the same six-letter aliases, or the same hashed ones.
    std::string six_letter_key() const { return letters_ + extension_; }
    std::string hashed_key() const { return letters_.substr(0, 2) + ":" + hash_ + extension_; }

  private:
    std::string letters_;    // up to six
    std::string extension_;  // "." and up to three letters, or none
    std::string hash_;       // four hexadecimal digits
};

// The index of the first alias of sequence from `from` on that taken refuses; sequence.size
// when every one is taken.
template <typename taken_test>
unsigned first_free(const alias_sequence& sequence, unsigned from, unsigned end,
                    const taken_test& taken) {
    for (unsigned index = from; index < end; ++index) {
        if (!taken(sequence.at(index))) return index;
    }
    return alias_sequence::size;
}

// The DOS names of a folder's entries: short names upper-cased unless an entry earlier in byte
// order took that name; the others in byte order each take the first alias of theirs that no
// real short name of the folder and no alias given before holds.
std::vector<std::string> name_folder(const std::vector<std::string>& names) {
    std::vector<std::size_t> order(names.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });

    std::vector<std::string> result(names.size());
    std::unordered_set<std::string> taken;  // every DOS name given so far
    std::vector<std::size_t> aliased;
    for (std::size_t index : order) {
        std::string upper = upper_case(names[index]);
        if (is_short_name(names[index]) && !taken.contains(upper)) {
            result[index] = upper;
            taken.insert(std::move(upper));
        } else {
            aliased.push_back(index);
        }
    }
    // Where the next free alias of a key may be: those before it are all taken, and stay so.
    std::unordered_map<std::string, unsigned> next;
    const auto is_taken = [&](const std::string& alias) { return taken.contains(alias); };
    for (std::size_t index : aliased) {
        const alias_sequence sequence(names[index]);
        unsigned& six = next.try_emplace(sequence.six_letter_key(), 0).first->second;
        unsigned found = first_free(sequence, six, alias_sequence::six_letter_count, is_taken);
        six = std::min(found, alias_sequence::six_letter_count);
        if (found == alias_sequence::size) {
            unsigned& hashed =
                next.try_emplace(sequence.hashed_key(), alias_sequence::six_letter_count)
                    .first->second;
            found = first_free(sequence, hashed, alias_sequence::size, is_taken);
            hashed = found;
        }
        // Past a million names of one key an entry is left without one.
        if (found == alias_sequence::size) continue;
        result[index] = sequence.at(found);
        taken.insert(result[index]);
    }
    return result;
}

}  // namespace

bool is_refused_name_character(char32_t character) {
    if (character < 0x20 || character == 0x7F) return true;
    return character < 0x80 &&
           refused_name_characters.find(static_cast<char>(character)) != std::string_view::npos;
}

std::string upper_case(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        decoded next = decode_at(text, at);
        char32_t upper = upper_letter(next.code_point);
        if (upper == next.code_point) {
            result.append(text.substr(at, next.length));
        } else {
            append_utf8(result, upper);
        }
        at += next.length;
    }
    return result;
}

// Compared character by character: folder listings ask this of every entry.
bool same_name(std::string_view left, std::string_view right) {
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < left.size() && b < right.size()) {
        decoded one = decode_at(left, a);
        decoded other = decode_at(right, b);
        if (upper_letter(one.code_point) != upper_letter(other.code_point)) return false;
        a += one.length;
        b += other.length;
    }
    return a == left.size() && b == right.size();
}

bool is_short_name(std::string_view host_name) {
    std::vector<char32_t> characters = code_points(host_name);
    auto dot = std::find(characters.begin(), characters.end(), U'.');
    std::size_t base = static_cast<std::size_t>(dot - characters.begin());
    std::size_t extension = dot == characters.end() ? 0 : characters.size() - base - 1;
    if (base < 1 || base > 8 || extension > 3) return false;
    if (dot != characters.end() && extension == 0) return false;
    for (auto at = characters.begin(); at != characters.end(); ++at) {
        if (at != dot && !is_short_name_character(*at)) return false;
    }
    return device_of_name(host_name) == device_kind::none;
}

std::string with_refused_characters_replaced(std::string_view host_name) {
    std::string result;
    for (std::size_t at = 0; at < host_name.size();) {
        decoded next = decode_at(host_name, at);
        if (is_refused_name_character(next.code_point)) {
            result += '_';
        } else {
            result.append(host_name.substr(at, next.length));
        }
        at += next.length;
    }
    for (auto at = result.rbegin(); at != result.rend() && (*at == '.' || *at == ' '); ++at) {
        *at = '_';
    }
    return result;
}

std::string free_alias(std::string_view host_name,
                       const std::function<bool(const std::string&)>& taken) {
    const alias_sequence sequence(host_name);
    const unsigned found = first_free(sequence, 0, alias_sequence::size, taken);
    return found == alias_sequence::size ? std::string() : sequence.at(found);
}

std::string short_alias(std::string_view host_name, const std::vector<std::string>& folder_names) {
    std::unordered_set<std::string> shown;
    for (std::string& name : name_folder(folder_names)) shown.insert(std::move(name));
    return free_alias(host_name, [&](const std::string& alias) { return shown.contains(alias); });
}

std::vector<std::string> dos_names_of_folder(const std::vector<std::string>& folder_names) {
    return name_folder(folder_names);
}

device_kind device_of_name(std::string_view name) {
    std::string base = upper_case(name.substr(0, name.find('.')));
    if (base == "NUL") return device_kind::nul;
    if (base == "CON") return device_kind::console;
    static constexpr std::array<std::string_view, 10> others = {
        "PRN", "AUX", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
    if (std::find(others.begin(), others.end(), base) != others.end()) return device_kind::other;
    return device_kind::none;
}

}  // namespace archive
