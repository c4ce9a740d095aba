// A DOS machine of the machine/dos library over fresh temporary folders (C:, the machine
// directory, a session file), removed again when the test ends.
#pragma once

#include <filesystem>
#include <map>
#include <memory>

#include "machine/dos/dos_machine.h"
#include "test_support/temporary_folder.h"

namespace test_support {

struct temporary_machine {
    temporary_folder folder{"dos_test"};
    std::filesystem::path root = folder.path();
    std::filesystem::path c_drive = root / "c";
    std::filesystem::path machine_directory = root / "machine";
    std::unique_ptr<dos::dos_machine> machine;

    temporary_machine() {
        std::filesystem::create_directories(c_drive);
        std::filesystem::create_directories(machine_directory);
        machine = open();
    }
    ~temporary_machine() { machine.reset(); }

    // Another process's view of the same machine and session.
    std::unique_ptr<dos::dos_machine> open(std::map<char, std::filesystem::path> extra = {}) const {
        dos::machine_settings settings;
        settings.machine_directory = machine_directory;
        settings.mounts = std::move(extra);
        settings.mounts['C'] = c_drive;
        settings.session_file = root / "session";
        return std::make_unique<dos::dos_machine>(settings);
    }
};

}  // namespace test_support
