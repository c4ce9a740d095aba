// The cabinet reader: every member of a cabinet, or of a set of cabinets from its first, into a
// member_output.
#pragma once

#include "archive/extraction.h"

namespace archive::cab {

void extract_cab(const extractors::extraction_request&, extractors::member_output&,
                 extractors::extraction_report&);

}  // namespace archive::cab
