// The sample archives of the old ZIP methods, one per method, and the three originals their
// members hold, found in the shared fixture folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "test_support/files.h"

namespace archive::zip::legacy::testing {

inline const std::filesystem::path fixtures = ZOKI_FIXTURE_DIRECTORY;

inline constexpr std::array<const char*, 7> sample_archives = {
    "Zip.shrink.zip",  "Zip.reduce1.zip", "Zip.reduce2.zip",  "Zip.reduce3.zip",
    "Zip.reduce4.zip", "Zip.implode.zip", "Zip.deflate64.zip"};

// A whole file as a string or as a vector of bytes.
template <typename bytes>
bytes read_whole(const std::filesystem::path& path) {
    const std::string whole = test_support::read_file(path);
    return bytes(whole.begin(), whole.end());
}

// The originals by their size: the samples hold one text, one program and one picture. The
// archives hold the text with CR LF line ends, the original folder with LF.
template <typename bytes>
std::map<std::uint64_t, bytes> originals_by_size() {
    std::map<std::uint64_t, bytes> originals;
    for (const char* name : {"exe/test.exe", "jpg/test.jpg"}) {
        auto original = read_whole<bytes>(fixtures / "originals" / name);
        originals[original.size()] = std::move(original);
    }
    bytes text;
    for (const auto byte : read_whole<bytes>(fixtures / "originals" / "тест.txt")) {
        if (byte == '\n') text.push_back('\r');
        text.push_back(byte);
    }
    originals[text.size()] = std::move(text);
    return originals;
}

}  // namespace archive::zip::legacy::testing
