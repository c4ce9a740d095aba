// Pacing in a real terminal (a pseudo-terminal): the CPU an idle polling loop costs over a few
// seconds (goal: at most 2% of one core) and the time from a key typed to the changed cell
// reaching the terminal (goal: within 16 ms). The loop is the front end's: key read, mouse
// status, the same menu entry repainted every pass.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/key_read.h"
#include "platform/mouse_driver.h"
#include "platform/program_lifecycle.h"
#include "platform/text_screen.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// The program in the pseudo-terminal: 'x' changes a cell, 'q' ends.
[[noreturn]] void polling_program() {
    char name[] = "pacing";
    char* argv[] = {name, nullptr};
    start_program(1, argv);
    set_colours(0, 7);
    clear_screen();
    register_block input;
    input.ax = 3;
    register_block output;
    int changes = 0;
    for (;;) {
        const std::string key = read_key();
        call_mouse_driver(input, output);
        locate(7, 10, false);
        set_colours(11, 2);
        write_line("    * . DDI    ");
        if (key == "x") {
            locate(12, 40);
            write_character('0' + (++changes % 10));
        }
        if (key == "q") end_program(0);
    }
}

class program_in_pty {
  public:
    program_in_pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master_);
        ::unlockpt(master_);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ::ioctl(master_, TIOCSWINSZ, &size);
        const std::string slave_name = ::ptsname(master_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int slave = ::open(slave_name.c_str(), O_RDWR);
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::close(master_);
            polling_program();
        }
        reader_ = std::thread([this] { read_output(); });
        wait_for_output(2s);
        std::this_thread::sleep_for(300ms);
    }

    ~program_in_pty() {
        type("q");
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        stop_ = true;
        reader_.join();
        ::close(master_);
    }

    void type(const std::string& bytes) {
        { std::lock_guard lock(mutex_); }
        (void)!::write(master_, bytes.data(), bytes.size());
    }

    // Seconds of CPU (user + system) the program has used.
    double cpu_seconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) user = std::stol(field);
            if (i == 15) system = std::stol(field);
        }
        return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    // The time from now until the program next writes something, or the limit.
    clock_type::duration wait_for_output(clock_type::duration limit) {
        const std::uint64_t seen = outputs_.load();
        const auto start = clock_type::now();
        while (outputs_.load() == seen && clock_type::now() - start < limit) {
            std::this_thread::sleep_for(100us);
        }
        return clock_type::now() - start;
    }

  private:
    void read_output() {
        char buffer[4096];
        while (!stop_) {
            pollfd request{master_, POLLIN, 0};
            if (::poll(&request, 1, 20) > 0) {
                if (::read(master_, buffer, sizeof buffer) <= 0) break;
                ++outputs_;
            }
        }
    }

    int master_ = -1;
    pid_t pid_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> outputs_{0};
    std::mutex mutex_;
};

void idle_polling_loop_cpu(benchmark::State& state) {
    for (auto _ : state) {
        program_in_pty program;
        const double before = program.cpu_seconds();
        const auto start = clock_type::now();
        std::this_thread::sleep_for(3s);
        const double used = program.cpu_seconds() - before;
        const double elapsed = std::chrono::duration<double>(clock_type::now() - start).count();
        state.SetIterationTime(elapsed);
        state.counters["cpu_percent_of_one_core"] = 100.0 * used / elapsed;
    }
}

void key_to_screen_latency(benchmark::State& state) {
    for (auto _ : state) {
        program_in_pty program;
        std::vector<double> milliseconds;
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(40ms);  // idle in between, as a user types
            program.wait_for_output(0s);
            const auto start = clock_type::now();
            program.type("x");
            program.wait_for_output(1s);
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
        }
        std::sort(milliseconds.begin(), milliseconds.end());
        double total = 0;
        for (const double value : milliseconds) total += value;
        state.SetIterationTime(total / 1000.0);
        state.counters["mean_ms"] = total / static_cast<double>(milliseconds.size());
        state.counters["max_ms"] = milliseconds.back();
    }
}

}  // namespace

BENCHMARK(idle_polling_loop_cpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(key_to_screen_latency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
