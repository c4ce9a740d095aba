// Conversions between GB2312 and UTF-8 over glibc iconv. Each call opens its own conversion
// descriptor, so the functions are safe to call from anywhere and keep no state.
#include "machine/display/gb2312/gb2312_conversion.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace machine {
namespace {

class iconv_descriptor {
  public:
    iconv_descriptor(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {
        if (descriptor_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~iconv_descriptor() { iconv_close(descriptor_); }
    iconv_descriptor(const iconv_descriptor&) = delete;
    iconv_descriptor& operator=(const iconv_descriptor&) = delete;

    // Converts all of input, stopping at the first character that cannot be converted
    // (EILSEQ) or that is cut off at the end (EINVAL).
    text_conversion convert(std::string_view input) {
        text_conversion result;
        char* in = const_cast<char*>(input.data());
        std::size_t in_left = input.size();
        char buffer[256];
        while (in_left > 0) {
            char* out = buffer;
            std::size_t out_left = sizeof buffer;
            std::size_t status = iconv(descriptor_, &in, &in_left, &out, &out_left);
            result.text.append(buffer, static_cast<std::size_t>(out - buffer));
            if (status == static_cast<std::size_t>(-1) && errno != E2BIG) {
                result.complete = false;
                result.failed_at = input.size() - in_left;
                return result;
            }
        }
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        iconv(descriptor_, nullptr, nullptr, &out, &out_left);  // flush any shift state
        result.text.append(buffer, static_cast<std::size_t>(out - buffer));
        return result;
    }

  private:
    iconv_t descriptor_;
};

}  // namespace

text_conversion utf8_from_gb2312(std::string_view gb2312_text) {
    return iconv_descriptor("UTF-8", "GB2312").convert(gb2312_text);
}

text_conversion gb2312_from_utf8(std::string_view utf8_text) {
    return iconv_descriptor("GB2312", "UTF-8").convert(utf8_text);
}

std::optional<char32_t> code_point_of_gb2312_pair(unsigned char first, unsigned char second) {
    if (first < 0xA1 || first == 0xFF || second < 0xA1 || second == 0xFF) return std::nullopt;
    const char pair[2] = {static_cast<char>(first), static_cast<char>(second)};
    text_conversion converted =
        iconv_descriptor("UTF-32LE", "GB2312").convert(std::string_view(pair, 2));
    if (!converted.complete || converted.text.size() != 4) return std::nullopt;
    const auto byte = [&](int index) {
        return static_cast<char32_t>(static_cast<unsigned char>(converted.text[index]));
    };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

}  // namespace machine
