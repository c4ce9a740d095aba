// The extractor tool, installed as "1" to "8": the name it is started by picks the format, the
// command line gives the source and the target, and the reader of that format unpacks. Every run
// leaves its record in extractions.log, one cut short by a signal too, and whatever fails on
// the way is said as the run's error.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/output/cut_short_record.h"
#include "archive/output/host_member_output.h"
#include "archive/output/output_limit.h"
#include "archive/rar/rar_volumes.h"
#include "machine/dos/dos_machine.h"
#include "machine/extractors/console_report.h"
#include "machine/extractors/dos_paths.h"
#include "machine/extractors/extraction_log.h"
#include "machine/extractors/tool_command_line.h"

using namespace archive;
using namespace archive::output;
using namespace extractors;

namespace {

// The output of the archive being unpacked, behind the one bound of the whole run.
struct archive_output final : member_output {
    member_output* output = nullptr;
    void set_name_encoding(name_encoding encoding) override { output->set_name_encoding(encoding); }
    void set_member_time(std::int64_t seconds) override { output->set_member_time(seconds); }
    void describe_archive(std::string_view comment) override { output->describe_archive(comment); }
    void describe_member(const member_header& header) override { output->describe_member(header); }
    void make_directory(std::string_view archive_name) override {
        output->make_directory(archive_name);
    }
    bool open_member(std::string_view archive_name, std::uint64_t declared_size) override {
        return output->open_member(archive_name, declared_size);
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        return output->write_member(bytes);
    }
    void close_member(bool good) override { output->close_member(good); }
};

// The archives a wildcard matched without the later volumes of a RAR set whose volume before is
// among them: those are read with the set's first, as DOS unrar does.
std::vector<source_archive> without_later_volumes(std::vector<source_archive> sources) {
    std::vector<std::filesystem::path> later;
    for (const auto& source : sources)
        later.push_back(archive::rar::next_rar_volume(source.host_path));
    std::erase_if(sources, [&](const source_archive& source) {
        return std::find(later.begin(), later.end(), source.host_path) != later.end();
    });
    return sources;
}

// The command line as typed, for the run's record.
std::string command_line_of(int argc, char** argv) {
    std::string command_line = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
    for (int i = 1; i < argc; ++i) {
        // A word holding blanks was one quoted word of the line.
        const std::string word = argv[i];
        const bool quoted = word.find_first_of(" \t") != std::string::npos;
        command_line += quoted ? " \"" + word + "\"" : " " + word;
    }
    return command_line;
}

std::filesystem::path extraction_log() {
    return machine_directory() / "extractions.log";
}

// The run's record in the machine's extractions.log; the exit code passes through.
int logged(const std::string& command_line, const std::string& report_lines, int exit_code) {
    archive::output::disarm_cut_short_record();
    append_to_extraction_log(extraction_log(),
                             extraction_record(std::time(nullptr), command_line, report_lines,
                                               exit_code, current_place()));
    return exit_code;
}

int logged(const std::string& command_line, const console_report& report) {
    archive::output::disarm_cut_short_record();
    append_record_to_extraction_log(extraction_log(), std::time(nullptr), command_line,
                                    report.transcript(), report.exit_code(), current_place());
    return report.exit_code();
}

int run_tool(int argc, char** argv, const std::string& command_line, console_report& report) {
    std::vector<std::string> words(argv + 1, argv + argc);
    std::string tool_name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
    const archive_format* format = format_of_tool(tool_name);
    if (!format && !words.empty()) {
        // Started by another name: the first word names the tool ("extractor 3 -d S T").
        format = archive::format_of_tool(words.front());
        words.erase(words.begin());
    }
    if (!format) {
        const std::string usage = "Usage: 1..8 SOURCE TARGET (the tool's name picks the format)";
        std::fputs((usage + "\r\n").c_str(), stderr);
        return logged(command_line, usage + "\n", 2);
    }
    std::string problem;
    const auto invocation = parse_tool_line(*format, words, problem);
    if (!invocation) {
        std::fprintf(stderr, "%s\r\n%s\r\n", problem.c_str(), usage_of(*format).c_str());
        return logged(command_line, problem + "\n" + usage_of(*format) + "\n", 2);
    }
    archive::extraction_request request;
    request.keep_folders = invocation->keep_folders;
    request.follow_volumes = invocation->follow_volumes;
    request.continue_past_damage = invocation->continue_past_damage;
    bool wildcard = false;
    auto sources =
        host_sources_of(invocation->source, std::string(format->extensions[0]), wildcard, problem);
    const bool rar = format->reader == archive::rar::extract_rar;
    if (rar) sources = without_later_volumes(std::move(sources));
    std::filesystem::path target;
    if (problem.empty()) target = host_target_of(invocation->target, problem);
    archive::output::set_cut_short_place(current_place());
    if (!problem.empty()) {
        report.archive_failed(problem);
        report.print_summary();
        return logged(command_line, report);
    }
    std::error_code error;
    const bool target_was_there = std::filesystem::exists(target, error);
    // What the whole run writes is bounded: DOSMAXOUTPUT, or by default 1 GB or 200 times the
    // size of the archives it unpacks.
    std::string setting_problem;
    const auto set_limit = dos::max_output_from_environment(setting_problem);
    if (!setting_problem.empty()) report.note(setting_problem);
    std::uintmax_t archives_size = 0;
    for (const auto& source : sources) {
        const std::uintmax_t size = std::filesystem::file_size(source.host_path, error);
        if (!error) archives_size += size;
    }
    archive_output current;
    archive::output::limited_output bounded(
        current, report,
        set_limit ? *set_limit : archive::output::default_output_limit(archives_size));
    const dos::host_descriptor target_folder =
        open_target_folder(invocation->target, target, problem);
    if (!target_folder.valid()) {
        report.archive_failed(problem);
        report.print_summary();
        return logged(command_line, report);
    }
    // Each archive a wildcard source matches is unpacked in turn, as DOS unpackers do.
    for (const auto& source : sources) {
        if (bounded.reached()) break;
        if (wildcard)
            report.note("Archive: " + archive::dos_display_name(source.name, name_encoding::utf8));
        request.source = source.host_path;
        const int folder = ::fcntl(target_folder.get(), F_DUPFD_CLOEXEC, 0);
        if (folder < 0) {
            report.archive_failed("cannot open the target folder " + target.string() + ": " +
                                  std::strerror(errno));
            break;
        }
        auto output = host_member_output::open_in(folder, report, request.keep_folders);
        // The tool is one thread, so a member small enough to stay in the output's buffer is
        // written under its own name with signals held. Not for RAR: the BLAKE2sp check of RAR 5
        // members runs on threads of its own (libb2's OpenMP), which could take a signal then.
        output->write_small_members_in_place(!rar);
        // What the target held before is never written over: a member of such a name goes
        // under a free 8.3 alias, its line saying so (one of an archive unpacked before too).
        output->keep_files_found(true);
        current.output = output.get();
        format->reader(request, bounded, report);
        current.output = nullptr;
    }
    // A target folder made for an archive that gave nothing (not an archive of this format, or
    // every member bad) is not left behind empty.
    if (!target_was_there && report.extracted() == 0)
        remove_empty_target_folder(invocation->target, target);
    report.print_summary();
    return logged(command_line, report);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // DOS times are local times. With TZ unset the C library looks at /etc/localtime again for
    // every conversion; naming it once keeps that to the first.
    setenv("TZ", ":/etc/localtime", 0);
    tzset();
    console_report report(stdout, isatty(fileno(stdout)) == 1, output_is_watched(fileno(stdout)));
    std::string command_line;
    try {
        command_line = command_line_of(argc, argv);
        // A run cut short by a signal still leaves its record.
        archive::output::arm_cut_short_record(extraction_log(), command_line);
        archive::output::set_cut_short_place(current_place());
        return run_tool(argc, argv, command_line, report);
    } catch (const std::exception& failure) {
        // Whatever failed on the way is said as the run's error, and recorded.
        try {
            report.archive_failed(failure.what());
            report.print_summary();
            return logged(command_line, report);
        } catch (const std::exception&) {
            return 1;
        }
    }
}
