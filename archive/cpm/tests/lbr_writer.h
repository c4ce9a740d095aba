// The tests' LBR writer: a library as NULU lays one out, of the members given (name, bytes).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace archive::cpm::testing {

// The directory's sectors, then each member's, with its CRC, a date (day 3000, 19 March 1986,
// 12:00) and its pad count; a deleted entry "GONE.TXT" when asked, unused entries after.
std::string lbr_of(const std::vector<std::pair<std::string, std::string>>& members,
                   bool deleted_entry = true);

}  // namespace archive::cpm::testing
