// ISA-L's inflate, loaded with dlopen on the first call that needs it: the ZIP reader's larger
// deflated members and cabinets' MSZIP blocks. One table for every user of the library.
#pragma once

#include <isa-l/igzip_lib.h>

namespace archive {

struct isal_inflate_functions {
    decltype(&isal_inflate_init) init = nullptr;
    decltype(&isal_inflate_reset) reset = nullptr;
    decltype(&isal_inflate_set_dict) set_dict = nullptr;
    decltype(&isal_inflate) inflate = nullptr;
    explicit operator bool() const { return inflate != nullptr; }
};

// The functions; all null when libisal cannot be used (its users fall back on zlib).
const isal_inflate_functions& isal_inflate_library();

}  // namespace archive
