// The ARJ reader (not yet written): reports the format as not supported.
#include "extraction.h"

namespace extractors {

void extract_arj(const extraction_request&, member_output&, extraction_report& report) {
    report.archive_failed("ARJ archives are not supported yet");
}

}  // namespace extractors
