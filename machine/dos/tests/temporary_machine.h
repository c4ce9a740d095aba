// A machine over fresh temporary folders (C:, the machine directory, a session file), removed
// again when the test ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "machine/dos/dos_machine.h"

struct temporary_machine {
    std::filesystem::path root;
    std::filesystem::path c_drive;
    std::filesystem::path machine_directory;
    std::unique_ptr<dos::dos_machine> machine;

    temporary_machine() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dos_test.XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        c_drive = root / "c";
        machine_directory = root / "machine";
        std::filesystem::create_directories(c_drive);
        std::filesystem::create_directories(machine_directory);
        machine = open();
    }
    ~temporary_machine() {
        machine.reset();
        std::filesystem::remove_all(root);
    }

    // Another process's view of the same machine and session.
    std::unique_ptr<dos::dos_machine> open(std::map<char, std::filesystem::path> extra = {}) const {
        dos::machine_settings settings;
        settings.machine_directory = machine_directory;
        settings.mounts = std::move(extra);
        settings.mounts['C'] = c_drive;
        settings.session_file = root / "session";
        return std::make_unique<dos::dos_machine>(settings);
    }

    static void write_file(const std::filesystem::path& file, const std::string& contents) {
        std::ofstream(file, std::ios::binary) << contents;
    }
};
