// The memory of a PPMd variant H model: one area of the declared size holding the text the
// model has seen (growing up from the bottom) and 12-byte units (contexts and state lists) taken
// from the top, with free lists by block size and the joining of free neighbours when a size
// runs out. The encoder runs the same allocator, so the model restarts at exactly the point
// where it did: every size and order of allocation below follows that shared scheme.
//
// Everything is addressed by 32-bit offsets into the area; 0 is "none". Every read and write
// goes through get/set, which keep it inside the area: an offset that would leave it is
// counted as a fault (see fault()) and lands on the unused first unit instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace archive::rar {

class ppmd_sub_allocator {
  public:
    static constexpr std::uint32_t unit_size = 12;
    static constexpr int index_count = 38;
    // Lists hold blocks of 1-4, 6-12 (by 2), 15-24 (by 3) and 28-128 (by 4) units.
    static constexpr unsigned max_block_units = 128;

    ppmd_sub_allocator();

    // Makes room for an area of size bytes, keeping the one it has when the size is the same.
    // False when the host gives no memory (nothing is kept then).
    bool reserve(std::uint32_t size);
    bool reserved() const { return memory_ != nullptr; }
    std::uint32_t size() const { return size_; }

    // Empties the area: no text, every unit free. A fault stays noted until clear_fault.
    void restart();

    // A context's unit, a block of units (1-128) found by its list index, and the block
    // operations a state list needs. Each returns 0 when the area is full.
    std::uint32_t alloc_context();
    std::uint32_t alloc_units(unsigned units) { return alloc_index(units_to_index(units)); }
    std::uint32_t expand_units(std::uint32_t block, unsigned old_units);
    std::uint32_t shrink_units(std::uint32_t block, unsigned old_units, unsigned new_units);
    void free_units(std::uint32_t block, unsigned units);

    // The text area: the bytes the model has seen end at text(); units never reach below
    // units_start().
    std::uint32_t text() const { return text_; }
    void set_text(std::uint32_t text) { text_ = text; }
    std::uint32_t units_start() const { return units_start_; }

    std::uint8_t get8(std::uint32_t at) { return memory_[checked(at, 1)]; }
    void set8(std::uint32_t at, std::uint8_t value) { memory_[checked(at, 1)] = value; }
    std::uint16_t get16(std::uint32_t at) {
        std::uint16_t value;
        std::memcpy(&value, &memory_[checked(at, 2)], 2);
        return value;
    }
    void set16(std::uint32_t at, std::uint16_t value) {
        std::memcpy(&memory_[checked(at, 2)], &value, 2);
    }
    std::uint32_t get32(std::uint32_t at) {
        std::uint32_t value;
        std::memcpy(&value, &memory_[checked(at, 4)], 4);
        return value;
    }
    void set32(std::uint32_t at, std::uint32_t value) {
        std::memcpy(&memory_[checked(at, 4)], &value, 4);
    }
    // length bytes from at, checked once (a state list read in one go); length must stay
    // below the smallest area's size.
    const std::uint8_t* bytes(std::uint32_t at, std::uint32_t length) {
        return &memory_[checked(at, length)];
    }
    // Copies length bytes inside the area (the ranges may overlap).
    void move(std::uint32_t to, std::uint32_t from, std::uint32_t length) {
        std::uint32_t checked_to = checked(to, length);
        std::memmove(&memory_[checked_to], &memory_[checked(from, length)], length);
    }

    // Whether any access has tried to leave the area (or the model found itself inconsistent).
    bool fault() const { return fault_; }
    void note_fault() { fault_ = true; }
    void clear_fault() { fault_ = false; }

  private:
    // Where the area's first byte sits: the unit below it takes the accesses that would have
    // left the area, so that they touch nothing of the model's.
    static constexpr std::uint32_t heap_start = unit_size;

    std::uint32_t checked(std::uint32_t at, std::uint32_t length) {
        if (at > limit_ - length) [[unlikely]] {
            fault_ = true;
            return 0;
        }
        return at;
    }
    unsigned units_to_index(unsigned units) const { return units_to_index_[(units - 1) & 127]; }
    std::uint32_t index_bytes(unsigned index) const { return index_to_units_[index] * unit_size; }

    void insert_node(std::uint32_t block, unsigned index);
    std::uint32_t remove_node(unsigned index);
    void split_block(std::uint32_t block, unsigned old_index, unsigned new_index);
    void join_free_blocks();
    std::uint32_t alloc_index(unsigned index);
    std::uint32_t alloc_rare(unsigned index);

    std::unique_ptr<std::uint8_t[]> memory_;
    std::uint32_t size_ = 0;
    std::uint32_t limit_ = 0;
    std::uint32_t text_ = 0;
    std::uint32_t units_start_ = 0;
    std::uint32_t low_unit_ = 0;
    std::uint32_t high_unit_ = 0;
    unsigned join_countdown_ = 0;
    bool fault_ = false;
    std::uint32_t free_list_[index_count] = {};
    std::uint8_t index_to_units_[index_count];
    std::uint8_t units_to_index_[max_block_units];
};

}  // namespace archive::rar
