// Feeds arbitrary bytes to the command-line and DOS path parsers: they must never crash, a
// parsed line never keeps a redirection operator outside double quotes, a pipe's commands keep
// every byte but the "|" between them, and a program's words never keep a double quote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine/dos/dos_error.h"
#include "machine/dos/dos_path.h"
#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/parsed_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    auto parsed = dos::parse_command_line(line);
    bool quoted = false;
    for (char character : parsed.command) {
        if (character == '"') quoted = !quoted;
        if (!quoted && (character == '<' || character == '>')) std::abort();
    }
    // A pipe's commands hold every byte of the line but the "|" they were cut at.
    std::size_t kept = 0;
    auto commands = dos::split_pipeline(line);
    for (const auto& command : commands) kept += command.size();
    if (kept + commands.size() - 1 != line.size()) {
        std::abort();
    }
    auto words = dos::split_command(parsed.command, dos::is_builtin_name);
    dos::split_arguments(words.tail);
    // A program's words never keep a double quote.
    for (const auto& word : dos::split_program_words(words.tail)) {
        if (word.find('"') != std::string::npos) std::abort();
    }
    try {
        auto path = dos::parse_path(line);
        for (const auto& name : path.names) {
            if (name != "." && name != ".." && !dos::is_legal_name(name)) std::abort();
        }
    } catch (const dos::dos_error&) {
    }
    return 0;
}
