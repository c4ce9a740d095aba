// Batch files and the statements COMMAND.COM runs itself: IF, FOR and CALL (at the prompt too),
// GOTO and SHIFT (in a batch file; ignored elsewhere). A batch file's lines are read when it
// starts (up to a Ctrl-Z), each one's parameters and variables replaced, shown after the prompt
// while ECHO is on unless it starts with "@", and run; a label line is never run. Ctrl-C asks
// whether to end every batch file running. Starting another batch file without CALL ends the
// one that started it; one CALLed returns to the line after.
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "archive/dos_names.h"
#include "machine/dos/dos_error.h"
#include "machine/interpreter/batch_statements.h"
#include "machine/interpreter/command_help.h"
#include "machine/interpreter/file_patterns.h"
#include "machine/interpreter/interpreter.h"
#include "machine/interpreter/interrupts.h"
#include "machine/interpreter/terminal_line_reader.h"

namespace dos {

namespace {

// How deep CALLs may nest: a batch file that calls itself without end fails, never exhausts
// the interpreter's stack.
constexpr int deepest_call = 64;

std::optional<std::vector<std::string>> read_batch_lines(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::stringstream text;
    text << stream.rdbuf();
    std::string content = text.str();
    if (std::size_t end = content.find('\x1a'); end != std::string::npos) content.erase(end);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// IF EXIST: a file (not a folder) or device of that name, or any file a wildcard name matches.
bool file_exists(const dos_machine& machine, const std::string& name) {
    if (has_wildcards(name)) {
        auto entries = matching_entries(machine, name);
        if (!entries) return false;
        for (const auto& entry : *entries) {
            if (!entry.is_directory) return true;
        }
        return false;
    }
    try {
        auto resolved = machine.resolve(name);
        if (resolved.device != device_kind::none) return true;
        return resolved.exists && !resolved.is_directory;
    } catch (const dos_error&) {
        return false;
    }
}

// A FOR set's item: a wildcard name stands for the files it matches, its folder as written.
std::vector<std::string> for_values(const dos_machine& machine, const std::string& item) {
    if (!has_wildcards(item)) return {item};
    std::vector<std::string> values;
    std::size_t last = item.find_last_of("\\:");
    std::string folder = last == std::string::npos ? "" : item.substr(0, last + 1);
    if (auto entries = matching_entries(machine, item)) {
        for (const auto& entry : *entries) {
            if (!entry.is_directory) values.push_back(folder + entry.dos_name);
        }
    }
    return values;
}

}  // namespace

int interpreter::run_statement(std::string_view line) {
    statement_words words = first_word(line);
    if (words.first == "IF" || words.first == "FOR" || words.first == "CALL" ||
        words.first == "GOTO" || words.first == "SHIFT") {
        command_context console{machine_};
        int status = 0;
        if (answered_before_running(words.first, {}, words.rest, console, status)) return status;
    }
    if (words.first == "IF") return run_if(words.rest);
    if (words.first == "FOR") return run_for(words.rest);
    if (words.first == "CALL") {
        calling_ = true;
        int status = run_statement(words.rest);
        calling_ = false;
        return status;
    }
    if (words.first == "GOTO") {
        if (batch_) go_to(words.rest);
        return 0;
    }
    if (words.first == "SHIFT") {
        if (batch_) ++batch_->shift;
        return 0;
    }
    return run_redirected(line);
}

int interpreter::run_if(std::string_view text) {
    auto statement = parse_if(text);
    if (!statement) {
        command_context{machine_}.write_error_line("Syntax error");
        return 1;
    }
    bool holds = false;
    switch (statement->kind) {
        case if_statement::test::exist:
            holds = file_exists(machine_, statement->left);
            break;
        case if_statement::test::errorlevel:
            holds = errorlevel_ >= statement->level;
            break;
        case if_statement::test::equal:
            holds = statement->left == statement->right;
            break;
    }
    if (holds == statement->negated) return 0;
    return run_statement(statement->command);
}

int interpreter::run_for(std::string_view text) {
    command_context errors{machine_};
    if (in_for_) {
        errors.write_error_line("FOR cannot be nested");
        return 1;
    }
    auto statement = parse_for(text);
    if (!statement) {
        errors.write_error_line("Syntax error");
        return 1;
    }
    in_for_ = true;
    int status = 0;
    for (const auto& item : statement->set) {
        for (const auto& value : for_values(machine_, item)) {
            if (terminating_ || exit_requested_ || interrupt_pending()) break;
            status =
                run_statement(substitute_variable(statement->command, statement->variable, value));
        }
    }
    in_for_ = false;
    return status;
}

int interpreter::start_batch(const std::filesystem::path& file,
                             std::vector<std::string> parameters) {
    const bool called = calling_;
    calling_ = false;
    auto lines = read_batch_lines(file);
    if (!lines) {
        command_context{machine_}.write_error_line("Batch file missing");
        return 1;
    }
    if (batch_ && !called) {
        // In the place of the batch file running: it does not go on after this one ends.
        batch_->lines = std::move(*lines);
        batch_->parameters = std::move(parameters);
        batch_->shift = 0;
        batch_->next = 0;
        return 0;
    }
    if (batch_depth_ >= deepest_call) {
        command_context{machine_}.write_error_line("Insufficient memory");
        return 1;
    }
    return run_batch(std::move(*lines), std::move(parameters));
}

int interpreter::run_batch(std::vector<std::string> lines, std::vector<std::string> parameters) {
    // On a terminal, Ctrl-C asks rather than ends the interpreter (at the prompt it is caught).
    if (::isatty(0)) catch_interrupts();
    batch_frame frame{std::move(lines), std::move(parameters)};
    batch_frame* outer = batch_;
    batch_ = &frame;
    ++batch_depth_;
    const bool echo_before = echo_on_;
    command_context console{machine_};
    int status = 0;
    while (frame.next < frame.lines.size() && !terminating_ && !exit_requested_) {
        std::string_view text = frame.lines[frame.next++];
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        if (text.empty() || text.front() == ':') continue;
        const bool quiet = text.front() == '@';
        if (quiet) text.remove_prefix(1);
        std::string line = expand_batch_line(text, frame.parameters, frame.shift);
        // Shown as typed at the prompt: a blank line, the prompt and the line.
        if (echo_on_ && !quiet) console.write_line("\r\n" + prompt_text() + line);
        status = run_line(line);
        if (take_interrupt()) ask_terminate();
    }
    batch_ = outer;
    --batch_depth_;
    if (!outer) {
        // Back at the prompt (or the end of "dos /C"): echo as it was, nothing left ending.
        echo_on_ = echo_before;
        terminating_ = false;
    }
    return status;
}

void interpreter::go_to(std::string_view text) {
    const std::string label = goto_label(text);
    for (std::size_t index = 0; index < batch_->lines.size(); ++index) {
        if (line_label(batch_->lines[index]) == label) {
            batch_->next = index + 1;
            return;
        }
    }
    command_context{machine_}.write_error_line("Label not found");
    batch_->next = batch_->lines.size();
}

void interpreter::ask_terminate() {
    command_context console{machine_};
    show_interrupt(console);
    for (;;) {
        console.write("Terminate batch job (Y/N)? ");
        char answer = 0;
        terminal_read read = read_key(console, answer);
        if (read == terminal_read::interrupted) {
            take_interrupt();
            console.write_line("^C");
            continue;
        }
        if (read == terminal_read::ended) answer = 'Y';
        answer = static_cast<char>(std::toupper(static_cast<unsigned char>(answer)));
        if (answer != 'Y' && answer != 'N') {
            console.write_line("");
            continue;
        }
        console.write_line(std::string(1, answer));
        if (answer == 'Y') terminating_ = true;
        return;
    }
}

}  // namespace dos
