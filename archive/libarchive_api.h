// libarchive's C interface, in a namespace of its own: libarchive names its reader `struct
// archive` at the global scope, where this library's namespace `archive` stands. Its functions
// keep C linkage, so they are the same functions (archive/libarchive_on_demand.cpp loads them).
// A reader on libarchive says `using namespace libarchive_api;` inside its own namespace and
// names the reader type `la_archive`.
#pragma once

// Everything the two headers include, first, so that none of it lands in the namespace.
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace libarchive_api {
extern "C" {
#include <archive.h>
#include <archive_entry.h>
}
using la_archive = archive;
}  // namespace libarchive_api
