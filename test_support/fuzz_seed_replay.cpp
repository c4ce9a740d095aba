// The main of a fuzz target's seed replay: runs the target's LLVMFuzzerTestOneInput once on
// every file of the folders (or the files) named on the command line, in name order, so that the
// ordinary and sanitizer builds, which have no libFuzzer, still run each target on its seeds.
// Each input is handed over in a buffer of exactly its size, so that a read past its end is seen
// by AddressSanitizer. A crash or abort ends the run with the input's name on the standard
// error; an argument that cannot be read fails it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "test_support/fuzz_target.h"

namespace {

bool replay(const std::filesystem::path& input) {
    std::ifstream file(input, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return false;
    }
    const std::vector<char> contents((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    const auto exact = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(contents.size(), 1));
    std::copy(contents.begin(), contents.end(), exact.get());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", input.c_str(), contents.size());
    LLVMFuzzerTestOneInput(exact.get(), contents.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path argument = argv[i];
        std::error_code error;
        std::vector<std::filesystem::path> inputs;
        if (std::filesystem::is_directory(argument, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(argument, error))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
            std::sort(inputs.begin(), inputs.end());
        } else {
            inputs.push_back(argument);
        }
        for (const auto& input : inputs) {
            if (!replay(input)) return 1;
            ++replayed;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed\n", replayed);
    return replayed ? 0 : 1;
}
