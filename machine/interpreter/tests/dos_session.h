// The real "dos" program on a temporary C: and machine directory, run as a program runs it: each
// command line in a process of its own, all of them in the caller's session.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine/interpreter/host_process.h"
#include "test_support/files.h"
#include "test_support/temporary_machine.h"

namespace fs = std::filesystem;

inline const fs::path dos_program = fs::path(ZOKI_BUILD_DIRECTORY) / "bin" / "dos";

struct run_output {
    int status = 0;
    std::string output;
    std::string error;
};

// The caller: its own session (the file handed to every dos run through DOSSESSION), on the
// DOS machine tests' temporary machine.
struct dos_session : test_support::temporary_machine {
    dos_session() {
        ::setenv("DOSMACHINE", machine_directory.c_str(), 1);
        ::setenv("DOSSESSION", (root / "session").c_str(), 1);
        ::unsetenv("DOSDRIVE_C");
    }
    ~dos_session() {
        ::unsetenv("DOSMACHINE");
        ::unsetenv("DOSSESSION");
    }

    // As the command lines write it: new names are made as written.
    fs::path work_directory() const { return machine_directory / "DOS" / "kvt$$$.$$$"; }

    run_output run(const std::string& line, const std::string& input = "") const {
        return run_with({"dos", "/C", line}, input);
    }

    run_output run_with(const std::vector<std::string>& arguments, const std::string& input) const {
        test_support::write_file(root / "stdin", input);
        int in = ::open((root / "stdin").c_str(), O_RDONLY | O_CLOEXEC);
        int out = ::open((root / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int err = ::open((root / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        auto result = dos::run_process(dos_program, arguments, c_drive, {in, out, err});
        ::close(in);
        ::close(out);
        ::close(err);
        machine->reload_session();
        EXPECT_TRUE(result.started);
        return {result.exit_status, test_support::read_file(root / "stdout"),
                test_support::read_file(root / "stderr")};
    }
};
