// The DOS file services the programs call, over the machine's drives (paths are DOS paths,
// resolved through the current drive, directories and substitutions). A failure ends the
// program through the failure report with DOS's message.
//
// Tests point the machine at temporary folders by setting DOSMACHINE and DOSDRIVE_C and unsetting
// DOSSESSION before start_headless (see machine/dos/dos_machine.h); every start loads the machine
// again from the environment, on C: at its root, and closes the open files.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

void change_directory(std::string_view path);
void make_directory(std::string_view path);
void delete_file(std::string_view path);
bool file_exists(std::string_view path);
// Gives a file another name in the same or another directory of its drive (BASIC's NAME ... AS):
// "File not found" when there is no such file, "Path/File access error" when the new name is
// taken.
void rename_file(std::string_view from, std::string_view to);

// Files are numbered as in BASIC (1-255).
void open_for_input(int file_number, std::string_view path);
// One item: leading blanks skipped, up to the first comma or the end of the line, at most 255.
std::string read_item(int file_number);
// One whole line without its line end.
std::string read_line(int file_number);
void open_for_output(int file_number, std::string_view path);
void write_bytes(int file_number, std::span<const std::byte> bytes);
void close_file(int file_number);
void close_all_files();
