// For headless tests: points the DOS machine at fresh temporary folders (C: and the machine
// directory) through DOSDRIVE_C and DOSMACHINE, then starts the headless run; removes the folders
// and the settings at the end. Construct it instead of calling start_headless.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/headless.h"
#include "test_support/temporary_folder.h"

struct temporary_dos_machine {
    test_support::temporary_folder folder{"dos_machine"};
    std::filesystem::path root = folder.path();
    std::filesystem::path c_drive = root / "c";  // C:
    std::filesystem::path machine_directory =
        root / "machine";  // DOSMACHINE; C:\DOS is its DOS folder

    explicit temporary_dos_machine(std::vector<scripted_step> script = {}) {
        std::filesystem::create_directories(c_drive);
        ::setenv("DOSDRIVE_C", c_drive.c_str(), 1);
        ::setenv("DOSMACHINE", machine_directory.c_str(), 1);
        ::unsetenv("DOSSESSION");
        start_headless(std::move(script));
    }
    ~temporary_dos_machine() {
        start_headless({});  // closes files and lets the machine go before its folders do
        ::unsetenv("DOSDRIVE_C");
        ::unsetenv("DOSMACHINE");
        ::unsetenv("DOSSESSION");
    }
};
