// MSZIP folders of a cabinet that stands alone, decoded by zlib. The grammar (cab_header.cpp
// gives the whole header):
//
//   header  := fixed:36 [cbCFHeader:2 cbCFFolder:1 cbCFData:1 abReserve:cbCFHeader]   (flag 4)
//              folder{cFolders}            (no cabinet names: a set is left to libmspack)
//   folder  := coffCabStart:4 cCFData:2 typeCompress:2 abReserve:cbCFFolder
//   data    := csum:4 cbData:2 cbUncomp:2 abReserve:cbCFData ab:cbData
//   ab      := "CK" deflate           (a whole deflate stream, its matches reaching back into
//                                      the 32 KB the blocks before it gave)
//
// csum, when not 0, is the XOR of ab's little-endian 32-bit words (a last 1-3 bytes taken as
// one number, the first of them highest), then XORed with cbData and cbUncomp as one word.
#include "archive/cab/mszip_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "archive/cab/cab_header.h"
#include "archive/decoding/le_cursor.h"
#include "archive/isal_on_demand.h"

namespace archive::cab {
namespace {

constexpr std::size_t fixed_header_size = 36;
constexpr std::size_t block_header_size = 8;
constexpr std::size_t window_size = 32768;
constexpr std::size_t largest_packed_block = window_size + 12;  // what writers may give

bool read_at(int descriptor, std::uint64_t at, std::uint8_t* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(descriptor, into + done, count - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::uint32_t block_checksum(std::span<const std::uint8_t> bytes, std::uint32_t sum) {
    std::size_t at = 0;
    for (; at + 4 <= bytes.size(); at += 4)
        sum ^= static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    std::uint32_t last = 0;
    for (; at < bytes.size(); ++at) last = last << 8 | bytes[at];
    return sum ^ last;
}

}  // namespace

std::unique_ptr<mszip_folder> mszip_folder::open(int descriptor, unsigned folder) {
    std::vector<std::uint8_t> head(fixed_header_size + 4);
    if (!read_at(descriptor, 0, head.data(), fixed_header_size)) return nullptr;
    const auto header = read_cabinet_header(std::span(head.data(), fixed_header_size));
    if (!header.ok() || (header->flags & (previous_cabinet | next_cabinet)) != 0 ||
        folder >= header->folders)
        return nullptr;
    std::size_t header_reserve = 0, folder_reserve = 0, data_reserve = 0;
    std::uint64_t folders_at = fixed_header_size;
    if ((header->flags & reserve_present) != 0) {
        if (!read_at(descriptor, fixed_header_size, head.data() + fixed_header_size, 4))
            return nullptr;
        decoding::le_cursor sizes(head, fixed_header_size);
        header_reserve = sizes.u16();
        folder_reserve = sizes.u8();
        data_reserve = sizes.u8();
        folders_at += 4 + header_reserve;
    }
    std::uint8_t entry[8];
    if (!read_at(descriptor, folders_at + folder * (8 + folder_reserve), entry, sizeof entry))
        return nullptr;
    decoding::le_cursor fields(entry);
    const std::uint32_t first_block = fields.u32();
    const std::uint16_t blocks = fields.u16();
    const std::uint16_t type = fields.u16();
    if ((type & 0x0F) != 1) return nullptr;
    return std::unique_ptr<mszip_folder>(
        new mszip_folder(descriptor, first_block, blocks, static_cast<unsigned>(data_reserve)));
}

mszip_folder::mszip_folder(int descriptor, std::uint64_t first_block, unsigned blocks,
                           unsigned reserve)
    : descriptor_(descriptor), first_block_(first_block), blocks_(blocks), reserve_(reserve) {
    inflateInit2(&stream_, -15);
    restart();
}

mszip_folder::~mszip_folder() {
    inflateEnd(&stream_);
}

void mszip_folder::restart() {
    at_ = first_block_;
    decoded_ = 0;
    start_ = 0;
    block_.clear();
    spare_.clear();
    history_.clear();
}

bool mszip_folder::next_block(std::string& problem) {
    if (decoded_ == blocks_) {
        problem = "has damaged data";  // the files reach past the folder's blocks
        return false;
    }
    std::uint8_t header[block_header_size];
    if (!read_at(descriptor_, at_, header, sizeof header)) {
        problem = "cannot be read: it is cut short";
        return false;
    }
    decoding::le_cursor fields(header);
    const std::uint32_t stored_sum = fields.u32();
    const std::uint16_t packed = fields.u16();
    const std::uint16_t unpacked = fields.u16();
    if (packed < 2 || packed > largest_packed_block || unpacked > window_size) {
        problem = "has damaged data";
        return false;
    }
    input_.resize(packed);
    if (!read_at(descriptor_, at_ + block_header_size + reserve_, input_.data(), packed)) {
        problem = "cannot be read: it is cut short";
        return false;
    }
    if (stored_sum != 0 &&
        block_checksum(std::span(header + 4, 4), block_checksum(input_, 0)) != stored_sum) {
        problem = "has damaged data: a block's checksum fails";
        return false;
    }
    if (input_[0] != 'C' || input_[1] != 'K') {
        problem = "has damaged data";
        return false;
    }
    // What the blocks before gave is the window this one's matches reach into: the block before
    // itself when it filled a window (every block but a folder's last does), else the last
    // 32 KB of all of them.
    const std::uint8_t* dictionary = nullptr;
    std::size_t dictionary_size = 0;
    if (block_.size() >= window_size) {
        history_.clear();
        dictionary = block_.data() + block_.size() - window_size;
        dictionary_size = window_size;
    } else if (!block_.empty()) {
        // Before the block before: the history kept, or the block before it, which filled one.
        std::vector<std::uint8_t> window = history_.empty() ? spare_ : history_;
        window.insert(window.end(), block_.begin(), block_.end());
        if (window.size() > window_size)
            window.erase(window.begin(), window.end() - static_cast<std::ptrdiff_t>(window_size));
        history_ = std::move(window);
        dictionary = history_.data();
        dictionary_size = history_.size();
    }
    start_ += block_.size();
    block_.swap(spare_);
    block_.resize(unpacked);
    if (!inflate_block(std::span(input_.data() + 2, packed - 2u), dictionary, dictionary_size)) {
        block_.clear();
        problem = "has damaged data";
        return false;
    }
    at_ += block_header_size + reserve_ + packed;
    ++decoded_;
    return true;
}

// Inflates one block's deflate data into block_, which is as long as the block says it gives,
// its matches reaching into the window given: ISA-L's inflate where libisal is there, else zlib's.
bool mszip_folder::inflate_block(std::span<const std::uint8_t> packed,
                                 const std::uint8_t* dictionary, std::size_t dictionary_size) {
    const archive::isal_inflate_functions& isal = archive::isal_inflate_library();
    if (isal) {
        if (!isal_) {
            isal_ = std::make_unique<inflate_state>();
            isal.init(isal_.get());
        }
        inflate_state& state = *isal_;
        isal.reset(&state);
        if (dictionary_size > 0 &&
            isal.set_dict(&state, const_cast<std::uint8_t*>(dictionary),
                          static_cast<std::uint32_t>(dictionary_size)) != ISAL_DECOMP_OK)
            return false;
        state.next_in = const_cast<std::uint8_t*>(packed.data());
        state.avail_in = static_cast<std::uint32_t>(packed.size());
        state.next_out = block_.data();
        state.avail_out = static_cast<std::uint32_t>(block_.size());
        return isal.inflate(&state) == ISAL_DECOMP_OK && state.avail_out == 0;
    }
    inflateReset(&stream_);
    if (dictionary_size > 0 &&
        inflateSetDictionary(&stream_, dictionary, static_cast<uInt>(dictionary_size)) != Z_OK)
        return false;
    stream_.next_in = const_cast<std::uint8_t*>(packed.data());
    stream_.avail_in = static_cast<uInt>(packed.size());
    stream_.next_out = block_.data();
    stream_.avail_out = static_cast<uInt>(block_.size());
    int status = Z_OK;
    while (status == Z_OK && stream_.avail_out > 0 && stream_.avail_in > 0)
        status = inflate(&stream_, Z_SYNC_FLUSH);
    return (status == Z_OK || status == Z_STREAM_END) && stream_.avail_out == 0;
}

bool mszip_folder::copy(std::uint64_t offset, std::uint64_t length, archive::member_output& output,
                        std::string& problem) {
    if (offset < start_) restart();
    while (length > 0) {
        const std::uint64_t end = start_ + block_.size();
        if (offset >= end) {
            if (!next_block(problem)) {
                restart();
                return false;
            }
            continue;
        }
        const std::size_t from = static_cast<std::size_t>(offset - start_);
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, block_.size() - from));
        if (!output.write_member(std::span(block_.data() + from, count))) {
            problem.clear();
            return false;
        }
        offset += count;
        length -= count;
    }
    return true;
}

}  // namespace archive::cab
