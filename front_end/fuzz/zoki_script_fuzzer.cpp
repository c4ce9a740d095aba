// Fuzzes whole ZOKI runs: the input bytes become a script of keys and mouse states played on
// the headless machine. No script may crash it, and every extractor line it runs must keep its
// shape: the format's words, then exactly one source and one target word, with no character
// that redirects, pipes or quotes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "front_end/tests/fake_interpreter.h"
#include "front_end/zoki.h"

namespace {

std::vector<scripted_step> script_from(const std::uint8_t* data, std::size_t size) {
    std::vector<scripted_step> script;
    for (std::size_t i = 0; i + 1 < size && script.size() < 400; i += 2) {
        std::uint8_t kind = data[i];
        std::uint8_t value = data[i + 1];
        scripted_step step;
        if (kind < 96) {
            step.key = std::string(1, static_cast<char>(value));
        } else if (kind < 160) {
            const char scans[] = {72, 80, 75, 77, 59, 71, 83};
            step.key = std::string{'\0', scans[value % sizeof scans]};
        } else if (kind < 176) {
            const char* named[] = {"\r", "\x1b", "\b"};
            step.key = named[value % 3];
        } else {
            // A mouse state over the menu or the path panel, x and y on the cell grid.
            step.buttons = kind & 3;
            step.x = 8 * (value % 80);
            step.y = 8 * ((value / 80) % 25 + (kind >> 2) % 12);
        }
        script.push_back(step);
    }
    return script;
}

struct extractor_form {
    std::string prefix;
    std::string suffix;
};

const extractor_form forms[] = {{"1 ", " /e"},           {"2 ", " /e"}, {"3 -d -$ -e ", ""},
                                {"4 x ", " -v -jv -jr"}, {"5 x ", ""},  {"6 x ", ""},
                                {"7 x /i ", ""},         {"8 ", ""}};

// The line is the prefix, a source, one blank, a target and the suffix, the paths without
// blanks or the characters that redirect, pipe or quote.
bool keeps_its_shape(const std::string& line) {
    const extractor_form& form = forms[line[0] - '1'];
    if (line.size() < form.prefix.size() + form.suffix.size() + 1) return false;
    if (line.compare(0, form.prefix.size(), form.prefix) != 0) return false;
    if (line.compare(line.size() - form.suffix.size(), form.suffix.size(), form.suffix) != 0) {
        return false;
    }
    std::string paths =
        line.substr(form.prefix.size(), line.size() - form.prefix.size() - form.suffix.size());
    std::size_t blanks = 0;
    for (char c : paths) {
        unsigned char code = static_cast<unsigned char>(c);
        if (c == ' ') ++blanks;
        if (code < ' ' || code == 127 || c == '<' || c == '>' || c == '|' || c == '"') return false;
    }
    return blanks == 1 && paths.size() <= 2 * 24 + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fake_interpreter machine;
    fake_interpreter* interpreter = &machine;
    interpreter->lines.clear();
    interpreter->substitutions.clear();
    run_zoki_headless(*interpreter, script_from(data, size));
    for (const std::string& line : interpreter->lines) {
        if (line.size() < 2 || line[0] < '1' || line[0] > '8' || line[1] != ' ') continue;
        if (!keeps_its_shape(line)) std::abort();
    }
    return 0;
}
