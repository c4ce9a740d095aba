// The SDL2 window: the 640x480 picture scaled by nearest neighbour into the window's own surface
// (an integer scale where the desktop holds 640x480, else scaled down with the aspect kept),
// letterboxed in black. A frame sends the desktop only the rectangles that changed: the part of
// the picture drawn over and the pointer's old and new places. Events become keys and mouse
// state; a lost connection to the X display ends the program at once.
#include "machine/display/window/graphics_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <errno.h>  // program_invocation_short_name
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "archive/code_page_437.h"
#include "machine/display/graphics/planar_frame.h"
#include "machine/display/terminal_session.h"

namespace machine {

struct graphics_window::sdl_objects {
    SDL_Window* window = nullptr;
    ~sdl_objects() {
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

// Xlib's own handler of a broken connection prints and calls exit(), whose clean-up then waits
// on the dead connection. Here the terminal is given back and the program ends at once.
int connection_lost(Display*) {
    end_terminal_session();
    const char* name = program_invocation_short_name;
    const char* text = ": the connection to the display was lost\n";
    if (::write(2, name, std::strlen(name)) < 0 || ::write(2, text, std::strlen(text)) < 0) {
        // nothing more can be said
    }
    ::_exit(1);
}

void watch_x_connection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        XSetIOErrorHandler(connection_lost);
    }
}

// The size that shows the whole picture on a desktop of the size given: the largest integer scale
// that fits, or, on a desktop smaller than 640x480, the picture scaled down to fit it.
std::pair<int, int> fitting_size(int desktop_width, int desktop_height) {
    if (desktop_width >= planar_screen::width && desktop_height >= planar_screen::height) {
        const int scale = std::max(1, std::min(desktop_width / planar_screen::width,
                                               desktop_height / planar_screen::height));
        return {planar_screen::width * scale, planar_screen::height * scale};
    }
    const int width = std::max(
        1, std::min(desktop_width, desktop_height * planar_screen::width / planar_screen::height));
    return {width, std::max(1, width * planar_screen::height / planar_screen::width)};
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
    // The window's own pixels, sent as the rectangles that changed (shared memory on X11); SDL
    // would otherwise emulate them with a GL texture, which without a graphics card is Mesa's
    // software GL redrawing the whole window on every frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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

    // The usable desktop less room for a title bar.
    int desktop_width = planar_screen::width;
    int desktop_height = planar_screen::height;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 48) {
        desktop_width = usable.w;
        desktop_height = usable.h - 48;
    }
    self->desktop_fits_ =
        desktop_width >= planar_screen::width && desktop_height >= planar_screen::height;
    const auto [width, height] = fitting_size(desktop_width, desktop_height);
    const std::string name(title);
    self->sdl_->window =
        SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                         height, SDL_WINDOW_RESIZABLE);
    if (self->sdl_->window == nullptr) {
        why_not = SDL_GetError();
        return nullptr;
    }
    // Never smaller than the picture where the desktop holds it: a smaller window would cut it.
    if (self->desktop_fits_) {
        SDL_SetWindowMinimumSize(self->sdl_->window, planar_screen::width, planar_screen::height);
    }
    if (SDL_GetWindowSurface(self->sdl_->window) == nullptr) {
        why_not = SDL_GetError();
        return nullptr;
    }
    watch_x_connection(self->sdl_->window);
    SDL_ShowCursor(SDL_DISABLE);  // the program draws its own pointer
    SDL_StartTextInput();
    self->frame_.resize(planar_screen::width * planar_screen::height);
    self->shown_planes_.resize(planar_screen::plane_count * planar_screen::plane_size);
    self->lay_out();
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
                if (const auto code = archive::cp437_of_code_point(take_utf8(text))) {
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
            pointer_at(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int bit = event.button.button == SDL_BUTTON_LEFT     ? 1
                            : event.button.button == SDL_BUTTON_RIGHT  ? 2
                            : event.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                       : 0;
            pointer_at(event.button.x, event.button.y);
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                buttons_held_ |= bit;
                buttons_pressed_ |= bit;
            } else {
                buttons_held_ &= ~bit;
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) keep_minimum_size();
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                lay_out();
                shown_once_ = false;  // draw again at the next chance
            }
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) buttons_held_ = 0;
            // Coming onto the window again, the pointer is placed where the desktop's came on.
            if (event.window.event == SDL_WINDOWEVENT_ENTER ||
                event.window.event == SDL_WINDOWEVENT_LEAVE) {
                pointer_on_window_ = false;
            }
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

// Window pixels to screen pixels through the view, clamped to the screen.
void graphics_window::pointer_at(int window_x, int window_y) {
    const int x = std::clamp(
        static_cast<int>((static_cast<long long>(window_x - view_x_) * planar_screen::width) /
                         std::max(1, view_width_)),
        0, planar_screen::width - 1);
    const int y = std::clamp(
        static_cast<int>((static_cast<long long>(window_y - view_y_) * planar_screen::height) /
                         std::max(1, view_height_)),
        0, planar_screen::height - 1);
    if (!pointer_on_window_) {
        pointer_on_window_ = true;
        placed_ = true;
        place_x_ = x;
        place_y_ = y;
        step_x_ = 0;
        step_y_ = 0;
    } else {
        step_x_ += x - last_x_;
        step_y_ += y - last_y_;
    }
    last_x_ = x;
    last_y_ = y;
}

window_mouse_status graphics_window::take_mouse_status() {
    const window_mouse_status status = peek_mouse_status();
    buttons_pressed_ = 0;
    placed_ = false;
    step_x_ = 0;
    step_y_ = 0;
    return status;
}

window_mouse_status graphics_window::peek_mouse_status() const {
    return {buttons_held_ | buttons_pressed_, placed_, place_x_, place_y_, step_x_, step_y_};
}

// A window made smaller than the picture on a desktop that holds it is made large enough again
// (a window manager keeps the minimum size itself; without one, this does).
void graphics_window::keep_minimum_size() {
    if (!desktop_fits_) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(sdl_->window, &width, &height);
    if (width < planar_screen::width || height < planar_screen::height) {
        SDL_SetWindowSize(sdl_->window, std::max(width, planar_screen::width),
                          std::max(height, planar_screen::height));
    }
}

// Where the picture goes in the window, and which picture pixel each window pixel shows.
void graphics_window::lay_out() {
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
    if (surface == nullptr) return;
    window_width_ = surface->w;
    window_height_ = surface->h;
    if (window_width_ >= planar_screen::width && window_height_ >= planar_screen::height) {
        const int scale =
            std::min(window_width_ / planar_screen::width, window_height_ / planar_screen::height);
        view_width_ = planar_screen::width * scale;
        view_height_ = planar_screen::height * scale;
    } else {
        std::tie(view_width_, view_height_) = fitting_size(window_width_, window_height_);
    }
    view_x_ = (window_width_ - view_width_) / 2;
    view_y_ = (window_height_ - view_height_) / 2;
    source_column_.resize(static_cast<std::size_t>(view_width_));
    for (int x = 0; x < view_width_; ++x) {
        source_column_[static_cast<std::size_t>(x)] = x * planar_screen::width / view_width_;
    }
    source_row_.resize(static_cast<std::size_t>(view_height_));
    for (int y = 0; y < view_height_; ++y) {
        source_row_[static_cast<std::size_t>(y)] = y * planar_screen::height / view_height_;
    }
    shown_once_ = false;  // a new layout shows the whole window again
}

std::pair<int, int> graphics_window::window_size() const {
    return {window_width_, window_height_};
}

std::uint32_t graphics_window::shown_window_pixel(int x, int y) const {
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
    if (surface == nullptr || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    std::uint32_t value = 0;
    std::memcpy(&value, row + x * surface->format->BytesPerPixel,
                std::min<int>(4, surface->format->BytesPerPixel));
    Uint8 red = 0;
    Uint8 green = 0;
    Uint8 blue = 0;
    SDL_GetRGB(value, surface->format, &red, &green, &blue);
    return std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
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

namespace {

// A rectangle of picture pixels, both corners included.
struct picture_area {
    int x0 = 0;
    int y0 = 0;
    int x1 = -1;
    int y1 = -1;
    bool empty() const { return x1 < x0 || y1 < y0; }
};

picture_area pointer_area(const window_pointer& pointer) {
    if (!pointer.visible) return {};
    return {std::max(pointer.x, 0), std::max(pointer.y, 0),
            std::min(pointer.x + pointer_arrow_width - 1, planar_screen::width - 1),
            std::min(pointer.y + pointer_arrow_height - 1, planar_screen::height - 1)};
}

// The rows and plane bytes that differ between the planes and the copy shown, as picture pixels.
picture_area changed_area(const planar_screen& screen, const std::vector<std::uint8_t>& shown) {
    picture_area area{planar_screen::width, planar_screen::height, -1, -1};
    const auto& planes = screen.planes();
    for (int y = 0; y < planar_screen::height; ++y) {
        for (int plane = 0; plane < planar_screen::plane_count; ++plane) {
            const std::uint8_t* now = planes[plane].data() + y * planar_screen::bytes_per_row;
            const std::uint8_t* then =
                shown.data() + plane * planar_screen::plane_size + y * planar_screen::bytes_per_row;
            if (std::memcmp(now, then, planar_screen::bytes_per_row) == 0) continue;
            int first = 0;
            while (now[first] == then[first]) ++first;
            int last = planar_screen::bytes_per_row - 1;
            while (now[last] == then[last]) --last;
            area.x0 = std::min(area.x0, first * 8);
            area.x1 = std::max(area.x1, last * 8 + 7);
            area.y0 = std::min(area.y0, y);
            area.y1 = std::max(area.y1, y);
        }
    }
    return area;
}

}  // namespace

// Copies picture pixels (x0, y0)-(x1, y1) of the frame into the window's surface through the view.
void graphics_window::send_area(int x0, int y0, int x1, int y1, bool update) {
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
    if (surface == nullptr || view_width_ <= 0 || view_height_ <= 0) return;
    // The window pixels whose picture pixel lies inside the area.
    int left = (x0 * view_width_ + planar_screen::width - 1) / planar_screen::width;
    int right = ((x1 + 1) * view_width_ + planar_screen::width - 1) / planar_screen::width - 1;
    int top = (y0 * view_height_ + planar_screen::height - 1) / planar_screen::height;
    int bottom = ((y1 + 1) * view_height_ + planar_screen::height - 1) / planar_screen::height - 1;
    right = std::min(right, view_width_ - 1);
    bottom = std::min(bottom, view_height_ - 1);
    if (right < left || bottom < top) return;
    const bool plain_32_bits = surface->format->BytesPerPixel == 4 &&
                               surface->format->Rmask == 0xFF0000 &&
                               surface->format->Gmask == 0xFF00 && surface->format->Bmask == 0xFF;
    for (int y = top; y <= bottom; ++y) {
        const std::uint32_t* source =
            frame_.data() + source_row_[static_cast<std::size_t>(y)] * planar_screen::width;
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + (view_y_ + y) * surface->pitch;
        for (int x = left; x <= right; ++x) {
            const std::uint32_t colour = source[source_column_[static_cast<std::size_t>(x)]];
            const int at = (view_x_ + x) * surface->format->BytesPerPixel;
            if (plain_32_bits) {
                std::memcpy(row + at, &colour, 4);
            } else {
                const Uint32 value =
                    SDL_MapRGB(surface->format, static_cast<Uint8>(colour >> 16),
                               static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour));
                std::memcpy(row + at, &value, surface->format->BytesPerPixel);
            }
        }
    }
    const SDL_Rect rect{view_x_ + left, view_y_ + top, right - left + 1, bottom - top + 1};
    if (update) SDL_UpdateWindowSurfaceRects(sdl_->window, &rect, 1);
    pixels_sent_last_ += static_cast<long long>(rect.w) * rect.h;
}

bool graphics_window::present(const planar_screen& screen, const window_pointer& pointer,
                              bool now) {
    if (!frame_pending(screen, pointer)) {
        shown_change_count_ = screen.change_count();
        return false;
    }
    if (!now && milliseconds_to_next_frame() > 0) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
    if (surface == nullptr) return false;
    if (surface->w != window_width_ || surface->h != window_height_) lay_out();

    pixels_sent_last_ = 0;
    const bool whole = !shown_once_;
    std::vector<picture_area> areas;
    if (whole) {
        planes_to_pixels(screen, frame_);
        areas.push_back({0, 0, planar_screen::width - 1, planar_screen::height - 1});
    } else {
        const picture_area drawn = changed_area(screen, shown_planes_);
        if (!drawn.empty()) {
            planes_to_pixels(screen, frame_, drawn.y0, drawn.y1, drawn.x0 / 8, drawn.x1 / 8);
            areas.push_back(drawn);
        }
        if (!(pointer == shown_pointer_)) {
            // The old place shows the picture again; the new one gets the arrow below.
            const picture_area old_place = pointer_area(shown_pointer_);
            if (!old_place.empty()) {
                planes_to_pixels(screen, frame_, old_place.y0, old_place.y1, old_place.x0 / 8,
                                 old_place.x1 / 8);
                areas.push_back(old_place);
            }
            areas.push_back(pointer_area(pointer));
        } else if (const picture_area arrow = pointer_area(pointer);
                   !arrow.empty() && !drawn.empty() && arrow.x0 <= drawn.x1 &&
                   drawn.x0 <= arrow.x1 && arrow.y0 <= drawn.y1 && drawn.y0 <= arrow.y1) {
            areas.push_back(arrow);  // drawn over: the arrow goes on top again
        }
    }
    if (pointer.visible) draw_pointer_arrow(frame_, pointer.x, pointer.y);

    shown_change_count_ = screen.change_count();
    const auto& planes = screen.planes();
    for (int plane = 0; plane < planar_screen::plane_count; ++plane) {
        std::memcpy(shown_planes_.data() + plane * planar_screen::plane_size, planes[plane].data(),
                    planar_screen::plane_size);
    }
    shown_pointer_ = pointer;
    shown_once_ = true;
    last_present_ticks_ = clock_();

    if (whole) {
        // The black letterbox around the picture, then the picture.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        send_area(0, 0, planar_screen::width - 1, planar_screen::height - 1, false);
        SDL_UpdateWindowSurface(sdl_->window);
        pixels_sent_last_ = static_cast<long long>(window_width_) * window_height_;
        return true;
    }
    for (const picture_area& area : areas) {
        if (!area.empty()) send_area(area.x0, area.y0, area.x1, area.y1);
    }
    return true;
}

}  // namespace machine
