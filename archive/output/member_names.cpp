// Member-name rules: everything a hostile archive could use to leave the target is refused
// here, before any file is touched.
#include "archive/output/member_names.h"

#include <cstdint>

#include "archive/dos_names.h"

namespace archive::output {

member_path safe_member_path(std::string_view name) {
    member_path path;
    auto refuse = [&](std::string why) {
        path.components.clear();
        path.refusal = std::move(why);
        return path;
    };
    if (!name.empty() && (name.front() == '/' || name.front() == '\\'))
        return refuse("absolute name refused");
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return refuse("drive letter refused");
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view component = name.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") return refuse("name leading out of the target refused");
        for (char ch : component) {
            if (static_cast<std::uint8_t>(ch) < 0x20 || ch == 0x7F)
                return refuse("name with control characters refused");
        }
        if (component.size() > 255) return refuse("name too long");
        // The machine treats these as devices: a host file of that name could never be
        // reached from DOS, and on DOS itself the data would go to the device.
        if (archive::device_of_name(component) != archive::device_kind::none)
            return refuse("DOS device name refused");
        path.components.emplace_back(component);
    }
    if (path.components.empty()) return refuse("empty name refused");
    return path;
}

std::string numbered_name(std::string_view name, unsigned number, bool folder) {
    const std::size_t dot = folder ? std::string_view::npos : name.rfind('.');
    const std::size_t split = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    return std::string(name.substr(0, split)) + "." + std::to_string(number) +
           std::string(name.substr(split));
}

}  // namespace archive::output
