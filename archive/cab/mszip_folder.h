// An MSZIP folder of a cabinet that stands alone (no set), decoded block by block by ISA-L's
// inflate (zlib's without libisal): each data block's deflate data inflated with the 32 KB
// before it as its dictionary, its checksum checked. libmspack's own inflate, which reads the
// folders of sets and the other methods, takes about twice as long for the same folder.
#pragma once

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/extraction.h"

namespace archive::cab {

class mszip_folder {
  public:
    // The folder of index `folder` of the cabinet open on `descriptor`; nothing when the cabinet
    // is one of a set, the folder is not MSZIP or its entry cannot be read (libmspack reads it
    // then, and says what is wrong).
    static std::unique_ptr<mszip_folder> open(int descriptor, unsigned folder);
    ~mszip_folder();
    mszip_folder(const mszip_folder&) = delete;
    mszip_folder& operator=(const mszip_folder&) = delete;

    // Writes the folder's bytes from `offset` on, `length` of them, to the member being
    // written. False with `problem` set when the data is damaged or cut short, or when the
    // output takes no more.
    bool copy(std::uint64_t offset, std::uint64_t length, archive::member_output& output,
              std::string& problem);

  private:
    mszip_folder(int descriptor, std::uint64_t first_block, unsigned blocks, unsigned reserve);
    void restart();
    bool next_block(std::string& problem);
    bool inflate_block(std::span<const std::uint8_t> packed, const std::uint8_t* dictionary,
                       std::size_t dictionary_size);

    int descriptor_;
    std::uint64_t first_block_;  // where the folder's first data block stands
    unsigned blocks_;            // the folder's data blocks
    unsigned reserve_;           // each block header's reserved bytes

    z_stream stream_{};
    std::unique_ptr<inflate_state> isal_;  // ISA-L's, made at the first block it inflates
    std::uint64_t at_ = 0;                 // where the next block's header stands
    unsigned decoded_ = 0;                 // blocks decoded
    std::uint64_t start_ = 0;              // the folder offset of the block in `block_`
    std::vector<std::uint8_t> input_, block_, spare_, history_;
};

}  // namespace archive::cab
