// The test-side writers: packing and the early 12-bit crunching.
#include "archive/arc/tests/arc_test_encoders.h"

#include <algorithm>
#include <map>
#include <memory>
#include <queue>
#include <stdexcept>
#include <unordered_map>

namespace arc_tests {

bytes rle90_pack(const bytes& data) {
    bytes out;
    std::size_t at = 0;
    while (at < data.size()) {
        std::uint8_t byte = data[at];
        std::size_t run = 1;
        while (at + run < data.size() && data[at + run] == byte && run < 255) ++run;
        if (byte == 0x90) {
            out.push_back(0x90);
            out.push_back(0x00);
            at += 1;
            continue;
        }
        out.push_back(byte);
        if (run >= 3) {
            out.push_back(0x90);
            out.push_back(static_cast<std::uint8_t>(run));
            at += run;
        } else {
            at += 1;
        }
    }
    return out;
}

bytes static_lzw_encode(const bytes& data, archive::arc::static_lzw_hash hash) {
    using archive::arc::static_lzw_table;
    auto table = std::make_unique<static_lzw_table>(hash);
    bytes out;
    bool half = false;
    auto put = [&](unsigned code) {
        if (!half) {
            out.push_back(static_cast<std::uint8_t>(code >> 4));
            out.push_back(static_cast<std::uint8_t>((code & 0x0F) << 4));
        } else {
            out.back() |= static_cast<std::uint8_t>(code >> 8);
            out.push_back(static_cast<std::uint8_t>(code));
        }
        half = !half;
    };
    if (data.empty()) return out;
    int string = table->find(static_lzw_table::no_predecessor, data[0]);
    for (std::size_t at = 1; at < data.size(); ++at) {
        int longer = table->find(static_cast<std::uint16_t>(string), data[at]);
        if (longer >= 0) {
            string = longer;
            continue;
        }
        put(static_cast<unsigned>(string));
        if (!table->full()) table->add(static_cast<std::uint16_t>(string), data[at]);
        string = table->find(static_lzw_table::no_predecessor, data[at]);
    }
    put(static_cast<unsigned>(string));
    return out;
}

namespace {

struct distill_token {
    unsigned symbol;
    std::uint64_t distance = 0;  // copies only
};

// Code bits (first bit first) of every symbol, from a Huffman tree over the counts; fills the
// stored node table too.
std::map<unsigned, std::vector<unsigned>> huffman_code(const std::map<unsigned, unsigned>& counts,
                                                       std::vector<unsigned>& table) {
    struct item {
        std::uint64_t weight;
        int id;  // >= 0: symbol; < 0: -(pair number + 1)
        bool operator>(const item& other) const { return weight > other.weight; }
    };
    std::priority_queue<item, std::vector<item>, std::greater<>> queue;
    for (auto [symbol, count] : counts) queue.push({count, static_cast<int>(symbol)});
    std::vector<std::pair<int, int>> pairs;
    while (queue.size() > 1) {
        item a = queue.top();
        queue.pop();
        item b = queue.top();
        queue.pop();
        pairs.push_back({a.id, b.id});
        queue.push({a.weight + b.weight, -static_cast<int>(pairs.size())});
    }
    const unsigned node_count = static_cast<unsigned>(pairs.size() * 2);
    table.clear();
    for (auto [zero, one] : pairs)
        for (int child : {zero, one})
            table.push_back(child >= 0 ? static_cast<unsigned>(child) + node_count
                                       : static_cast<unsigned>((-child - 1) * 2));
    std::map<unsigned, std::vector<unsigned>> codes;
    std::vector<std::pair<int, std::vector<unsigned>>> pending{
        {-static_cast<int>(pairs.size()), {}}};
    while (!pending.empty()) {
        auto [id, path] = pending.back();
        pending.pop_back();
        if (id >= 0) {
            codes[static_cast<unsigned>(id)] = path;
            continue;
        }
        auto [zero, one] = pairs[static_cast<std::size_t>(-id - 1)];
        auto left = path, right = path;
        left.push_back(0);
        right.push_back(1);
        pending.push_back({zero, left});
        pending.push_back({one, right});
    }
    return codes;
}

}  // namespace

bytes crush_encode(const bytes& original) {
    using archive::arc::crush_code_form;
    using archive::arc::crush_dictionary;
    const bytes data = rle90_pack(original);
    auto dictionary = std::make_unique<crush_dictionary>();
    crush_code_form form;
    bit_writer bits;
    std::unordered_map<std::uint32_t, unsigned> strings;  // prefix << 8 | byte -> slot
    auto key = [](unsigned prefix, unsigned byte) { return prefix << 8 | byte; };
    int previous = -1;
    auto on_chain = [&](unsigned slot, unsigned code) {
        for (unsigned walk = code; walk != crush_dictionary::no_prefix;
             walk = dictionary->prefix(walk))
            if (walk == slot) return true;
        return false;
    };
    // Writes a code, then changes the table and the form as the reader will on reading it.
    auto emit = [&](unsigned code) {
        const unsigned width = form.width();
        if (form.flagged() ? code >= 256 && code - 256 >= (1u << width)
                           : code >= (1u << width) || width < 8)
            throw std::logic_error("crushed code does not fit its width");
        if (!form.flagged()) {
            bits.put(code < 256 ? 255 - code : code, width);
        } else if (code < 256) {
            bits.put_bit(0);
            bits.put(code, 8);
        } else {
            bits.put_bit(1);
            bits.put(code - 256, width);
        }
        if (code == crush_dictionary::end_code) return;
        dictionary->mark(code);
        form.count(code);
        if (previous >= 0) {
            const unsigned slot = dictionary->slot_for_next(code);
            if (dictionary->full()) {
                if (on_chain(slot, static_cast<unsigned>(previous)))
                    throw std::logic_error("crushed table would run into itself");
                auto old = strings.find(key(dictionary->prefix(slot), dictionary->byte(slot)));
                if (old != strings.end() && old->second == slot) strings.erase(old);
            }
            dictionary->add(static_cast<unsigned>(previous), code);
            strings[key(static_cast<unsigned>(previous), dictionary->byte(slot))] = slot;
        }
        form.grown(dictionary->count());
        previous = static_cast<int>(code);
    };
    // A string can be named only while its slot fits the code width.
    auto fits = [&](unsigned slot) {
        return slot - (form.flagged() ? 256 : 0) < (1u << form.width());
    };
    std::size_t at = 0;
    while (at < data.size()) {
        // The longest string of the table from here.
        unsigned string = data[at];
        std::size_t next = at + 1;
        while (next < data.size()) {
            auto found = strings.find(key(string, data[next]));
            if (found != strings.end() && fits(found->second)) {
                string = found->second;
                ++next;
                continue;
            }
            // While the table grows, the slot about to be filled names the previous string
            // plus its own first byte.
            if (previous >= 0 && string == static_cast<unsigned>(previous) && !dictionary->full() &&
                data[next] == data[at] && fits(dictionary->count()) && found == strings.end()) {
                string = dictionary->count();
                ++next;
            }
            break;
        }
        // Once full, a string whose own prefixes hold the slot the reader recycles for it
        // would read differently: the byte alone is written instead.
        if (string >= crush_dictionary::first_string && dictionary->full() &&
            on_chain(dictionary->slot_for_next(string), string)) {
            string = data[at];
            next = at + 1;
        }
        emit(string);
        at = next;
    }
    emit(crush_dictionary::end_code);
    return bits.take();
}

bytes distill_encode(const bytes& data) {
    using archive::arc::distill_low_distance_bits;
    std::vector<distill_token> tokens;
    std::map<std::uint32_t, std::vector<std::size_t>> seen;  // 3-byte key -> positions
    auto key_at = [&](std::size_t at) {
        return data[at] | (data[at + 1] << 8) | (static_cast<std::uint32_t>(data[at + 2]) << 16);
    };
    std::size_t at = 0;
    while (at < data.size()) {
        std::uint64_t reach = std::min<std::uint64_t>(64ull << distill_low_distance_bits(at), 8192);
        std::size_t best_length = 0, best_distance = 0;
        if (at + 3 <= data.size()) {
            auto& earlier = seen[key_at(at)];
            for (auto candidate = earlier.rbegin();
                 candidate != earlier.rend() && candidate - earlier.rbegin() < 32; ++candidate) {
                std::size_t distance = at - *candidate;
                if (distance > reach) break;
                std::size_t length = 0;
                while (length < 59 && at + length < data.size() &&
                       data[at + length] == data[at + length - distance])
                    ++length;
                if (length > best_length) {
                    best_length = length;
                    best_distance = distance;
                }
            }
        }
        std::size_t step = best_length >= 3 ? best_length : 1;
        if (best_length >= 3)
            tokens.push_back({static_cast<unsigned>(best_length + 254), best_distance});
        else
            tokens.push_back({data[at]});
        for (std::size_t i = 0; i < step; ++i, ++at)
            if (at + 3 <= data.size()) seen[key_at(at)].push_back(at);
    }
    tokens.push_back({256});

    std::map<unsigned, unsigned> counts;
    for (const auto& token : tokens) ++counts[token.symbol];
    if (counts.size() == 1) counts[0] = 1;  // a tree needs two leaves
    std::vector<unsigned> table;
    auto codes = huffman_code(counts, table);
    unsigned largest = *std::max_element(table.begin(), table.end());
    unsigned width = 1;
    while ((1u << width) <= largest) ++width;

    bit_writer bits;
    bits.put(static_cast<std::uint32_t>(table.size()), 16);
    bits.put(width, 8);
    for (unsigned value : table) bits.put(value, width);
    std::uint64_t position = 0;
    for (const auto& token : tokens) {
        for (unsigned bit : codes[token.symbol]) bits.put_bit(bit);
        if (token.symbol < 256) {
            ++position;
        } else if (token.symbol > 256) {
            unsigned low = distill_low_distance_bits(position);
            std::uint64_t value = token.distance - 1;
            auto [high_code, high_length] = archive::arc::distill_distance_codes()[value >> low];
            for (unsigned i = high_length; i-- > 0;) bits.put_bit((high_code >> i) & 1);
            bits.put(static_cast<std::uint32_t>(value & ((1u << low) - 1)), low);
            position += token.symbol - 254;
        }
    }
    return bits.take();
}

}  // namespace arc_tests
