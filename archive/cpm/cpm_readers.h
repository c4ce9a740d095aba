// The readers of the CP/M era's files: squeezed (SQ, SQ2), crunched and LBR libraries, each
// into a member_output.
#pragma once

#include "archive/extraction.h"

namespace archive::cpm {

void extract_squeezed(const archive::extraction_request&, archive::decoding::member_output&,
                      archive::decoding::extraction_report&);
void extract_crunched(const archive::extraction_request&, archive::decoding::member_output&,
                      archive::decoding::extraction_report&);
void extract_lbr(const archive::extraction_request&, archive::decoding::member_output&,
                 archive::decoding::extraction_report&);

}  // namespace archive::cpm
