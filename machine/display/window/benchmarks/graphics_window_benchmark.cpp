// One frame into the window: planes to pixels, the pointer, the texture update and the copy to
// the window, under SDL's dummy video driver (its software renderer).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "machine/display/graphics/planar_drawing.h"
#include "machine/display/window/graphics_window.h"

namespace {

void planes_to_window_texture(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string why_not;
    auto window = machine::graphics_window::open("benchmark", why_not);
    if (!window) {
        state.SkipWithError(why_not.c_str());
        return;
    }
    machine::planar_screen screen;
    machine::fill_box(screen, 1, 1, 640, 480, 7);
    int colour = 0;
    for (auto _ : state) {
        screen.set_pixel(100, 100, colour++ & 15);  // a changed picture every frame
        window->present(screen, {true, 200, 200}, true);
    }
}
BENCHMARK(planes_to_window_texture)->Unit(benchmark::kMicrosecond);

}  // namespace
