// dosunpack's command line: dosunpack [options] PATH... -o DEST
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host_tools/dosunpack/collection_run.h"

namespace dosunpack {

struct parsed_command {
    std::optional<run_options> options;  // none: bad usage (problem says why) or help/version
    std::string problem;
    bool help = false;
    bool version = false;
};

// Options: -o/--output DEST, -r/--recursive, --depth N, --max-total SIZE (bytes, or with K, M
// or G), -j/--jobs N, --list [--long], --test, --hash sha256|sha1|md5, --codepage
// 437|850|852|866|932|auto, -q/--quiet, --existing rename|skip|replace, --report FILE ("-":
// the standard output), --help, --version; "--opt=value" works as well.
parsed_command parse_command(const std::vector<std::string>& words, int cores);

extern const char* const usage_text;

}  // namespace dosunpack
