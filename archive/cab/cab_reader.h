// The cabinet reader: every member of a cabinet, or of a set of cabinets from its first, into a
// member_output.
#pragma once

#include "archive/extraction.h"

namespace archive::cab {

void extract_cab(const archive::extraction_request&, archive::member_output&,
                 archive::extraction_report&);

}  // namespace archive::cab
