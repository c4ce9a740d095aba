// The machine hold: one holder at a time, the refused one told who holds it, the hold gone with
// its process however it ended, never passed to a child, and a lock file that cannot be made
// reported.
#include "machine/dos/machine_hold.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

// A process that holds the machine (or not) and says which through a pipe, then waits to be
// ended.
struct holder_process {
    pid_t pid = -1;
    char outcome = '?';  // 'H' held, 'R' refused, 'E' the lock file could not be made
    pid_t started = -1;  // a program it ran after taking the hold, still running

    explicit holder_process(const fs::path& lock, bool runs_a_program = false) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            const dos::machine_hold hold = dos::hold_machine(lock);
            const char said = hold.held ? 'H' : hold.holder > 0 ? 'R' : 'E';
            if (::write(ends[1], &said, 1) != 1) ::_exit(2);
            pid_t program = -1;
            if (runs_a_program) {
                program = ::fork();
                if (program == 0) {
                    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
                    ::_exit(127);
                }
            }
            if (::write(ends[1], &program, sizeof program) != sizeof program) ::_exit(2);
            ::pause();
            ::_exit(0);
        }
        ::close(ends[1]);
        if (::read(ends[0], &outcome, 1) != 1) outcome = '?';
        if (::read(ends[0], &started, sizeof started) != sizeof started) started = -1;
        ::close(ends[0]);
    }
    void end(int signal_number) {
        ::kill(pid, signal_number);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }
    ~holder_process() {
        if (pid > 0) end(SIGKILL);
    }
};

class machine_hold_test : public ::testing::Test {
  protected:
    test_support::temporary_folder temporary{"machine_hold"};
    fs::path folder = temporary.path();
    fs::path lock = folder / "zoki.lock";
};

TEST_F(machine_hold_test, a_second_holder_is_refused_with_the_first_ones_process_id) {
    holder_process first(lock);
    ASSERT_EQ(first.outcome, 'H');
    const dos::machine_hold second = dos::hold_machine(lock);
    EXPECT_FALSE(second.held);
    EXPECT_EQ(second.holder, first.pid);
    holder_process third(lock);
    EXPECT_EQ(third.outcome, 'R');
}

TEST_F(machine_hold_test, the_hold_ends_with_its_process_however_it_ends) {
    for (const int ending : {SIGTERM, SIGKILL, SIGHUP}) {
        SCOPED_TRACE(ending);
        holder_process first(lock);
        ASSERT_EQ(first.outcome, 'H');
        first.end(ending);
        holder_process next(lock);
        EXPECT_EQ(next.outcome, 'H') << "the lock file is left, but not the hold";
    }
}

TEST_F(machine_hold_test, a_program_the_holder_ran_does_not_keep_the_hold) {
    holder_process first(lock, true);
    ASSERT_EQ(first.outcome, 'H');
    ASSERT_GT(first.started, 0);
    first.end(SIGKILL);
    ASSERT_EQ(::kill(first.started, 0), 0) << "the program it ran is still there";
    holder_process next(lock);
    EXPECT_EQ(next.outcome, 'H');
    ::kill(first.started, SIGKILL);
}

TEST_F(machine_hold_test, a_lock_file_that_cannot_be_made_is_reported) {
    const dos::machine_hold hold = dos::hold_machine(folder / "missing" / "zoki.lock");
    EXPECT_FALSE(hold.held);
    EXPECT_EQ(hold.holder, 0);
    EXPECT_NE(hold.error_number, 0);
}

}  // namespace
