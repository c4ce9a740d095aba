// The check of what follows an archive's end mark.
#include "archive/decoding/archive_end.h"

#include <string>

namespace archive::decoding {

void check_archive_end(const archive_input& archive, std::uint64_t end, extraction_report& report) {
    const std::uint64_t size = archive.size();
    if (end >= size) return;
    const std::string unknown =
        "unknown bytes after the end of the archive at offset " + std::to_string(end);
    if (size % transfer_block != 0 || size - end >= transfer_block) {
        report.archive_damaged(unknown);
        return;
    }
    std::uint8_t tail[transfer_block];
    const auto got = archive.read_at(end, std::span(tail, static_cast<std::size_t>(size - end)));
    if (!got || *got != size - end) {
        report.archive_failed("the archive cannot be read at offset " + std::to_string(end));
        return;
    }
    for (std::size_t i = 0; i < *got; ++i)
        if (tail[i] != 0x1A && tail[i] != 0x00) {
            report.archive_damaged(unknown);
            return;
        }
    report.note(std::to_string(*got) + " bytes of padding after the end of the archive");
}

}  // namespace archive::decoding
