// iconv for the pages other than 437 (one conversion descriptor per page and thread, opened
// at the first name), and the letters and box-drawing characters counted on the UTF-8 text.
#include "host_tools/dosunpack/name_decoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <map>

#include "archive/cp437.h"

namespace dosunpack {
namespace {

constexpr std::array<std::string_view, 5> code_pages = {"437", "850", "852", "866", "932"};

// A thread's conversion descriptors, closed when the thread ends.
class converters {
  public:
    ~converters() {
        for (auto& [page, descriptor] : open_)
            if (descriptor != invalid()) iconv_close(descriptor);
    }
    iconv_t of(std::string_view page) {
        const std::string key(page);
        auto found = open_.find(key);
        if (found == open_.end())
            found = open_.emplace(key, iconv_open("UTF-8", ("CP" + key).c_str())).first;
        return found->second;
    }
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

  private:
    std::map<std::string, iconv_t> open_;
};

thread_local converters thread_converters;

// The characters of well-formed UTF-8 text one by one.
template <typename Visit>
void for_each_character(std::string_view text, Visit visit) {
    std::mbstate_t state{};
    while (!text.empty()) {
        wchar_t character = 0;
        const std::size_t length = std::mbrtowc(&character, text.data(), text.size(), &state);
        if (length == 0 || length > text.size()) return;
        visit(static_cast<char32_t>(character));
        text.remove_prefix(length);
    }
}

}  // namespace

bool known_code_page(std::string_view page) {
    return page == "auto" ||
           std::find(code_pages.begin(), code_pages.end(), page) != code_pages.end();
}

std::optional<std::string> decoded_name(std::string_view raw, std::string_view page) {
    if (page == "437" || page.empty()) return archive::utf8_from_cp437(raw);
    const iconv_t descriptor = thread_converters.of(page);
    if (descriptor == converters::invalid()) return std::nullopt;
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    std::string out(raw.size() * 4 + 8, '\0');
    char* in_at = const_cast<char*>(raw.data());
    std::size_t in_left = raw.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    if (iconv(descriptor, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        iconv(descriptor, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

std::string_view picked_code_page(std::span<const std::string> raw_names) {
    std::string_view best = "437";
    long best_letters = -1;
    for (const std::string_view page : automatic_code_pages) {
        long letters = 0;
        bool clean = true;
        for (const std::string& raw : raw_names) {
            const auto name = decoded_name(raw, page);
            if (!name) {
                clean = false;
                break;
            }
            for_each_character(*name, [&](char32_t character) {
                if (character < 0x20 || (character >= 0x7F && character < 0xA0) ||
                    (character >= 0x2500 && character <= 0x259F))
                    clean = false;
                else if (std::iswalpha(static_cast<wint_t>(character)))
                    ++letters;
            });
            if (!clean) break;
        }
        if (clean && letters > best_letters) {
            best = page;
            best_letters = letters;
        }
    }
    return best;
}

std::string hex_of(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        hex += digits[static_cast<unsigned char>(byte) >> 4];
        hex += digits[static_cast<unsigned char>(byte) & 0x0F];
    }
    return hex;
}

}  // namespace dosunpack
