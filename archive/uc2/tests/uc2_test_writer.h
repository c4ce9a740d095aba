// A writer of small UC2 archives for the tests: members coded as literal bytes and matches the
// test chooses, with the default code lengths or with lengths sent in the block, and the
// directory's records as UC2 writes them, so that each test shows one case of the format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uc2_tests {

using bytes = std::vector<std::uint8_t>;

// One step of a coded stream: a literal byte, or a match of length bytes distance back.
struct token {
    int literal = -1;
    std::uint32_t distance = 0;
    std::uint32_t length = 0;
};
std::vector<token> literals(const bytes& data);

// Codes tokens as one block; send_lengths sends the default lengths in the block's own form (a
// tree of code lengths and every change), instead of the one bit that names them.
bytes encode_stream(const std::vector<token>& tokens, bool send_lengths = false);

std::uint16_t check_of(const bytes& data);

struct file_spec {
    std::string name;  // 8.3, "NAME.EXT"
    std::uint32_t parent = 0;
    bytes data;
    std::vector<token> tokens;  // when empty, data's bytes as literals
    bool send_lengths = false;  // the code lengths sent in the block
    std::uint16_t method = 4;
    std::uint32_t master = 1;  // no master
    std::uint32_t dos_date_time = 0x5A215C00;
    std::uint8_t attributes = 0x20;
    std::string long_name;
    std::int64_t stored_size = -1;   // a size other than data's
    std::int64_t stored_check = -1;  // a check other than data's
};
struct folder_spec {
    std::string name;
    std::uint32_t parent = 0;
    std::uint32_t index = 0;
};
struct master_spec {
    std::uint32_t index = 0;
    bytes data;
    std::uint32_t master = 1;
};

struct archive_spec {
    std::vector<folder_spec> folders;  // written before the files
    std::vector<file_spec> files;
    std::vector<master_spec> masters;
    std::string label;
    bool cut_directory_check = false;  // store a wrong check of the directory
};

bytes write_archive(const archive_spec& spec);

}  // namespace uc2_tests
