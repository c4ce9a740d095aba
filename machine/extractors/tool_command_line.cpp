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
namespace {

std::string lower(std::string text) {
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    return text;
}

bool takes_command_word(archive_format format) {
    return format == archive_format::arj || format == archive_format::lzh ||
           format == archive_format::rar || format == archive_format::pak;
}

}  // namespace

std::optional<archive_format> format_of_tool(const std::string& tool_name) {
    std::string name = lower(tool_name);
    for (const char* suffix : {".exe", ".com"}) {
        if (name.size() > 4 && name.ends_with(suffix)) name.resize(name.size() - 4);
    }
    if (name.size() != 1 || name[0] < '1' || name[0] > '8') return std::nullopt;
    return static_cast<archive_format>(name[0] - '1');
}

std::string default_extension(archive_format format) {
    switch (format) {
        case archive_format::ddi:
            return "DDI";
        case archive_format::img:
            return "IMG";
        case archive_format::zip:
            return "ZIP";
        case archive_format::arj:
            return "ARJ";
        case archive_format::lzh:
            return "LZH";
        case archive_format::rar:
            return "RAR";
        case archive_format::pak:
            return "PAK";
        case archive_format::arc:
            return "ARC";
    }
    return "";
}

std::string usage_of(archive_format format) {
    switch (format) {
        case archive_format::ddi:
            return "Usage: 1 SOURCE.DDI TARGET /E";
        case archive_format::img:
            return "Usage: 2 SOURCE.IMG TARGET /E";
        case archive_format::zip:
            return "Usage: 3 -d -$ -e SOURCE.ZIP TARGET";
        case archive_format::arj:
            return "Usage: 4 x SOURCE.ARJ TARGET -v -jv -jr";
        case archive_format::lzh:
            return "Usage: 5 x SOURCE.LZH TARGET";
        case archive_format::rar:
            return "Usage: 6 x SOURCE.RAR TARGET";
        case archive_format::pak:
            return "Usage: 7 x /i SOURCE.PAK TARGET";
        case archive_format::arc:
            return "Usage: 8 SOURCE.ARC TARGET";
    }
    return "";
}

std::optional<tool_invocation> parse_tool_line(archive_format format,
                                               const std::vector<std::string>& words,
                                               std::string& problem) {
    tool_invocation invocation;
    invocation.format = format;
    // ZIP keeps folders only with -d, as PKUNZIP does.
    invocation.keep_folders = format != archive_format::zip;
    std::vector<std::string> paths;
    bool command_seen = !takes_command_word(format);
    for (const std::string& word : words) {
        if (word.empty()) continue;
        const bool dash = word[0] == '-' && word.size() > 1;
        // A switch is short: "/E", "/I"; a longer word with '/' in it is a path.
        const bool slash = word[0] == '/' && word.size() > 1 && word.size() <= 4 &&
                           word.find('/', 1) == std::string::npos;
        if (dash || slash) {
            const std::string option = lower(word.substr(1));
            if (format == archive_format::zip && option == "d") invocation.keep_folders = true;
            if (format == archive_format::arj && option == "v") invocation.follow_volumes = true;
            if (format == archive_format::arj && option == "jr")
                invocation.continue_past_damage = true;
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
