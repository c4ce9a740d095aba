// The 640x480 16-colour screen of video mode 12h as the machine holds it: four bit planes of 80
// bytes by 480 rows, bit 7 of a byte the leftmost of its eight pixels, plane k bit k of the colour.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

class planar_screen {
  public:
    static constexpr int width = 640;
    static constexpr int height = 480;
    static constexpr int bytes_per_row = 80;
    static constexpr int plane_count = 4;
    static constexpr int plane_size = bytes_per_row * height;

    planar_screen() { clear(0); }

    static bool on_screen(int x, int y) { return x >= 0 && x < width && y >= 0 && y < height; }

    void clear(int colour);
    // Colour 0-15 of a pixel; 0 for a pixel off the screen.
    int pixel(int x, int y) const;
    // Pixels off the screen are left alone; the colour is taken mod 16.
    void set_pixel(int x, int y, int colour);
    // Pixels x1..x2 (inclusive, x1 <= x2) of row y, clipped to the screen.
    void fill_span(int y, int x1, int x2, int colour);
    // Bits set in mask (bit 7 leftmost) of byte byte_index of row y take the colour.
    void set_byte_pixels(int y, int byte_index, std::uint8_t mask, int colour);

    std::uint8_t plane_byte(int plane, int y, int byte_index) const {
        return planes_[plane][y * bytes_per_row + byte_index];
    }
    const std::uint8_t* plane_row(int plane, int y) const {
        return planes_[plane].data() + y * bytes_per_row;
    }
    const std::array<std::array<std::uint8_t, plane_size>, plane_count>& planes() const {
        return planes_;
    }
    // Counts the writes that changed a byte of a plane, so that a display can tell a drawing
    // that altered the picture from one that drew what was already there.
    std::uint64_t change_count() const { return changes_; }

  private:
    void store(int plane, int index, std::uint8_t value) {
        std::uint8_t& byte = planes_[plane][index];
        if (byte != value) {
            byte = value;
            ++changes_;
        }
    }

    std::array<std::array<std::uint8_t, plane_size>, plane_count> planes_{};
    std::uint64_t changes_ = 0;
};

}  // namespace machine
