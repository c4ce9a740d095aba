// For headless tests: points the DOS machine at fresh temporary folders (C: and the machine
// directory) through DOSDRIVE_C and DOSMACHINE, then starts the headless run; removes the folders
// and the settings at the end. Construct it instead of calling start_headless.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/headless.h"

struct temporary_dos_machine {
    std::filesystem::path root;
    std::filesystem::path c_drive;            // C:
    std::filesystem::path machine_directory;  // DOSMACHINE; C:\DOS is its DOS folder

    explicit temporary_dos_machine(std::vector<scripted_step> script = {}) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dos_machine.XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        c_drive = root / "c";
        machine_directory = root / "machine";
        std::filesystem::create_directories(c_drive);
        ::setenv("DOSDRIVE_C", c_drive.c_str(), 1);
        ::setenv("DOSMACHINE", machine_directory.c_str(), 1);
        ::unsetenv("DOSSESSION");
        start_headless(std::move(script));
    }
    ~temporary_dos_machine() {
        start_headless({});  // closes files and lets the machine go before its folders do
        std::error_code error;
        std::filesystem::remove_all(root, error);
        ::unsetenv("DOSDRIVE_C");
        ::unsetenv("DOSMACHINE");
        ::unsetenv("DOSSESSION");
    }

    static std::string contents(const std::filesystem::path& file) {
        std::ifstream stream(file, std::ios::binary);
        std::ostringstream text;
        text << stream.rdbuf();
        return text.str();
    }
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
};
