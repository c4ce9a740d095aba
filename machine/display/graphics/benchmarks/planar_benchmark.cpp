// The whole-screen flood fill (goal: 1 ms or less) and turning the planes into a window frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/display/graphics/planar_drawing.h"
#include "machine/display/graphics/planar_frame.h"

namespace {

void whole_screen_flood_fill(benchmark::State& state) {
    machine::planar_screen screen;
    int colour = 1;
    for (auto _ : state) {
        state.PauseTiming();
        screen.clear(7);
        machine::draw_box(screen, 1, 40, 240, 230, 1);
        colour = colour == 9 ? 10 : 9;
        state.ResumeTiming();
        machine::flood_fill(screen, 300, 300, colour, colour);
        benchmark::DoNotOptimize(screen.plane_byte(0, 0, 0));
    }
}
BENCHMARK(whole_screen_flood_fill)->Unit(benchmark::kMicrosecond);

void planes_to_window_frame(benchmark::State& state) {
    machine::planar_screen screen;
    machine::fill_box(screen, 1, 1, 640, 480, 7);
    std::vector<std::uint32_t> pixels(640 * 480);
    for (auto _ : state) {
        machine::planes_to_pixels(screen, pixels);
        machine::draw_pointer_arrow(pixels, 200, 200);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(planes_to_window_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
