// SDL2's and Xlib's functions that the window calls, loaded on demand: only a program that opens
// a window loads them (and the fifty libraries SDL2 brings), so ZOKI in its terminal, which never
// opens one, starts without them. Without SDL2 no window opens: the reason is SDL_GetError's.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "archive/library_on_demand.h"

ARCHIVE_DLOPEN_NOTE(sdl2_note, "window", "the graphics window", ZOKI_SDL2_SONAME)
ARCHIVE_DLOPEN_NOTE(x11_note, "window", "the X display's connection", ZOKI_X11_SONAME)

namespace {
const char* sdl2_problem();
}

// clang-format off
#define SDL2_FUNCTIONS(F)                                                                         \
    F(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h,              \
      Uint32 flags), (title, x, y, w, h, flags), nullptr)                                         \
    F(void, SDL_DestroyWindow, (SDL_Window * window), (window), )                                 \
    F(int, SDL_FillRect, (SDL_Surface * dst, const SDL_Rect* rect, Uint32 color),                 \
      (dst, rect, color), -1)                                                                     \
    F(const char*, SDL_GetCurrentVideoDriver, (void), (), nullptr)                                \
    F(int, SDL_GetDisplayUsableBounds, (int display_index, SDL_Rect* rect),                       \
      (display_index, rect), -1)                                                                  \
    F(const char*, SDL_GetError, (void), (), sdl2_problem())                                      \
    F(void, SDL_GetRGB, (Uint32 pixel, const SDL_PixelFormat* format, Uint8* r, Uint8* g,         \
      Uint8* b), (pixel, format, r, g, b), )                                                      \
    F(Uint64, SDL_GetTicks64, (void), (), 0)                                                      \
    F(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h), )           \
    F(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window), nullptr)               \
    F(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo* info),                  \
      (window, info), SDL_FALSE)                                                                  \
    F(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)                                        \
    F(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b),             \
      (format, r, g, b), 0)                                                                       \
    F(int, SDL_PollEvent, (SDL_Event * event), (event), 0)                                        \
    F(int, SDL_PushEvent, (SDL_Event * event), (event), -1)                                       \
    F(void, SDL_Quit, (void), (), )                                                               \
    F(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), SDL_FALSE)     \
    F(void, SDL_SetWindowMinimumSize, (SDL_Window * window, int min_w, int min_h),                \
      (window, min_w, min_h), )                                                                   \
    F(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h), )             \
    F(int, SDL_ShowCursor, (int toggle), (toggle), -1)                                            \
    F(void, SDL_StartTextInput, (void), (), )                                                     \
    F(void, SDL_StopTextInput, (void), (), )                                                      \
    F(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window), -1)                          \
    F(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect* rects,             \
      int numrects), (window, rects, numrects), -1)                                               \
    F(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)

#define X11_FUNCTIONS(F)                                                                          \
    F(XIOErrorHandler, XSetIOErrorHandler, (XIOErrorHandler handler), (handler), nullptr)
// clang-format on

namespace {

constexpr const char* sdl2_names[] = {SDL2_FUNCTIONS(ARCHIVE_ON_DEMAND_NAME)};
enum sdl2_index : std::size_t { SDL2_FUNCTIONS(ARCHIVE_ON_DEMAND_INDEX) };
constexpr const char* x11_names[] = {X11_FUNCTIONS(ARCHIVE_ON_DEMAND_NAME)};
enum x11_index : std::size_t { X11_FUNCTIONS(ARCHIVE_ON_DEMAND_INDEX) };

archive::library_on_demand sdl2(ZOKI_SDL2_SONAME, sdl2_names);
archive::library_on_demand x11(ZOKI_X11_SONAME, x11_names);

const char* sdl2_problem() {
    return sdl2.problem().c_str();
}

}  // namespace

#define SDL2_FORWARD(...) ARCHIVE_ON_DEMAND_FORWARD(sdl2, __VA_ARGS__)
#define X11_FORWARD(...) ARCHIVE_ON_DEMAND_FORWARD(x11, __VA_ARGS__)

extern "C" {

SDL2_FUNCTIONS(SDL2_FORWARD)
X11_FUNCTIONS(X11_FORWARD)

}  // extern "C"
