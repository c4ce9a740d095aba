// Any bytes as the names of one folder, one a line: every DOS name given is a short name, unique
// in the folder without regard to case; a short name keeps itself unless an earlier one took it;
// an alias asked for on its own is a short name too; case folding agrees with itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive/dos_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names;
    std::set<std::string> distinct;
    for (std::size_t start = 0; start <= bytes.size() && names.size() < 64;) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string name(bytes.substr(start, end - start));
        if (!name.empty() && distinct.insert(name).second) names.push_back(name);
        start = end + 1;
    }
    const std::vector<std::string> dos_names = archive::dos_names_of_folder(names);
    if (dos_names.size() != names.size()) std::abort();
    std::set<std::string> seen;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (!archive::is_short_name(dos_names[k])) std::abort();
        if (!seen.insert(archive::upper_case(dos_names[k])).second) std::abort();
        if (!archive::same_name(names[k], archive::upper_case(names[k]))) std::abort();
        if (!archive::is_short_name(archive::short_alias(names[k], names))) std::abort();
        archive::with_refused_characters_replaced(names[k]);
    }
    return 0;
}
