// Parsing of DOS path texts and the names they may hold.
#include "machine/dos/dos_path.h"

#include <algorithm>
#include <array>

#include "machine/dos/dos_error.h"

namespace dos {

bool is_legal_name(std::string_view name) {
    if (name.empty() || name.back() == ' ') return false;
    if (name.find_first_not_of('.') == std::string_view::npos) return false;
    for (char character : name) {
        if (archive::is_refused_name_character(static_cast<unsigned char>(character))) return false;
    }
    return true;
}

// path   = [ drive ":" ] [ "\" ] [ name *( "\" name ) [ "\" ] ]
// drive  = "A"-"Z" / "a"-"z"
// name   = "." / ".." / legal-name            (legal-name: see is_legal_name)
// A trailing dot of a name without extension is dropped ("FOO." is "FOO"), as DOS does.
parsed_path parse_path(std::string_view text) {
    parsed_path result;
    if (text.size() >= 2 && text[1] == ':') {
        char letter = text[0];
        if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
            throw dos_error(error_kind::invalid_drive, std::string(unknown_drive_message));
        }
        result.drive = archive::upper_case(text.substr(0, 1))[0];
        text.remove_prefix(2);
    }
    if (!text.empty() && text.front() == '\\') {
        result.from_root = true;
        text.remove_prefix(1);
    }
    while (!text.empty()) {
        std::size_t end = text.find('\\');
        std::string name(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (name != "." && name != "..") {
            if (name.size() > 1 && name.back() == '.' && name.find('.') == name.size() - 1) {
                name.pop_back();
            }
            if (!is_legal_name(name)) {
                throw dos_error(error_kind::path_not_found, "Path not found");
            }
        }
        result.names.push_back(std::move(name));
    }
    return result;
}

}  // namespace dos
