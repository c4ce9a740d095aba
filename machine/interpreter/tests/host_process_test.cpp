// A piped program's run and the caller's signal handling: the handlers the caller had before the
// run are back after it, and a handler the caller installs while the program runs (a terminal
// taken over at the first show, say) is still in place afterwards.
#include "machine/interpreter/host_process.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

void handler_before(int) {}
void handler_during(int) {}

using handler = void (*)(int);

handler installed_handler(int signal_number) {
    struct sigaction current {};
    ::sigaction(signal_number, nullptr, &current);
    return current.sa_handler;
}

void install(int signal_number, handler chosen) {
    struct sigaction action {};
    action.sa_handler = chosen;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

TEST(host_process, the_callers_handlers_outlast_a_piped_run) {
    struct case_row {
        const char* name;
        bool installed_during_run;
        handler expected;
    };
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGPIPE}) {
        for (const auto& row : {case_row{"kept from before", false, handler_before},
                                {"installed meanwhile", true, handler_during}}) {
            SCOPED_TRACE(std::string(row.name) + ", signal " + std::to_string(signal_number));
            install(signal_number, handler_before);
            dos::piped_run_hooks hooks;
            hooks.idle = [&] {
                if (row.installed_during_run) install(signal_number, handler_during);
            };
            const auto result = dos::run_process_piped("/bin/true", {"true"}, {}, hooks);
            ASSERT_TRUE(result.started);
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(installed_handler(signal_number), row.expected);
            install(signal_number, SIG_DFL);
        }
    }
}

namespace {

volatile sig_atomic_t pipe_signals_caught = 0;
void count_pipe_signal(int) {
    pipe_signals_caught = pipe_signals_caught + 1;
}

}  // namespace

TEST(host_process, keys_for_a_program_that_closed_its_input_raise_no_sigpipe_in_the_caller) {
    install(SIGPIPE, count_pipe_signal);
    pipe_signals_caught = 0;
    bool input_closed = false;
    dos::piped_run_hooks hooks;
    // Keys come once the program has closed its input, so that writing them fails.
    hooks.output = [&](std::string_view bytes) {
        if (bytes.find("closed") != std::string_view::npos) input_closed = true;
    };
    hooks.take_input = [&] { return input_closed ? std::string("x") : std::string(); };
    const auto result =
        dos::run_process_piped("/bin/sh", {"sh", "-c", "exec 0<&-; echo closed"}, {}, hooks);
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(input_closed);
    EXPECT_EQ(pipe_signals_caught, 0);
    EXPECT_EQ(installed_handler(SIGPIPE), count_pipe_signal);
    install(SIGPIPE, SIG_DFL);
}
