// DDI, HD-COPY, IMD and advanced TD0 writers following the layouts the readers document
// (ddi_image.cpp, hd_copy_image.cpp, imd_image.cpp, td0_image.cpp).
#include "archive/fat/tests/disk_image_writers.h"

#include <array>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "archive/lzh/lzh_adaptive_code.h"

namespace archive::test_helpers {

namespace {

void put(std::string& out, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

bool zero_track(const std::string& raw, int track, int track_bytes) {
    for (int i = 0; i < track_bytes; ++i)
        if (raw[static_cast<std::size_t>(track) * track_bytes + i] != 0) return false;
    return true;
}

std::string ddi_version5(const std::string& raw, const disk_shape& shape,
                         bool (*leave_out)(const std::string&, int, int)) {
    const int track_bytes = shape.sectors * 512;
    const int tracks = shape.cylinders * 2;
    std::string image(0x500, '\0');
    std::memcpy(image.data(), "MSD Image Version 1 \x1A", 21);
    image[21] = static_cast<char>(shape.ddi_type);
    image[0x43] = static_cast<char>(tracks);
    put(image, 0x44, 512, 2);  // block size
    std::uint32_t next_block = 0, last_start = 0;
    for (int t = 0; t < tracks; ++t) {
        const std::size_t entry = 0x48 + static_cast<std::size_t>(t) * 5;
        if (t > 0 && leave_out(raw, t, track_bytes)) {
            put(image, entry, last_start, 3);  // a start that does not increase: unwritten
            continue;
        }
        put(image, entry, next_block, 3);
        last_start = next_block;
        image += raw.substr(static_cast<std::size_t>(t) * track_bytes, track_bytes);
        next_block += track_bytes / 512;
    }
    return image;
}

std::string ddi_version7(const std::string& raw, const disk_shape& shape,
                         bool (*leave_out)(const std::string&, int, int)) {
    const int track_bytes = shape.sectors * 512;
    const int tracks = shape.cylinders * 2;
    std::string image(track_bytes, '\0');  // the header fills slot 0
    image[0] = 'I';
    image[1] = 'M';
    image[10] = static_cast<char>(shape.ddi_type);
    int slot = 1;
    for (int t = 0; t < tracks; ++t) {
        const std::size_t entry = 100 + static_cast<std::size_t>(t) * 6;
        if (leave_out(raw, t, track_bytes)) continue;
        image[entry] = 1;
        image[entry + 1] = static_cast<char>(slot++);
        image[entry + 5] = 1;
        image += raw.substr(static_cast<std::size_t>(t) * track_bytes, track_bytes);
    }
    return image;
}

std::string hd_copy(const std::string& raw, const disk_shape& shape, bool extended) {
    const int track_bytes = shape.sectors * 512;
    const int tracks = shape.cylinders * 2;
    std::string image;
    std::size_t map = 0;
    if (extended) {
        image.assign(0x10 + 168, '\0');
        image[0] = '\xFF';
        image[1] = 0x18;
        image[0x0E] = static_cast<char>(shape.cylinders - 1);
        image[0x0F] = static_cast<char>(shape.sectors);
        map = 0x10;
    } else {
        image.assign(166, '\0');
        image[0] = static_cast<char>(shape.cylinders - 1);
        image[1] = static_cast<char>(shape.sectors);
        map = 2;
    }
    for (int t = 0; t < tracks; ++t) {
        if (t >= 2 && zero_track(raw, t, track_bytes)) continue;
        image[map + t] = 1;
        const std::string track =
            raw.substr(static_cast<std::size_t>(t) * track_bytes, track_bytes);
        std::array<int, 256> counts{};
        for (unsigned char ch : track) ++counts[ch];
        int escape = 0;
        for (int v = 1; v < 256; ++v)
            if (counts[v] < counts[escape]) escape = v;
        std::string body(1, static_cast<char>(escape));
        for (std::size_t i = 0; i < track.size();) {
            std::size_t run = 1;
            while (i + run < track.size() && track[i + run] == track[i] && run < 255) ++run;
            if (run >= 4 || static_cast<unsigned char>(track[i]) == escape) {
                body += static_cast<char>(escape);
                body += track[i];
                body += static_cast<char>(run);
                i += run;
            } else {
                body += track[i++];
            }
        }
        std::string length(2, '\0');
        put(length, 0, static_cast<std::uint32_t>(body.size()), 2);
        image += length + body;
    }
    return image;
}

std::string imd_image(const std::string& raw, const imd_shape& shape,
                      int (*record)(int cylinder, int head, int sector)) {
    std::string image = "IMD 1.18: 04/01/2027 12:00:00\r\nMade by the test writer\r\n\x1A";
    int size_code = 0;
    while ((128 << size_code) < shape.sector_size) ++size_code;
    const std::size_t size = static_cast<std::size_t>(shape.sector_size);
    for (int c = 0; c < shape.cylinders; ++c) {
        for (int h = 0; h < shape.heads; ++h) {
            image += {3, static_cast<char>(c), static_cast<char>(h),
                      static_cast<char>(shape.sectors), static_cast<char>(size_code)};
            // Sector numbers in interleave order.
            std::vector<int> order(static_cast<std::size_t>(shape.sectors), 0);
            for (int s = 1, at = 0; s <= shape.sectors; ++s) {
                while (order[static_cast<std::size_t>(at)] != 0) at = (at + 1) % shape.sectors;
                order[static_cast<std::size_t>(at)] = s;
                at = (at + shape.interleave) % shape.sectors;
            }
            for (int s : order) image += static_cast<char>(s);
            for (int s : order) {
                const std::size_t from =
                    ((static_cast<std::size_t>(c) * shape.heads + h) * shape.sectors + s - 1) *
                    size;
                const std::string data = raw.substr(from, size);
                int type = record(c, h, s);
                const bool uniform = data.find_first_not_of(data[0]) == std::string::npos;
                if (type == 1 && uniform) type = 2;
                if (type != 0 && type % 2 == 0 && !uniform) --type;
                image += static_cast<char>(type);
                if (type == 0) continue;
                image += type % 2 == 0 ? data.substr(0, 1) : data;
            }
        }
    }
    return image;
}

namespace {

// Bits most significant first.
class bit_writer {
  public:
    void put(int bit) {
        current_ = static_cast<std::uint8_t>(current_ << 1 | bit);
        if (++filled_ == 8) {
            out_ += static_cast<char>(current_);
            filled_ = 0;
        }
    }
    void put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) put(static_cast<int>((value >> i) & 1));
    }
    std::string finish() {
        while (filled_ != 0) put(0);
        return out_;
    }

  private:
    std::string out_;
    std::uint8_t current_ = 0;
    int filled_ = 0;
};

std::uint16_t teledisk_crc(std::string_view bytes) {
    std::uint16_t crc = 0;
    for (unsigned char b : bytes) {
        crc ^= static_cast<std::uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0xA097 : crc << 1);
    }
    return crc;
}

}  // namespace

std::string td0_advanced(const std::string& normal) {
    std::string image = "td" + normal.substr(2, 8);
    const std::uint16_t crc = teledisk_crc(image);
    image += {static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)};
    const std::string data = normal.substr(12);
    // The position codes: 1 of 3 bits, 3 of 4, 8 of 5, 12 of 6, 24 of 7, 16 of 8, in order.
    std::vector<std::pair<std::uint32_t, int>> upper_code;
    const int per_length[] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
    for (int length = 3, byte = 0; length <= 8; ++length)
        for (int n = 0; n < per_length[length]; ++n, byte += 256 >> length)
            upper_code.emplace_back(static_cast<std::uint32_t>(byte >> (8 - length)), length);
    constexpr std::size_t longest = 60, farthest = 4000;
    lzh::adaptive_code code = lzh::adaptive_code::of_symbols(256 + 58);
    bit_writer bits;
    auto put_bit = [&](int bit) { bits.put(bit); };
    // The last places each three bytes were seen, for the match search.
    std::map<std::uint32_t, std::vector<std::size_t>> seen;
    auto key = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at]) << 16 |
                                          static_cast<unsigned char>(data[at + 1]) << 8 |
                                          static_cast<unsigned char>(data[at + 2]));
    };
    for (std::size_t at = 0; at < data.size();) {
        std::size_t best = 0, from = 0;
        if (at + 3 <= data.size()) {
            auto& places = seen[key(at)];
            for (auto it = places.rbegin(); it != places.rend() && it - places.rbegin() < 32;
                 ++it) {
                if (at - *it > farthest) break;
                std::size_t length = 0;
                while (length < longest && at + length < data.size() &&
                       data[*it + length] == data[at + length])
                    ++length;
                if (length > best) {
                    best = length;
                    from = *it;
                }
            }
        }
        const std::size_t step = best >= 3 ? best : 1;
        if (best >= 3) {
            code.encode(static_cast<int>(253 + best), put_bit);
            const std::uint32_t position = static_cast<std::uint32_t>(at - from - 1);
            const auto [upper, length] = upper_code[position >> 6];
            bits.put(upper, length);
            bits.put(position & 0x3F, 6);
        } else {
            code.encode(static_cast<unsigned char>(data[at]), put_bit);
        }
        for (std::size_t i = at; i < at + step; ++i)
            if (i + 3 <= data.size()) seen[key(i)].push_back(i);
        at += step;
    }
    // Padding past the last code, as readers that stop at the file's end before the bits
    // they hold want.
    return image + bits.finish() + std::string(4, '\0');
}

}  // namespace archive::test_helpers
