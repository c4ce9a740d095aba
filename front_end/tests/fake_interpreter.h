// A stand-in for the command interpreter in headless ZOKI runs, over a DOS machine on fresh
// temporary folders: it records every command line and does what ZOKI reads back or relies on
// (the substitution listing "suba", the current-directory file "dir", subst, cd, deltree).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/headless.h"
#include "platform/testing/temporary_dos_machine.h"

class fake_interpreter {
    // Declared first: the folders exist before the paths below are taken from them.
    temporary_dos_machine folders_;

  public:
    // Points DOSMACHINE and DOSDRIVE_C at new temporary folders and installs itself as the
    // command runner; the destructor puts everything back and removes the folders.
    fake_interpreter();
    ~fake_interpreter();
    fake_interpreter(const fake_interpreter&) = delete;
    fake_interpreter& operator=(const fake_interpreter&) = delete;

    // Starts a headless run (the machine is loaded again from the folders).
    void start(std::vector<scripted_step> script);

    std::vector<std::string> lines;
    // Drive letter to upper-case target, as subst keeps them.
    std::map<char, std::string> substitutions;
    // When set, "subst>suba" writes this text instead of the listing of substitutions.
    std::optional<std::string> listing_override;
    // When set, every extractor line writes a file at this DOS path, as if it unpacked it.
    std::string extractor_writes;
    // When false, "subst e: c:\" maps nothing (E: cannot be substituted).
    bool e_can_be_substituted = true;

    const std::filesystem::path c_drive = folders_.c_drive;
    const std::filesystem::path machine_directory = folders_.machine_directory;
    // The host folder of C:\DOS\KVT$$$.$$$ if it exists.
    std::optional<std::filesystem::path> work_directory() const;
    void make_work_directory();

  private:
    void run(std::string_view line);
    void write_file(std::string_view name, const std::string& text);

    bool in_work_directory_ = false;
};

// How a headless run of ZOKI ended.
struct zoki_run {
    bool script_used_up = false;
    bool program_ended = false;
    int exit_code = -1;
    std::string failure_message;
};

zoki_run run_zoki_headless(fake_interpreter& interpreter, std::vector<scripted_step> script);
