// The rules of DOS names that every part of the machine shares: the characters DOS refuses in a
// name, DOS's case folding (code page 437's letters included), whether a host name is a short
// 8.3 DOS name as it stands, and the 8.3 alias under which a host name that is not one is shown
// and reached. Host names are UTF-8; a character counts as one when code page 437 holds it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// The printable characters DOS refuses anywhere in a name. Control characters (0x00-0x1F, 0x7F)
// are refused too, and so is a name ending in a dot or a blank (DOS would drop them).
inline constexpr std::string_view refused_name_characters = "\"*+,/:;<=>?[\\]|";

// True for a control character or one of refused_name_characters.
bool is_refused_name_character(char32_t character);

// Upper case as DOS shows names: a-z, and the letters code page 437 holds in both cases
// (ç ü é ä å æ ö ñ become Ç Ü É Ä Å Æ Ö Ñ). Bytes that are not UTF-8 stay as they are.
std::string upper_case(std::string_view text);
// The same name for DOS: equal once both are upper-cased as above ("café.zip" is "CAFÉ.ZIP").
bool same_name(std::string_view left, std::string_view right);

// True when host_name can be a DOS name as it stands: 1 to 8 characters, then optionally a dot
// and 1 to 3 characters; every character printable ASCII or in code page 437, never a blank,
// a dot elsewhere or a refused character; and not a device name (CON, NUL.TXT, ...).
bool is_short_name(std::string_view host_name);

// host_name with each refused character (and a trailing dot or blank) written as "_"; the name
// an extractor gives a member DOS could not hold as it is.
std::string with_refused_characters_replaced(std::string_view host_name);

// The 8.3 alias of a host name (see README "How aliases are made"): up to two of its first
// letters, four hexadecimal digits of a hash of the whole name, "~", a number, and up to three
// letters of its extension: "rar3-vols.part1.rar" is "RA4BAF~1.RAR". It depends only on the
// name; folder_names (the folder's other entries, host_name among them or not) matter only so
// that it never equals one of their DOS names or another alias made from the same letters and
// hash, in which case the number grows. The result is upper case and always a short name.
std::string short_alias(std::string_view host_name, const std::vector<std::string>& folder_names);

// The DOS name of each entry of a folder, in the order given: a short name upper-cased, unless
// an entry earlier in byte order has the same DOS name (names differing only in case); every
// other entry gets its alias.
std::vector<std::string> dos_names_of_folder(const std::vector<std::string>& folder_names);

}  // namespace dos
