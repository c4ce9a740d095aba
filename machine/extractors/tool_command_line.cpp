// Tool command lines. Grammar per tool (words split at blanks by the interpreter):
//   1, 2:      SOURCE [TARGET] [/switch...]          (disk images; /E ignored)
//   3:         [-switch...] SOURCE [TARGET]          (-d keeps folders; -$ -e ignored)
//   4:         x|e SOURCE [TARGET] [-switch...]      (-v follows volumes, -jr goes on past damage)
//   5, 6:      x|e SOURCE [TARGET]
//   7:         x|e [/switch...] SOURCE [TARGET]      (/I ignored)
//   8:         SOURCE [TARGET]
// "x" keeps folders, "e" puts every member straight into the target.
#include "machine/extractors/tool_command_line.h"

namespace extractors {

using namespace archive;
namespace {

std::string lower(std::string text) {
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    return text;
}

bool takes_command_word(char tool) {
    return tool == '4' || tool == '5' || tool == '6' || tool == '7';
}

}  // namespace

std::string usage_of(const archive_format& format) {
    const std::string source = "SOURCE." + std::string(format.extensions[0]) + " TARGET";
    switch (format.tool) {
        case '1':
        case '2':
            return std::string("Usage: ") + format.tool + " " + source + " /E";
        case '3':
            return "Usage: 3 -d -$ -e " + source;
        case '4':
            return "Usage: 4 x " + source + " -v -jv -jr";
        case '7':
            return "Usage: 7 x /i " + source;
        case '8':
            return "Usage: 8 " + source;
    }
    return std::string("Usage: ") + format.tool + " x " + source;
}

std::optional<tool_invocation> parse_tool_line(const archive_format& format,
                                               const std::vector<std::string>& words,
                                               std::string& problem) {
    const char tool = format.tool;
    tool_invocation invocation;
    // ZIP keeps folders only with -d, as PKUNZIP does.
    invocation.keep_folders = tool != '3';
    std::vector<std::string> paths;
    bool command_seen = !takes_command_word(tool);
    for (const std::string& word : words) {
        if (word.empty()) continue;
        const bool dash = word[0] == '-' && word.size() > 1;
        // A switch is short: "/E", "/I"; a longer word with '/' in it is a path.
        const bool slash = word[0] == '/' && word.size() > 1 && word.size() <= 4 &&
                           word.find('/', 1) == std::string::npos;
        if (dash || slash) {
            const std::string option = lower(word.substr(1));
            if (tool == '3' && option == "d") invocation.keep_folders = true;
            if (tool == '4' && option == "v") invocation.follow_volumes = true;
            if (tool == '4' && option == "jr") invocation.continue_past_damage = true;
            continue;
        }
        if (!command_seen) {
            const std::string command = lower(word);
            if (command == "x" || command == "e") {
                invocation.keep_folders = command == "x";
                command_seen = true;
                continue;
            }
            problem = "unknown command " + word;
            return std::nullopt;
        }
        paths.push_back(word);
    }
    if (paths.empty() || paths.size() > 2) {
        problem = paths.empty() ? "no source given" : "too many paths";
        return std::nullopt;
    }
    invocation.source = paths[0];
    invocation.target = paths.size() > 1 ? paths[1] : ".";
    return invocation;
}

}  // namespace extractors
