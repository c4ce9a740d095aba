// ISO 9660 file systems, with their Joliet or Rock Ridge names: our own reader, which walks the
// folders one at a time (folder_walk.h), so its memory does not grow with the files.
#pragma once

#include "archive/cd/folder_walk.h"

namespace archive::cd {

// Every folder and file of the file system to the output; damage to the report. The names are
// Rock Ridge's where the primary tree holds them, else Joliet's where a Joliet tree is there,
// else the primary tree's own without their version.
void read_iso9660(const user_data& image, member_output& output, extraction_report& report);

}  // namespace archive::cd
