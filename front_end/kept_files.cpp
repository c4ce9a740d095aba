// A file of the user's that bears the name of one of ZOKI's own temporary files ("suba", "dir")
// is kept under a free name while ZOKI's file uses the name, and given its name back afterwards.
#include <string>

#include "front_end/zoki.h"
#include "platform/dos_files.h"

std::string keep_aside(std::string_view name) {
    if (!file_exists(name)) return {};
    for (int number = 0; number < 100; ++number) {
        std::string kept =
            "zoki" + std::to_string(number / 10) + std::to_string(number % 10) + ".$$$";
        if (!file_exists(kept)) {
            rename_file(name, kept);
            return kept;
        }
    }
    return {};
}

void put_back(const std::string& kept, std::string_view name) {
    if (!kept.empty()) rename_file(kept, name);
}
