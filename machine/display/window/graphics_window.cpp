// The SDL2 window: a streaming texture of 640x480 ARGB pixels drawn at an integer scale with
// nearest-neighbour sampling, letterboxed in black; events turned into keys and mouse state.
#include "machine/display/window/graphics_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "machine/display/graphics/planar_frame.h"
#include "machine/dos/code_page_437.h"

namespace machine {

struct graphics_window::sdl_objects {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    ~sdl_objects() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();  // the only user of SDL here; this also lets its D-Bus connection go
    }
};

namespace {

constexpr std::uint64_t frame_interval_ms = 1000 / 60 + 1;

bool display_reachable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

bool requested_video_driver() {
    return named("SDL_VIDEODRIVER");
}

bool shows_nothing(const char* video_driver) {
    return video_driver == nullptr || std::strcmp(video_driver, "offscreen") == 0 ||
           std::strcmp(video_driver, "dummy") == 0;
}

// The scan code of an extended key, 0 when the key is not one.
int extended_scan_code(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP:
            return 72;
        case SDLK_DOWN:
            return 80;
        case SDLK_LEFT:
            return 75;
        case SDLK_RIGHT:
            return 77;
        case SDLK_HOME:
            return 71;
        case SDLK_END:
            return 79;
        case SDLK_PAGEUP:
            return 73;
        case SDLK_PAGEDOWN:
            return 81;
        case SDLK_INSERT:
            return 82;
        case SDLK_DELETE:
            return 83;
        case SDLK_F11:
            return 133;
        case SDLK_F12:
            return 134;
        default:
            break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F10) return 59 + (key - SDLK_F1);
    return 0;
}

// Decodes one UTF-8 character at the front of text; 0xFFFD for a malformed one.
char32_t take_utf8(std::string_view& text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const int length = lead < 0x80       ? 1
                       : lead >> 5 == 6  ? 2
                       : lead >> 4 == 14 ? 3
                       : lead >> 3 == 30 ? 4
                                         : 0;
    if (length == 0 || static_cast<int>(text.size()) < length) {
        text.remove_prefix(1);
        return 0xFFFD;
    }
    char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        code_point = code_point << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    text.remove_prefix(static_cast<std::size_t>(length));
    return code_point;
}

}  // namespace

std::unique_ptr<graphics_window> graphics_window::open(std::string_view title,
                                                       std::string& why_not) {
    if (!display_reachable()) {
        why_not = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
        return nullptr;
    }
    // The driver of the desktop named, so that SDL does not try others when it is not there.
    if (!requested_video_driver()) {
        const bool x11 = named("DISPLAY");
        const bool wayland = named("WAYLAND_DISPLAY");
        if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why_not = std::string("the display cannot be reached (") + SDL_GetError() + ")";
        return nullptr;
    }
    // When the display named cannot be reached (a stale DISPLAY, an ssh forward gone), SDL falls
    // back to a driver that shows nothing and takes no input; a window there could never be seen
    // nor end. Such a driver is used only when SDL_VIDEODRIVER asks for it.
    if (!requested_video_driver() && shows_nothing(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();
        why_not = "the display cannot be reached";
        return nullptr;
    }
    std::unique_ptr<graphics_window> self(new graphics_window());
    self->sdl_ = std::make_unique<sdl_objects>();
    self->clock_ = [] { return SDL_GetTicks64(); };

    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = std::max(
            1, std::min(usable.w / planar_screen::width, (usable.h - 48) / planar_screen::height));
    }
    const std::string name(title);
    self->sdl_->window = SDL_CreateWindow(
        name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, planar_screen::width * scale,
        planar_screen::height * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (self->sdl_->window == nullptr) {
        why_not = SDL_GetError();
        return nullptr;
    }
    self->sdl_->renderer = SDL_CreateRenderer(self->sdl_->window, -1, 0);
    if (self->sdl_->renderer == nullptr) {
        why_not = SDL_GetError();
        return nullptr;
    }
    SDL_RenderSetLogicalSize(self->sdl_->renderer, planar_screen::width, planar_screen::height);
    SDL_RenderSetIntegerScale(self->sdl_->renderer, SDL_TRUE);
    self->sdl_->texture =
        SDL_CreateTexture(self->sdl_->renderer, SDL_PIXELFORMAT_ARGB8888,
                          SDL_TEXTUREACCESS_STREAMING, planar_screen::width, planar_screen::height);
    if (self->sdl_->texture == nullptr) {
        why_not = SDL_GetError();
        return nullptr;
    }
    SDL_ShowCursor(SDL_DISABLE);  // the program draws its own pointer
    SDL_StartTextInput();
    self->frame_.resize(planar_screen::width * planar_screen::height);
    self->shown_planes_.resize(planar_screen::plane_count * planar_screen::plane_size);
    return self;
}

graphics_window::~graphics_window() {
    if (sdl_) SDL_StopTextInput();
}

void graphics_window::add_key(std::string key) {
    constexpr std::size_t most_keys_waiting = 15;  // the PC's type-ahead buffer
    if (keys_.size() < most_keys_waiting) keys_.push_back(std::move(key));
}

void graphics_window::take_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            add_key("\x1b");
            break;
        case SDL_TEXTINPUT: {
            std::string_view text(event.text.text);
            while (!text.empty()) {
                if (const auto code = dos::cp437_of_code_point(take_utf8(text))) {
                    add_key(std::string(1, static_cast<char>(*code)));
                }
            }
            break;
        }
        case SDL_KEYDOWN: {
            const SDL_Keycode key = event.key.keysym.sym;
            const bool control = (event.key.keysym.mod & KMOD_CTRL) != 0;
            if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                add_key("\r");
            } else if (key == SDLK_ESCAPE) {
                add_key("\x1b");
            } else if (key == SDLK_BACKSPACE) {
                add_key("\b");
            } else if (key == SDLK_TAB) {
                add_key("\t");
            } else if (const int scan = extended_scan_code(key); scan != 0) {
                add_key(std::string{'\0', static_cast<char>(scan)});
            } else if (control && key >= SDLK_a && key <= SDLK_z) {
                add_key(std::string(1, static_cast<char>(key - SDLK_a + 1)));
            }
            break;
        }
        case SDL_MOUSEMOTION:
            mouse_x_ = event.motion.x;
            mouse_y_ = event.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int bit = event.button.button == SDL_BUTTON_LEFT     ? 1
                            : event.button.button == SDL_BUTTON_RIGHT  ? 2
                            : event.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                       : 0;
            mouse_x_ = event.button.x;
            mouse_y_ = event.button.y;
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                buttons_held_ |= bit;
                buttons_pressed_ |= bit;
            } else {
                buttons_held_ &= ~bit;
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                shown_once_ = false;  // draw again at the next chance
            }
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) buttons_held_ = 0;
            break;
        default:
            break;
    }
}

bool graphics_window::handle_events() {
    SDL_Event event;
    bool any = false;
    while (SDL_PollEvent(&event) == 1) {
        take_event(event);
        any = true;
    }
    return any;
}

bool graphics_window::wait_for_events(int milliseconds) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, std::max(milliseconds, 1)) == 0) return false;
    take_event(event);
    handle_events();
    return true;
}

std::string graphics_window::take_key() {
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

window_mouse_status graphics_window::take_mouse_status() {
    const window_mouse_status status = peek_mouse_status();
    buttons_pressed_ = 0;
    return status;
}

window_mouse_status graphics_window::peek_mouse_status() const {
    return {buttons_held_ | buttons_pressed_, std::clamp(mouse_x_, 0, planar_screen::width - 1),
            std::clamp(mouse_y_, 0, planar_screen::height - 1)};
}

int graphics_window::milliseconds_to_next_frame() const {
    const std::uint64_t since = clock_() - last_present_ticks_;
    return since >= frame_interval_ms ? 0 : static_cast<int>(frame_interval_ms - since);
}

bool graphics_window::frame_pending(const planar_screen& screen,
                                    const window_pointer& pointer) const {
    if (!shown_once_ || pointer != shown_pointer_) return true;
    if (screen.change_count() == shown_change_count_) return false;
    // Drawn over since, but perhaps with what was there (a frame drawn again each pass).
    const auto& planes = screen.planes();
    for (int plane = 0; plane < planar_screen::plane_count; ++plane) {
        if (std::memcmp(planes[plane].data(),
                        shown_planes_.data() + plane * planar_screen::plane_size,
                        planar_screen::plane_size) != 0) {
            return true;
        }
    }
    return false;
}

bool graphics_window::present(const planar_screen& screen, const window_pointer& pointer,
                              bool now) {
    if (!frame_pending(screen, pointer)) {
        shown_change_count_ = screen.change_count();
        return false;
    }
    if (!now && milliseconds_to_next_frame() > 0) return false;
    shown_change_count_ = screen.change_count();
    const auto& planes = screen.planes();
    for (int plane = 0; plane < planar_screen::plane_count; ++plane) {
        std::memcpy(shown_planes_.data() + plane * planar_screen::plane_size, planes[plane].data(),
                    planar_screen::plane_size);
    }
    shown_pointer_ = pointer;
    shown_once_ = true;
    last_present_ticks_ = clock_();

    planes_to_pixels(screen, frame_);
    if (pointer.visible) draw_pointer_arrow(frame_, pointer.x, pointer.y);
    SDL_UpdateTexture(sdl_->texture, nullptr, frame_.data(),
                      planar_screen::width * static_cast<int>(sizeof(std::uint32_t)));
    SDL_SetRenderDrawColor(sdl_->renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl_->renderer);
    SDL_RenderCopy(sdl_->renderer, sdl_->texture, nullptr, nullptr);
    SDL_RenderPresent(sdl_->renderer);
    return true;
}

}  // namespace machine
