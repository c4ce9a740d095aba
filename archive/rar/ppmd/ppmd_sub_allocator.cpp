// The PPMd variant H sub-allocator: text at the bottom of the area, units above it, free lists
// by block size and the joining of free neighbours.
#include "archive/rar/ppmd/ppmd_sub_allocator.h"

#include <new>

namespace archive::rar {

namespace {

// A free block while free neighbours are joined: a zero stamp where a used block keeps a
// nonzero count (a context's state count, a state list's symbol and nonzero frequency), its
// length in units, and the links of the list of all free blocks.
constexpr std::uint32_t stamp_at = 0;
constexpr std::uint32_t units_at = 2;
constexpr std::uint32_t next_at = 4;
constexpr std::uint32_t previous_at = 8;

}  // namespace

ppmd_sub_allocator::ppmd_sub_allocator() {
    // Block sizes of the lists: 4 lists a unit apart, 4 two apart, 4 three apart, the rest four.
    unsigned units = 0;
    for (int index = 0; index < index_count; ++index) {
        units += index < 4 ? 1 : index < 8 ? 2 : index < 12 ? 3 : 4;
        index_to_units_[index] = static_cast<std::uint8_t>(units);
    }
    unsigned index = 0;
    for (unsigned count = 1; count <= max_block_units; ++count) {
        if (index_to_units_[index] < count) ++index;
        units_to_index_[count - 1] = static_cast<std::uint8_t>(index);
    }
}

bool ppmd_sub_allocator::reserve(std::uint32_t size) {
    if (memory_ && size_ == size) return true;
    memory_.reset();
    size_ = 0;
    limit_ = 0;
    // Below the area the unit that takes stray accesses, above it the head of the list of free
    // blocks used while they are joined.
    std::size_t total = std::size_t{heap_start} + size + unit_size;
    memory_.reset(new (std::nothrow) std::uint8_t[total]);
    if (!memory_) return false;
    size_ = size;
    limit_ = static_cast<std::uint32_t>(total);
    return true;
}

void ppmd_sub_allocator::restart() {
    for (auto& list : free_list_) list = 0;
    text_ = heap_start;
    high_unit_ = heap_start + size_;
    // Seven eighths of the area, in whole units, for units; the rest for text.
    units_start_ = high_unit_ - size_ / 8 / unit_size * 7 * unit_size;
    low_unit_ = units_start_;
    join_countdown_ = 0;
}

void ppmd_sub_allocator::insert_node(std::uint32_t block, unsigned index) {
    set32(block, free_list_[index]);
    free_list_[index] = block;
}

std::uint32_t ppmd_sub_allocator::remove_node(unsigned index) {
    std::uint32_t block = free_list_[index];
    free_list_[index] = get32(block);
    return block;
}

// Puts what is left of a block of old_index's size, once new_index's size is taken from its
// start, on the lists (one block, or two where no list has the exact rest).
void ppmd_sub_allocator::split_block(std::uint32_t block, unsigned old_index, unsigned new_index) {
    unsigned rest = index_to_units_[old_index] - index_to_units_[new_index];
    std::uint32_t at = block + index_bytes(new_index);
    unsigned index = units_to_index(rest);
    if (index_to_units_[index] != rest) {
        --index;
        unsigned first = index_to_units_[index];
        insert_node(at + first * unit_size, rest - first - 1);
    }
    insert_node(at, index);
}

// Joins free blocks lying next to each other into larger ones, then lays them out on the lists
// again, each cut into list sizes.
void ppmd_sub_allocator::join_free_blocks() {
    const std::uint32_t head = heap_start + size_;
    std::uint32_t last = head;
    join_countdown_ = 255;

    // Every listed block into one ring through the head, last listed first.
    for (unsigned index = 0; index < index_count; ++index) {
        std::uint32_t block = free_list_[index];
        free_list_[index] = 0;
        while (block != 0 && !fault_) {
            std::uint32_t following = get32(block);
            set32(block + next_at, last);
            set32(last + previous_at, block);
            last = block;
            set16(block + stamp_at, 0);
            set16(block + units_at, index_to_units_[index]);
            block = following;
        }
    }
    set16(head + stamp_at, 1);
    set32(head + next_at, last);
    set32(last + previous_at, head);
    // The unused gap between the two ends of the units is not a free block.
    if (low_unit_ != high_unit_) set16(low_unit_ + stamp_at, 1);

    for (std::uint32_t block = last; block != head && !fault_;) {
        std::uint32_t units = get16(block + units_at);
        for (;;) {
            std::uint32_t neighbour = block + units * unit_size;
            units += get16(neighbour + units_at);
            if (get16(neighbour + stamp_at) != 0 || units >= 0x10000) break;
            std::uint32_t before = get32(neighbour + previous_at);
            std::uint32_t after = get32(neighbour + next_at);
            set32(before + next_at, after);
            set32(after + previous_at, before);
            set16(block + units_at, static_cast<std::uint16_t>(units));
        }
        block = get32(block + next_at);
    }

    for (std::uint32_t block = get32(head + next_at); block != head && !fault_;) {
        std::uint32_t following = get32(block + next_at);
        unsigned units = get16(block + units_at);
        for (; units > max_block_units; units -= max_block_units) {
            insert_node(block, index_count - 1);
            block += max_block_units * unit_size;
        }
        unsigned index = units_to_index(units);
        if (index_to_units_[index] != units) {
            --index;
            unsigned first = index_to_units_[index];
            insert_node(block + first * unit_size, units - first - 1);
        }
        insert_node(block, index);
        block = following;
    }
}

std::uint32_t ppmd_sub_allocator::alloc_rare(unsigned index) {
    if (join_countdown_ == 0) {
        join_free_blocks();
        if (free_list_[index] != 0) return remove_node(index);
    }
    for (unsigned larger = index + 1; larger < index_count; ++larger) {
        if (free_list_[larger] != 0) {
            std::uint32_t block = remove_node(larger);
            split_block(block, larger, index);
            return block;
        }
    }
    --join_countdown_;
    // Last resort: units taken from the top of the text area.
    std::uint32_t bytes = index_bytes(index);
    if (units_start_ - text_ > bytes) {
        units_start_ -= bytes;
        return units_start_;
    }
    return 0;
}

std::uint32_t ppmd_sub_allocator::alloc_index(unsigned index) {
    if (free_list_[index] != 0) return remove_node(index);
    std::uint32_t bytes = index_bytes(index);
    if (bytes <= high_unit_ - low_unit_) {
        std::uint32_t block = low_unit_;
        low_unit_ += bytes;
        return block;
    }
    return alloc_rare(index);
}

std::uint32_t ppmd_sub_allocator::alloc_context() {
    if (high_unit_ != low_unit_) {
        high_unit_ -= unit_size;
        return high_unit_;
    }
    if (free_list_[0] != 0) return remove_node(0);
    return alloc_rare(0);
}

std::uint32_t ppmd_sub_allocator::expand_units(std::uint32_t block, unsigned old_units) {
    unsigned old_index = units_to_index(old_units);
    if (old_index == units_to_index(old_units + 1)) return block;
    std::uint32_t larger = alloc_index(old_index + 1);
    if (larger != 0) {
        move(larger, block, old_units * unit_size);
        insert_node(block, old_index);
    }
    return larger;
}

std::uint32_t ppmd_sub_allocator::shrink_units(std::uint32_t block, unsigned old_units,
                                               unsigned new_units) {
    unsigned old_index = units_to_index(old_units);
    unsigned new_index = units_to_index(new_units);
    if (old_index == new_index) return block;
    if (free_list_[new_index] != 0) {
        std::uint32_t smaller = remove_node(new_index);
        move(smaller, block, new_units * unit_size);
        insert_node(block, old_index);
        return smaller;
    }
    split_block(block, old_index, new_index);
    return block;
}

void ppmd_sub_allocator::free_units(std::uint32_t block, unsigned units) {
    insert_node(block, units_to_index(units));
}

}  // namespace archive::rar
