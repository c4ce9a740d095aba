// The extractor tool, installed as "1" to "8": the name it is started by picks the format, the
// command line gives the source and the target, and the reader of that format unpacks.
#include <cctype>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_report.h"
#include "dos_paths.h"
#include "host_member_output.h"

using namespace extractors;

namespace {

using reader_function = void (*)(const extraction_request&, member_output&, extraction_report&);

reader_function reader_of(archive_format format) {
    switch (format) {
        case archive_format::ddi:
            return extract_ddi;
        case archive_format::img:
            return extract_img;
        case archive_format::zip:
            return extract_zip;
        case archive_format::arj:
            return extract_arj;
        case archive_format::lzh:
            return extract_lzh;
        case archive_format::rar:
            return extract_rar;
        case archive_format::pak:
            return extract_pak;
        case archive_format::arc:
            return extract_arc;
    }
    return nullptr;
}

// A source typed without an extension is looked for with the format's own, as DOS unpackers do.
std::filesystem::path existing_source(const std::filesystem::path& source, archive_format format) {
    std::error_code error;
    if (std::filesystem::exists(source, error) || source.has_extension()) return source;
    std::string extension = "." + default_extension(format);
    for (int spelling = 0; spelling < 2; ++spelling) {
        std::filesystem::path with = source;
        with += extension;
        if (std::filesystem::exists(with, error)) return with;
        for (char& ch : extension) ch = static_cast<char>(std::tolower(ch));
    }
    return source;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::vector<std::string> words(argv + 1, argv + argc);
    std::string tool_name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
    auto format = format_of_tool(tool_name);
    if (!format && !words.empty()) {
        // Started by another name: the first word names the tool ("extractor 3 -d S T").
        format = format_of_tool(words.front());
        words.erase(words.begin());
    }
    console_report report(stdout);
    if (!format) {
        std::fputs("Usage: 1..8 SOURCE TARGET (the tool's name picks the format)\r\n", stderr);
        return 2;
    }
    std::string problem;
    const auto invocation = parse_tool_line(*format, words, problem);
    if (!invocation) {
        std::fprintf(stderr, "%s\r\n%s\r\n", problem.c_str(), usage_of(*format).c_str());
        return 2;
    }
    extraction_request request;
    request.keep_folders = invocation->keep_folders;
    request.follow_volumes = invocation->follow_volumes;
    request.continue_past_damage = invocation->continue_past_damage;
    request.source = host_path_of(invocation->source, problem);
    std::filesystem::path target =
        problem.empty() ? host_path_of(invocation->target, problem) : std::filesystem::path();
    if (!problem.empty()) {
        report.archive_failed(problem);
        report.print_summary();
        return report.exit_code();
    }
    request.source = existing_source(request.source, *format);
    std::error_code error;
    if (!std::filesystem::is_regular_file(request.source, error)) {
        report.archive_failed(invocation->source + ": File not found");
        report.print_summary();
        return report.exit_code();
    }
    auto output = host_member_output::open(target, report, request.keep_folders, problem);
    if (!output) {
        report.archive_failed(problem);
        report.print_summary();
        return report.exit_code();
    }
    reader_of (*format)(request, *output, report);
    output.reset();
    report.print_summary();
    return report.exit_code();
}
