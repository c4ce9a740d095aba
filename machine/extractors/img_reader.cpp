// Placeholder readers for disk images until the FAT reader lands.
#include "extraction.h"

namespace extractors {

void extract_img(const extraction_request&, member_output&, extraction_report& report) {
    report.archive_failed("IMG disk images are not supported yet");
}

void extract_ddi(const extraction_request&, member_output&, extraction_report& report) {
    report.archive_failed("DDI disk images are not supported yet");
}

}  // namespace extractors
