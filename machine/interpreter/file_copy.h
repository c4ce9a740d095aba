// Copying files of the drives byte for byte, as COPY, MOVE and XCOPY do: into a temporary file
// beside the target, renamed over it when complete, every file reached from its drive's root.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "machine/dos/drive_descriptors.h"

namespace dos {

// One source of a copy: a file of a drive, or the console (standard input, to its Ctrl-Z).
struct copy_source {
    drive_location location;
    int console = -1;
};

// Reads up to size bytes, Ctrl-C breaking the read off (EINTR); a count, 0 at the end, or -1.
ssize_t read_some(int input, char* buffer, std::size_t size);

// Copies the sources, one after the other, onto the target; as text each ends at its first
// Ctrl-Z and the target ends with one. One file's copy keeps its date and time. An errno, or 0
// (EINTR when Ctrl-C stopped it); a failed copy leaves the target as it was.
int copy_file_bytes(const std::vector<copy_source>& sources, const drive_location& target,
                    bool text);

}  // namespace dos
