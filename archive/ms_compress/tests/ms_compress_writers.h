// The tests' own writers of COMPRESS.EXE's files: SZDD with its missing letter stored (which
// mscompress never stores), QBasic's variant, and KWAJ in every method with its optional header
// fields. Their output is checked against libmspack's reading of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace archive::ms_compress::testing {

// COMPRESS.EXE's LZSS of data, its window's first byte at start.
std::string lzss_packed(const std::string& data, std::size_t start);

std::string szdd_file(const std::string& data, char missing_letter);
std::string qbasic_file(const std::string& data);

struct kwaj_fields {
    std::optional<std::uint32_t> size;
    std::optional<std::string> name, extension, extra_text;
    bool unknown_fields = false;  // the flags 0x02 and 0x04, with a few bytes of their own
};

// method 0-4; method 3 with fixed code lengths stored in the kind given (0-3), or (4) codes of
// many lengths stored in several kinds.
std::string kwaj_file(const std::string& data, int method, const kwaj_fields& fields,
                      int code_kind = 0);

}  // namespace archive::ms_compress::testing
