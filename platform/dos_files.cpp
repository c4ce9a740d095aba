// The DOS file services the programs call, numbered as in BASIC: the numbers, items and lines
// are kept here, the files themselves are the machine's (machine/dos/file_services.h), and a
// failure ends the program through the failure report in the words the machine's table gives.
#include "platform/dos_files.h"

#include <array>
#include <optional>

#include "machine/dos/error_words.h"
#include "machine/dos/file_services.h"
#include "platform/failure_report.h"
#include "platform/internal/dos_machine_access.h"
#include "platform/text_screen.h"

namespace {

constexpr int first_file_number = 1;
constexpr int last_file_number = 255;
constexpr std::size_t longest_item = 255;

enum class file_mode { input, output };

struct open_file {
    file_mode mode;
    dos::dos_file file;
};

std::array<std::optional<open_file>, last_file_number + 1> files;

[[noreturn]] void stop_for(const dos::dos_error& error, std::string_view where) {
    stop_with_failure(dos::words_of(error.kind()).report, where);
}

// Runs one of the machine's file services; its failure ends the program.
template <typename service>
auto with_report(std::string_view where, service&& run) {
    try {
        return run();
    } catch (const dos::dos_error& error) {
        stop_for(error, where);
    }
}

open_file& file_for(int file_number, file_mode mode, std::string_view where) {
    if (file_number < first_file_number || file_number > last_file_number || !files[file_number] ||
        files[file_number]->mode != mode) {
        stop_with_failure(illegal_function_call, where);
    }
    return *files[file_number];
}

void check_free_number(int file_number, std::string_view where) {
    if (file_number < first_file_number || file_number > last_file_number) {
        stop_with_failure(illegal_function_call, where);
    }
    if (files[file_number]) stop_with_failure(path_file_access_error, where);
}

// Takes CR LF, LF or CR at the reading position.
void skip_line_end(dos::dos_file& file) {
    auto byte = file.peek();
    if (byte == '\r') {
        file.take();
        byte = file.peek();
    }
    if (byte == '\n') file.take();
}

}  // namespace

void change_directory(std::string_view path) {
    with_report("change_directory", [&] { current_dos_machine().change_directory(path); });
}

void make_directory(std::string_view path) {
    with_report("make_directory", [&] { dos::make_directory(current_dos_machine(), path); });
}

void delete_file(std::string_view path) {
    with_report("delete_file", [&] { dos::delete_file(current_dos_machine(), path); });
}

void rename_file(std::string_view from, std::string_view to) {
    with_report("rename_file", [&] { dos::rename_file(current_dos_machine(), from, to); });
}

bool file_exists(std::string_view path) {
    return dos::file_exists(current_dos_machine(), path);
}

void open_for_input(int file_number, std::string_view path) {
    check_free_number(file_number, "open_for_input");
    files[file_number] = with_report("open_for_input", [&] {
        return open_file{file_mode::input,
                         dos::dos_file::open_for_input(current_dos_machine(), path)};
    });
}

std::string read_item(int file_number) {
    dos::dos_file& file = file_for(file_number, file_mode::input, "read_item").file;
    std::optional<char> byte;
    while ((byte = file.peek()) &&
           (*byte == ' ' || *byte == '\t' || *byte == '\r' || *byte == '\n')) {
        file.take();
    }
    if (!byte) stop_with_failure(input_past_end_of_file, "read_item");
    std::string item;
    while ((byte = file.peek()) && *byte != ',' && *byte != '\r' && *byte != '\n' &&
           item.size() < longest_item) {
        item += *byte;
        file.take();
    }
    if (byte == ',') {
        file.take();
    } else {
        skip_line_end(file);
    }
    return item;
}

std::string read_line(int file_number) {
    dos::dos_file& file = file_for(file_number, file_mode::input, "read_line").file;
    if (!file.peek()) stop_with_failure(input_past_end_of_file, "read_line");
    std::string line;
    std::optional<char> byte;
    while ((byte = file.peek()) && *byte != '\r' && *byte != '\n') {
        line += *byte;
        file.take();
    }
    skip_line_end(file);
    return line;
}

void open_for_output(int file_number, std::string_view path) {
    check_free_number(file_number, "open_for_output");
    files[file_number] = with_report("open_for_output", [&] {
        return open_file{file_mode::output,
                         dos::dos_file::open_for_output(current_dos_machine(), path)};
    });
}

void write_bytes(int file_number, std::span<const std::byte> bytes) {
    dos::dos_file& file = file_for(file_number, file_mode::output, "write_bytes").file;
    if (file.is_console()) {
        write_teletype({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        return;
    }
    with_report("write_bytes", [&] { file.write(bytes); });
}

void close_file(int file_number) {
    if (file_number < first_file_number || file_number > last_file_number) {
        stop_with_failure(illegal_function_call, "close_file");
    }
    auto& slot = files[file_number];
    if (!slot) return;
    std::optional<open_file> closing = std::move(slot);
    slot.reset();
    with_report("close_file", [&] { closing->file.close(); });
}

void close_all_files() {
    for (auto& slot : files) slot.reset();
}
