// The formats the readers know, one entry each: the name reports and listings use, the
// extractor program ("1".."8") that reads it, its file extensions, how a file's content shows
// it and its reader. The extractor tool, dosunpack and the format detection all go by this
// table; a new format is one entry here and its reader.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "archive/extraction.h"

namespace archive {

// What a format's check finds in a file.
enum class detection {
    none,          // not this format
    archive,       // an archive (or image) of it, to be read
    later_volume,  // a later volume of a set, read with its first volume
};

// head is the file's first bytes (all of it when it is small), size the file's size.
using detect_function = detection (*)(std::span<const std::uint8_t> head, std::uint64_t size);
using reader_function = void (*)(const extraction_request&, member_output&, extraction_report&);

inline constexpr char dosunpack_only = '\0';

struct archive_format {
    std::string_view name;  // "ZIP", "FAT image": the word the reports and listings use
    // The extractor program that reads it, '1'..'8'; dosunpack_only for a format that only
    // dosunpack reads.
    char tool;
    // Upper case, unused ones empty; the first is what the tool adds to a source typed
    // without one.
    std::array<std::string_view, 3> extensions;
    detect_function detect;  // the format at the file's start
    // The format behind a self-extracting program; null for a format that has none.
    detect_function detect_behind_program;
    reader_function reader;
};

// In the order the checks run: the first whose detect holds decides, and only when none does
// are the checks for an archive behind a program made, in the same order.
std::span<const archive_format> archive_formats();
// The first format the tool of this name reads ("3", "8.EXE"); null for any other name.
const archive_format* format_of_tool(std::string_view tool_name);

// The checks that are more than a signature, each beside its format's reader.
namespace rar {
detection detect_rar(std::span<const std::uint8_t> head, std::uint64_t size);
detection detect_rar_behind_program(std::span<const std::uint8_t> head, std::uint64_t size);
detection detect_rar13(std::span<const std::uint8_t> head, std::uint64_t size);
detection detect_rar13_behind_program(std::span<const std::uint8_t> head, std::uint64_t size);
}  // namespace rar
namespace lzh {
detection detect_lzh(std::span<const std::uint8_t> head, std::uint64_t size);
detection detect_lzh_behind_program(std::span<const std::uint8_t> head, std::uint64_t size);
}  // namespace lzh
namespace arc {
detection detect_arc(std::span<const std::uint8_t> head, std::uint64_t size);
detection detect_pak(std::span<const std::uint8_t> head, std::uint64_t size);
}  // namespace arc
namespace cd {
detection detect_iso(std::span<const std::uint8_t> head, std::uint64_t size);
detection detect_high_sierra(std::span<const std::uint8_t> head, std::uint64_t size);
detection detect_raw_cd(std::span<const std::uint8_t> head, std::uint64_t size);
detection detect_cue(std::span<const std::uint8_t> head, std::uint64_t size);
}  // namespace cd

}  // namespace archive
