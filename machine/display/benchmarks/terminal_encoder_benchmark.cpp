// Bytes sent to the terminal for a menu highlight moving from one 15-cell entry to the next
// (two rows repainted) and for a full redraw; the byte counts are reported as counters.
#include <benchmark/benchmark.h>

#include "machine/display/terminal_encoder.h"

namespace {

// A screen like the front end's main screen: banner rows, a box, box characters.
terminal_picture main_screen_like() {
    terminal_picture picture;
    picture.cursor_visible = false;
    for (int row = 1; row <= terminal_rows; ++row) {
        for (int column = 1; column <= terminal_columns; ++column) {
            auto& cell = picture.cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
            cell.code = static_cast<std::uint8_t>(
                "Zim-Oxbrell  Korvantide  Ilmarest   "[(column + row) % 36]);
            cell.attribute = 0x70;
            if (row >= 6 && row <= 16 && column >= 8 && column <= 26) {
                cell.attribute = 0x2B;
                cell.code = column == 8 ? 0xBA : ' ';
            }
        }
    }
    return picture;
}

void paint_entry(terminal_picture& picture, int row, std::uint8_t attribute) {
    for (int column = 10; column <= 24; ++column) {
        picture.cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)].attribute = attribute;
    }
}

void highlight_move(benchmark::State& state, colour_form form) {
    terminal_encoder encoder(form);
    terminal_picture picture = main_screen_like();
    paint_entry(picture, 7, 0x5F);
    encoder.encode(picture);
    int row = 7;
    std::size_t bytes = 0;
    for (auto _ : state) {
        paint_entry(picture, row, 0x2B);
        row = row == 14 ? 7 : row + 1;
        paint_entry(picture, row, 0x5F);
        const std::string sent = encoder.encode(picture);
        bytes = sent.size();
        benchmark::DoNotOptimize(sent.data());
    }
    state.counters["bytes_per_move"] = static_cast<double>(bytes);
}

void full_redraw(benchmark::State& state, colour_form form) {
    terminal_encoder encoder(form);
    const terminal_picture picture = main_screen_like();
    std::size_t bytes = 0;
    for (auto _ : state) {
        encoder.forget();
        const std::string sent = encoder.encode(picture);
        bytes = sent.size();
        benchmark::DoNotOptimize(sent.data());
    }
    state.counters["bytes_per_redraw"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK_CAPTURE(highlight_move, ansi_16, colour_form::ansi_16);
BENCHMARK_CAPTURE(highlight_move, truecolor, colour_form::truecolor);
BENCHMARK_CAPTURE(full_redraw, ansi_16, colour_form::ansi_16);
BENCHMARK_CAPTURE(full_redraw, truecolor, colour_form::truecolor);
