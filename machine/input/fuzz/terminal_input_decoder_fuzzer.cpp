// Feeds arbitrary bytes to the terminal input decoder, in two reads and with the Esc wait passed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/input/terminal_input_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono_literals;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    terminal_input_decoder decoder;
    const auto start = terminal_input_decoder::clock::now();
    const std::size_t half = size / 2;
    decoder.feed(bytes.substr(0, half), start);
    decoder.feed(bytes.substr(half), start + 1ms);
    for (int i = 0; i < 8; ++i) decoder.expire(start + 20ms * (i + 1));
    for (const auto& key : decoder.keys()) {
        if (key.key.empty() || key.key.size() > 2) __builtin_trap();
    }
    const auto& pointer = decoder.pointer();
    if (pointer.buttons < 0 || pointer.buttons > 7) __builtin_trap();
    return 0;
}
