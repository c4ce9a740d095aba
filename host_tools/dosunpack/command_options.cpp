// Parsing the words one by one; a value is the next word or follows "=".
#include "host_tools/dosunpack/command_options.h"

#include <charconv>

#include "host_tools/dosunpack/name_decoding.h"

namespace dosunpack {

const char* const usage_text =
    "Usage: dosunpack [options] PATH... -o DEST\n"
    "       dosunpack --list|--test [options] PATH...\n"
    "Unpacks the DOS-era archives and disk images among the files and folders named (ZIP, ARJ,\n"
    "LZH, RAR, ARC, PAK, DDI, HD-COPY and FAT images, CD-ROM images: ISO, BIN, CUE, told apart\n"
    "by their content; also ZOO, HA, ACE, UC2, SZDD and KWAJ (README.TX_), CAB, SQZ,\n"
    "HYP, SQ, Crunch and LBR) into\n"
    "DEST/<path of the file>/.\n"
    "  -o, --output DEST   where the unpacked files go\n"
    "  -r, --recursive     unpack what the archives hold again, into NAME.unpacked/\n"
    "      --depth N       archives inside archives down to N levels (default 8)\n"
    "      --max-total N   write at most N bytes in all (K, M, G; default 20 times the input,\n"
    "                      at most 4G and at least 16M)\n"
    "  -j, --jobs N        unpack N files at once (default: the number of cores)\n"
    "      --list          list the members (size, packed size, method, CRC, DOS date and\n"
    "                      time, attributes, name), write nothing into DEST; --long adds notes\n"
    "      --test          read and check every member, write nothing\n"
    "      --hash H        each member's and archive's sha256, sha1 or md5 into the --report\n"
    "      --codepage CP   names without an encoding flag: 437 (default), 850, 852, 866,\n"
    "                      932, or auto (the likeliest of 437, 850, 866 and 932)\n"
    "      --attributes    a member DOS marks read-only is written without write permission\n"
    "  -q, --quiet         only what failed, and the summary\n"
    "      --existing R    a file found in DEST under a member's name: rename (the\n"
    "                      member goes under NAME.2.EXT), skip (the member), replace\n"
    "      --report FILE   one line of JSON per archive: format, members, outcome, time\n"
    "                      (\"-\": the standard output, the other lines to the error output)\n"
    "      --help, --version\n"
    "Exit code: 0 when every archive unpacked cleanly, 1 when one failed, 2 for bad usage.\n";

namespace {

std::optional<std::uint64_t> number_of(std::string_view text, bool size_suffix) {
    std::uint64_t multiplier = 1;
    if (size_suffix && !text.empty()) {
        const char last = text.back();
        multiplier = last == 'K' || last == 'k'   ? 1ull << 10
                     : last == 'M' || last == 'm' ? 1ull << 20
                     : last == 'G' || last == 'g' ? 1ull << 30
                                                  : 1;
        if (multiplier != 1) text.remove_suffix(1);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    if (value > UINT64_MAX / multiplier) return {};
    return value * multiplier;
}

}  // namespace

parsed_command parse_command(const std::vector<std::string>& words, int cores) {
    parsed_command parsed;
    run_options options;
    options.jobs = std::max(1, cores);
    bool have_destination = false;
    const auto fail = [&parsed](std::string problem) {
        parsed.problem = std::move(problem);
        return parsed;
    };
    for (std::size_t at = 0; at < words.size(); ++at) {
        std::string word = words[at];
        std::optional<std::string> inline_value;
        if (word.starts_with("--") && word.find('=') != std::string::npos) {
            inline_value = word.substr(word.find('=') + 1);
            word.erase(word.find('='));
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inline_value) return inline_value;
            if (at + 1 < words.size()) return words[++at];
            return std::nullopt;
        };
        if (word == "--help" || word == "-h") {
            parsed.help = true;
            return parsed;
        }
        if (word == "--version") {
            parsed.version = true;
            return parsed;
        }
        if (word == "-o" || word == "--output") {
            const auto destination = value();
            if (!destination || destination->empty()) return fail(word + " needs a folder");
            options.destination = *destination;
            have_destination = true;
        } else if (word == "-r" || word == "--recursive") {
            options.recursive = true;
        } else if (word == "--list") {
            options.listing = true;
        } else if (word == "--long") {
            options.long_listing = true;
        } else if (word == "--test" || word == "-t") {
            options.testing = true;
        } else if (word == "--attributes") {
            options.attributes = true;
        } else if (word == "--quiet" || word == "-q") {
            options.quiet = true;
        } else if (word == "--hash") {
            const auto kind = value();
            const auto known = kind ? hash_kind_of(*kind) : std::nullopt;
            if (!known) return fail("--hash takes sha256, sha1 or md5");
            options.hash = *known;
        } else if (word == "--codepage") {
            const auto page = value();
            if (!page || !known_code_page(*page))
                return fail("--codepage takes 437, 850, 852, 866, 932 or auto");
            options.code_page = *page;
        } else if (word == "--depth" || word == "--jobs" || word == "-j" || word == "--max-total") {
            const auto text = value();
            const auto number = text ? number_of(*text, word == "--max-total") : std::nullopt;
            if (!number || *number == 0) return fail(word + " needs a whole number above 0");
            if (word == "--max-total") {
                options.max_total = *number;
            } else if (*number > 1024) {
                return fail(word + " takes at most 1024");
            } else if (word == "--depth") {
                options.depth = static_cast<int>(*number);
            } else {
                options.jobs = static_cast<int>(*number);
            }
        } else if (word == "--existing") {
            const auto rule = value();
            if (rule == "rename") {
                options.existing = found_names::number;
            } else if (rule == "skip") {
                options.existing = found_names::skip;
            } else if (rule == "replace") {
                options.existing = found_names::replace;
            } else {
                return fail("--existing takes rename, skip or replace");
            }
        } else if (word == "--report") {
            const auto file = value();
            if (!file || file->empty()) return fail("--report needs a file");
            options.report = *file;
        } else if (word.starts_with("-") && word.size() > 1) {
            return fail("unknown option " + word);
        } else {
            options.paths.emplace_back(word);
        }
    }
    if (options.paths.empty()) return fail("no file or folder named");
    if (options.listing && options.testing) return fail("--list and --test: one of them");
    if (options.long_listing && !options.listing) return fail("--long goes with --list");
    if (options.hash != hash_kind::none && options.report.empty())
        return fail("--hash goes with --report: the hashes go into it");
    if (!have_destination && !options.reads_only()) return fail("no destination: -o DEST");
    parsed.options = std::move(options);
    return parsed;
}

}  // namespace dosunpack
