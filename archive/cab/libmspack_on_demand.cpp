// libmspack's entry points that the cabinet reader calls, loaded on demand: only a run that
// reads a cabinet loads the library. Everything else the reader calls is reached through the
// decompressor's own table of functions, so two rows are all it takes.
#include "archive/cab/libmspack_on_demand.h"

#include <mspack.h>

#include "archive/library_on_demand.h"

ARCHIVE_DLOPEN_NOTE(libmspack_note, "cab", "Microsoft cabinet files", ZOKI_LIBMSPACK_SONAME)

// clang-format off
#define LIBMSPACK_FUNCTIONS(F)                                                                    \
    F(mscab_decompressor*, mspack_create_cab_decompressor, (mspack_system * sys), (sys), nullptr) \
    F(void, mspack_destroy_cab_decompressor, (mscab_decompressor * self), (self), )
// clang-format on

namespace {

constexpr const char* libmspack_names[] = {LIBMSPACK_FUNCTIONS(ARCHIVE_ON_DEMAND_NAME)};
enum libmspack_index : std::size_t { LIBMSPACK_FUNCTIONS(ARCHIVE_ON_DEMAND_INDEX) };

archive::library_on_demand libmspack(ZOKI_LIBMSPACK_SONAME, libmspack_names);

}  // namespace

#define LIBMSPACK_FORWARD(...) ARCHIVE_ON_DEMAND_FORWARD(libmspack, __VA_ARGS__)

extern "C" {

LIBMSPACK_FUNCTIONS(LIBMSPACK_FORWARD)

}  // extern "C"

namespace archive::cab {

const std::string& libmspack_problem() {
    return libmspack.problem();
}

}  // namespace archive::cab
