// The RAR 1.5-4.x reader: every member of every volume decoded in order, checked against its
// CRC-32 and handed to the member_output; RAR 5 archives are left to the caller.
#pragma once

#include "archive/extraction.h"
#include "archive/rar/rar_volumes.h"

namespace archive::rar {

enum class reader_outcome {
    read,  // the archive was read here (whatever went wrong has been reported)
    rar5   // a RAR 5 archive
};

reader_outcome extract_rar_archive(volume_set& volumes, member_output& output,
                                   extraction_report& report);

}  // namespace archive::rar
