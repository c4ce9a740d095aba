// The ARC and PAK reader (not yet written): reports the format as not supported.
#include "extraction.h"

namespace extractors {

void extract_arc(const extraction_request&, member_output&, extraction_report& report) {
    report.archive_failed("ARC archives are not supported yet");
}

void extract_pak(const extraction_request&, member_output&, extraction_report& report) {
    report.archive_failed("PAK archives are not supported yet");
}

}  // namespace extractors
