// The rules of DOS names that the machine and the archive readers share: the characters DOS
// refuses in a name, DOS's case folding (code page 437's letters included), whether a host name
// is a short 8.3 DOS name as it stands, the 8.3 alias under which a host name that is not one
// is shown and reached, and the device names DOS keeps. Host names are UTF-8; a character
// counts as one when code page 437 holds it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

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

// The aliases a host name may take, in the order they are tried (see README "How aliases are
// made"): up to six of its first letters, "~1" to "~4" and up to three letters of its extension
// ("zip_deflate.zip": ZIP_DE~1.ZIP to ZIP_DE~4.ZIP), then two letters, four hexadecimal digits
// of a hash of the whole name and "~1", "~2" ... (ZIxxxx~1.ZIP), the letters and then the
// digits giving way as the number grows, down to one character before "~999999". Every one is
// an upper-case short name. The first of them that taken refuses; empty when it takes them all.
std::string free_alias(std::string_view host_name,
                       const std::function<bool(const std::string&)>& taken);

// An alias for a new host file of the name host_name in a folder holding folder_names (the
// name among them or not): the first of host_name's aliases that is none of the folder's DOS
// names as dos_names_of_folder gives them, real names and aliases alike ("zip_deflate.zip"
// beside a file of that name is ZIP_DE~2.ZIP); empty when none is left.
std::string short_alias(std::string_view host_name, const std::vector<std::string>& folder_names);

// The DOS name of each entry of a folder, in the order given: a short name upper-cased, unless
// an entry earlier in byte order has the same DOS name (names differing only in case); every
// other entry, in byte order, gets the first of its aliases that no real short name of the
// folder and no alias given before holds, so that names which clash are numbered in byte order.
// An entry past a million clashing names is left with an empty name (reached by its own only).
std::vector<std::string> dos_names_of_folder(const std::vector<std::string>& folder_names);

enum class device_kind { none, nul, console, other };

// NUL, CON, PRN, AUX, CLOCK$, COM1-COM4, LPT1-LPT3 in any case, with or without an extension.
device_kind device_of_name(std::string_view name);

}  // namespace archive
