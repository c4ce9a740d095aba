// Member names the archive holds as bytes without an encoding flag, decoded from the DOS code
// page they were written in (437 unless told otherwise; the others through iconv), and the page
// chosen for an archive's names when the user leaves it to the run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dosunpack {

// The code pages a run can be told: "437", "850", "852", "866", "932"; "auto" picks among
// automatic_code_pages.
bool known_code_page(std::string_view page);
inline constexpr std::string_view automatic_code_pages[] = {"437", "850", "866", "932"};

// The name in UTF-8; none when its bytes are no text of that page (a cut double-byte
// character in 932). Code page 437 is every byte a character, as the extractors show it.
std::optional<std::string> decoded_name(std::string_view raw, std::string_view page);

// The page among automatic_code_pages in which every name decodes without control or
// box-drawing characters and with the most letters; 437 on a tie, and when none does.
std::string_view picked_code_page(std::span<const std::string> raw_names);

// The bytes as lower-case hex digits, two a byte.
std::string hex_of(std::string_view bytes);

}  // namespace dosunpack
