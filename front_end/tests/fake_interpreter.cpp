// The stand-in command interpreter of the headless ZOKI tests. It writes the files ZOKI reads
// back through the platform's own DOS file services, so they land where the real commands
// would put them.
#include "front_end/tests/fake_interpreter.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <span>

#include "front_end/zoki.h"
#include "platform/command_runner.h"
#include "platform/dos_files.h"

namespace {

constexpr std::string_view work_directory_upper = "C:\\DOS\\KVT$$$.$$$";
constexpr int fake_file_number = 200;

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

fake_interpreter::fake_interpreter() {
    replace_command_runner([this](std::string_view line) { run(line); });
}

// The folders go afterwards, with the machine that used them.
fake_interpreter::~fake_interpreter() {
    replace_command_runner({});
}

void fake_interpreter::start(std::vector<scripted_step> script) {
    in_work_directory_ = false;
    start_headless(std::move(script));
}

std::optional<std::filesystem::path> fake_interpreter::work_directory() const {
    std::filesystem::path dos = machine_directory / "DOS";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dos, error)) {
        if (entry.is_directory() && upper(entry.path().filename().string()) == "KVT$$$.$$$") {
            return entry.path();
        }
    }
    return std::nullopt;
}

void fake_interpreter::make_work_directory() {
    std::filesystem::create_directories(machine_directory / "DOS" / "KVT$$$.$$$");
}

void fake_interpreter::write_file(std::string_view name, const std::string& text) {
    open_for_output(fake_file_number, name);
    write_bytes(fake_file_number, std::as_bytes(std::span(text.data(), text.size())));
    close_file(fake_file_number);
}

void fake_interpreter::run(std::string_view line) {
    lines.emplace_back(line);
    if (line == "subst e: c:\\") {
        if (e_can_be_substituted) substitutions['E'] = "C:\\";
    } else if (line == "subst>suba") {
        std::string listing;
        for (const auto& [drive, target] : substitutions) {
            listing += std::string(1, drive) + ": => " + target + "\r\n";
        }
        write_file("suba", listing_override.value_or(listing));
    } else if (starts_with(line, "subst ") && line.find(" /d") != std::string_view::npos) {
        substitutions.erase(static_cast<char>(std::toupper(static_cast<unsigned char>(line[6]))));
    } else if (line == "subst a: c:\\dos\\kvt$$$.$$$>nul" ||
               line == "subst b: c:\\dos\\kvt$$$.$$$>nul") {
        substitutions[static_cast<char>(std::toupper(static_cast<unsigned char>(line[6])))] =
            std::string(work_directory_upper);
    } else if (line == "deltree -y c:\\dos\\kvt$$$.$$$>nul") {
        if (auto directory = work_directory()) std::filesystem::remove_all(*directory);
    } else if (line == "cd c:\\dos\\kvt$$$.$$$" || line == "cd c:\\dos\\kvt$$$.$$$>nul") {
        if (work_directory()) {
            change_directory("c:\\dos\\kvt$$$.$$$");
            in_work_directory_ = true;
        }
    } else if (line == "cd>dir") {
        write_file("dir", std::string(in_work_directory_ ? work_directory_upper : "C:\\") + "\r\n");
    } else if (line.size() >= 2 && line[0] >= '1' && line[0] <= '8' && line[1] == ' ') {
        // An extractor; ZOKI goes back to the root of C: as soon as it ends.
        in_work_directory_ = false;
        if (!extractor_writes.empty()) write_file(extractor_writes, "unpacked member\r\n");
    }
}

zoki_run run_zoki_headless(fake_interpreter& interpreter, std::vector<scripted_step> script) {
    interpreter.start(std::move(script));
    zoki_run run;
    try {
        run_zoki();
    } catch (const script_ended&) {
        run.script_used_up = true;
    } catch (const program_ended& end) {
        run.program_ended = true;
        run.exit_code = end.exit_code;
        run.failure_message = end.failure_message;
    }
    return run;
}
