// Helpers for the ARJ tests: the shared temporary folder and whole-file reads and writes, the
// tree of files under a folder, and running Debian's arj quietly.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace archive::arj {

using test_support::read_bytes;
using test_support::read_file;
using test_support::temporary_folder;
using test_support::write_file;

// Every regular file under root, by its path relative to root with '/' between folders.
inline std::map<std::string, std::string> file_tree(const std::filesystem::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            tree[std::filesystem::relative(entry.path(), root).generic_string()] =
                read_file(entry.path());
    return tree;
}

inline bool arj_available() {
    return std::system("command -v arj >/dev/null 2>&1") == 0;
}

// Runs "arj ARGUMENTS" in folder, its output discarded; true when it succeeded.
inline bool run_arj(const std::filesystem::path& folder, const std::string& arguments) {
    const std::string command =
        "cd '" + folder.string() + "' && arj " + arguments + " >/dev/null 2>&1 </dev/null";
    return std::system(command.c_str()) == 0;
}

// Text that compresses well, bytes that do not, and long runs: together they reach every kind
// of token and several blocks.
inline std::map<std::string, std::string> sample_tree() {
    std::string text;
    for (int line = 0; line < 6000; ++line)
        text += "line " + std::to_string(line * 7919 % 10007) + " of the sample text\r\n";
    std::string noise;
    std::uint32_t state = 12345;
    for (int i = 0; i < 70000; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 24);
    }
    return {{"text.txt", text},
            {"noise.bin", noise},
            {"empty.dat", ""},
            {"sub/zeros.bin", std::string(100000, '\0')},
            {"sub/deeper/short.txt", "x"}};
}

inline void write_tree(const std::filesystem::path& root,
                       const std::map<std::string, std::string>& tree) {
    for (const auto& [name, bytes] : tree) write_file(root / name, bytes);
}

}  // namespace archive::arj
