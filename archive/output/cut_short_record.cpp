// The cut-short record: fixed buffers filled while the run goes on, written by the handler with
// open, flock, fstat, stat, write, close, mkdir, clock_gettime, sigaction and raise alone. A
// length is stored only after the bytes it covers, so a handler that interrupts a note sees the
// lines noted before it whole.
#include "archive/output/cut_short_record.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>

#include "archive/code_page_437.h"

namespace archive::output {

namespace {

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr const char* signal_names[] = {"SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGPIPE"};

char log_path[PATH_MAX];
char command_text[8192];
std::size_t command_size = 0;
char place_text[PATH_MAX + 256];
volatile std::sig_atomic_t place_size = 0;
// The report lines in code page 437, each ended by LF; the first 64 KB of them.
char lines_text[64 * 1024];
volatile std::sig_atomic_t lines_size = 0;
volatile std::sig_atomic_t lines_cut = 0;
long utc_offset = 0;  // seconds east of UTC when the record was armed
volatile std::sig_atomic_t armed = 0;
bool handler_installed[std::size(handled_signals)] = {};

// Bytes gathered in a small buffer and written out when it is full.
class record_writer {
  public:
    explicit record_writer(int descriptor) : descriptor_(descriptor) {}
    void put(const char* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) put(bytes[i]);
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put(char byte) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = byte;
    }
    // A code page 437 byte in UTF-8 (the control codes below 0x80 as they are, as in the log's
    // other records).
    void put_cp437(std::uint8_t code) {
        const char32_t point = code < 0x80 ? char32_t{code} : archive::code_point_of_cp437(code);
        if (point < 0x80) {
            put(static_cast<char>(point));
        } else if (point < 0x800) {
            put(static_cast<char>(0xC0 | (point >> 6)));
            put(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            put(static_cast<char>(0xE0 | (point >> 12)));
            put(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            put(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    void put_number(long value, int digits) {
        char text[24];
        for (int i = digits - 1; i >= 0; --i) {
            text[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        put(text, static_cast<std::size_t>(digits));
    }
    void flush() {
        std::size_t at = 0;
        while (at < used_) {
            const ssize_t count = ::write(descriptor_, buffer_ + at, used_ - at);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            at += static_cast<std::size_t>(count);
        }
        used_ = 0;
    }

  private:
    int descriptor_;
    char buffer_[4096];
    std::size_t used_ = 0;
};

// "YYYY-MM-DD HH:MM:SS" of the local time, from the offset taken when the record was armed
// (days to a civil date as in the proleptic Gregorian calendar).
void put_stamp(record_writer& out) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + utc_offset;
    long long days = local / 86400;
    long long seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long day_of_era = days - era * 146097;
    const long long year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long long day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long month_index = (5 * day_of_year + 2) / 153;
    const long long day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const long long month = month_index < 10 ? month_index + 3 : month_index - 9;
    const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    out.put_number(static_cast<long>(year), 4);
    out.put('-');
    out.put_number(static_cast<long>(month), 2);
    out.put('-');
    out.put_number(static_cast<long>(day), 2);
    out.put(' ');
    out.put_number(static_cast<long>(seconds / 3600), 2);
    out.put(':');
    out.put_number(static_cast<long>(seconds / 60 % 60), 2);
    out.put(':');
    out.put_number(static_cast<long>(seconds % 60), 2);
}

// Makes the folders on the way to the log, as the run's own record would.
void make_log_folder() {
    char folder[PATH_MAX];
    std::size_t size = std::strlen(log_path);
    std::memcpy(folder, log_path, size + 1);
    for (std::size_t at = 1; at < size; ++at) {
        if (folder[at] != '/') continue;
        folder[at] = '\0';
        ::mkdir(folder, 0755);
        folder[at] = '/';
    }
}

// The log opened and locked, still the file at its path (not replaced by a trim meanwhile);
// -1 when it cannot be had.
int locked_log() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int descriptor = ::open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor < 0 && errno == ENOENT) {
            make_log_folder();
            descriptor = ::open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        }
        if (descriptor < 0) return -1;
        int locked = 0;
        while ((locked = ::flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat open_status {};
        struct stat path_status {};
        if (locked == 0 && ::fstat(descriptor, &open_status) == 0 &&
            ::stat(log_path, &path_status) == 0 && open_status.st_dev == path_status.st_dev &&
            open_status.st_ino == path_status.st_ino) {
            return descriptor;
        }
        ::close(descriptor);
        if (locked != 0) return -1;
    }
    return -1;
}

void write_record(const char* signal_name) {
    const int descriptor = locked_log();
    if (descriptor < 0) return;
    record_writer out(descriptor);
    put_stamp(out);
    out.put("  ");
    out.put(command_text, command_size);
    out.put('\n');
    const auto place = static_cast<std::size_t>(place_size);
    std::atomic_signal_fence(std::memory_order_acquire);
    if (place > 0) {
        out.put("  ");
        out.put(place_text, place);
        out.put('\n');
    }
    const auto lines = static_cast<std::size_t>(lines_size);
    std::atomic_signal_fence(std::memory_order_acquire);
    bool line_start = true;
    for (std::size_t i = 0; i < lines; ++i) {
        if (line_start) out.put("  ");
        const auto code = static_cast<std::uint8_t>(lines_text[i]);
        line_start = code == '\n';
        if (line_start) {
            out.put('\n');
        } else {
            out.put_cp437(code);
        }
    }
    if (lines_cut) out.put("  ...\n");
    out.put("  ended by ");
    out.put(signal_name);
    out.put('\n');
    out.flush();
    ::close(descriptor);
}

void take_default_action(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

void on_cut_short(int signal_number) {
    const int saved_errno = errno;
    if (armed) {
        armed = 0;
        for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
            if (handled_signals[i] == signal_number) write_record(signal_names[i]);
        }
    }
    take_default_action(signal_number);
    errno = saved_errno;
    ::raise(signal_number);  // taken once this handler returns: the tool ends by the signal
}

// Blocks the handled signals while the buffers the handler reads are changed in ways a length
// cannot guard.
class handled_signals_held {
  public:
    handled_signals_held() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal_number : handled_signals) sigaddset(&set, signal_number);
        ::pthread_sigmask(SIG_BLOCK, &set, &before_);
    }
    ~handled_signals_held() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    handled_signals_held(const handled_signals_held&) = delete;
    handled_signals_held& operator=(const handled_signals_held&) = delete;

  private:
    sigset_t before_;
};

}  // namespace

void arm_cut_short_record(const std::filesystem::path& log, std::string_view command_line) {
    const std::string& path = log.native();
    if (path.empty() || path.size() >= sizeof log_path) return;
    std::memcpy(log_path, path.c_str(), path.size() + 1);
    command_size = std::min(command_line.size(), sizeof command_text);
    std::memcpy(command_text, command_line.data(), command_size);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    utc_offset = local.tm_gmtoff;
    lines_size = 0;
    lines_cut = 0;
    place_size = 0;
    armed = 1;
    for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
        struct sigaction before {};
        ::sigaction(handled_signals[i], nullptr, &before);
        if (before.sa_handler == SIG_IGN) continue;  // nohup's SIGHUP stays ignored
        struct sigaction action {};
        action.sa_handler = on_cut_short;
        sigemptyset(&action.sa_mask);
        for (const int signal_number : handled_signals) sigaddset(&action.sa_mask, signal_number);
        ::sigaction(handled_signals[i], &action, nullptr);
        handler_installed[i] = true;
    }
}

void set_cut_short_place(std::string_view place) {
    const handled_signals_held held;
    const std::size_t size = std::min(place.size(), sizeof place_text);
    std::memcpy(place_text, place.data(), size);
    place_size = static_cast<std::sig_atomic_t>(size);
}

void note_cut_short_line(std::string_view line) {
    if (!armed || lines_cut) return;
    const auto size = static_cast<std::size_t>(lines_size);
    if (size + line.size() + 1 > sizeof lines_text) {
        lines_cut = 1;
        return;
    }
    std::memcpy(lines_text + size, line.data(), line.size());
    lines_text[size + line.size()] = '\n';
    std::atomic_signal_fence(std::memory_order_release);
    lines_size = static_cast<std::sig_atomic_t>(size + line.size() + 1);
}

void disarm_cut_short_record() {
    armed = 0;
    for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
        if (handler_installed[i]) take_default_action(handled_signals[i]);
        handler_installed[i] = false;
    }
}

}  // namespace archive::output
