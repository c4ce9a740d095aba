// The UTF-8 forms of the 256 code page 437 bytes, built once from the DOS character table.
#include "machine/display/terminal_cp437.h"

#include <array>
#include <string>

#include "archive/code_page_437.h"

namespace {

const std::array<std::string, 256>& utf8_table() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> built;
        for (std::size_t i = 0; i < built.size(); ++i) {
            archive::append_utf8(built[i],
                                 archive::code_point_of_cp437(static_cast<std::uint8_t>(i)));
        }
        return built;
    }();
    return table;
}

}  // namespace

std::string_view cp437_to_utf8(std::uint8_t code) {
    return utf8_table()[code];
}

std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point) {
    return archive::cp437_of_code_point(code_point);
}
