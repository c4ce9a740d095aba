// Feeds arbitrary bytes to the batch file line parsers and, as keys, to the prompt's line
// editor: nothing crashes, a parsed IF or FOR always has a command, a label holds at most 8
// characters, and what the editor sends, played on a model terminal (a row of cells, a cursor
// that backspaces move), always shows exactly its line with the cursor where the editor has it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "machine/display/terminal_cp437.h"
#include "machine/interpreter/batch_statements.h"
#include "machine/interpreter/line_editor.h"

namespace {

void check_statements(std::string_view text) {
    const std::vector<std::string> parameters = {"T", "one", "two"};
    dos::expand_batch_line(text, parameters, text.size() % 4);
    for (const auto& word : dos::split_batch_parameters(text)) {
        if (word.empty()) std::abort();
    }
    if (auto statement = dos::parse_if(text); statement && statement->command.empty()) {
        std::abort();
    }
    if (auto statement = dos::parse_for(text); statement && statement->command.empty()) {
        std::abort();
    }
    if (dos::goto_label(text).size() > 8) std::abort();
    if (auto label = dos::line_label(text); label && label->size() > 8) std::abort();
}

// The editor's output on a row of cells; Enter and F7, which start new rows, are left out.
void check_editor(std::string_view bytes) {
    dos::line_editor editor;
    editor.start("C:\\>");
    std::vector<std::string> cells;
    std::size_t cursor = 0;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        std::string key(1, bytes[index]);
        if (bytes[index] == '\0' && index + 1 < bytes.size()) key += bytes[++index];
        if (key == "\r" || key == std::string{'\0', 'A'}) continue;
        const std::string shown = editor.take(key);
        for (std::size_t at = 0; at < shown.size(); ++at) {
            const auto byte = static_cast<unsigned char>(shown[at]);
            if (byte == '\b') {
                if (cursor == 0) std::abort();
                --cursor;
                continue;
            }
            std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            std::string cell = shown.substr(at, length);
            at += length - 1;
            if (cursor == cells.size()) cells.emplace_back();
            cells[cursor++] = cell;
        }
        const std::string& line = editor.line();
        if (line.size() > dos::line_editor::longest_line) std::abort();
        for (std::size_t cell = 0; cell < cells.size(); ++cell) {
            std::string_view expected =
                cell < line.size() ? cp437_to_utf8(static_cast<std::uint8_t>(line[cell])) : " ";
            if (cells[cell] != expected) std::abort();
        }
        if (cells.size() < line.size()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    check_statements(text);
    check_editor(text);
    return 0;
}
