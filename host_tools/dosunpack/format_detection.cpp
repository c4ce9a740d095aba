// The checks of every format of the table, at the file's start first; only when none holds,
// those for an archive behind a self-extracting program, in the same order.
#include "host_tools/dosunpack/format_detection.h"

namespace dosunpack {

detected_format detect_format(std::span<const std::uint8_t> file) {
    const auto formats = archive::archive_formats();
    for (const bool behind_program : {false, true}) {
        for (const archive::archive_format& format : formats) {
            const auto detect = behind_program ? format.detect_behind_program : format.detect;
            if (detect == nullptr) continue;
            const archive::detection found = detect(file, file.size());
            if (found != archive::detection::none)
                return {&format, found == archive::detection::later_volume};
        }
    }
    return {};
}

std::string_view format_name(const detected_format& format) {
    if (format.format == nullptr) return "not an archive";
    if (format.later_volume) return "later volume";
    return format.format->name;
}

}  // namespace dosunpack
