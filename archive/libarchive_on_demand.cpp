// libarchive's functions that the ZIP and RAR 5 readers call, loaded on demand: libarchive and
// its dependencies (libxml2, ICU, the compression libraries) are loaded only by a run that reads
// a ZIP member of a method only libarchive reads or a RAR 5 archive, not by every run of every
// tool. Without the library every call fails as libarchive's own calls fail (ARCHIVE_FATAL, no
// reader), and the error string says why. A reader that calls one more libarchive function adds
// its row here.

#include <cstdarg>
#include <cstdio>

#include "archive/libarchive_api.h"
#include "archive/library_on_demand.h"

ARCHIVE_DLOPEN_NOTE(libarchive_note, "archive",
                    "ZIP members of the bzip2, LZMA, XZ, PPMd and zstd methods, RAR 5 archives",
                    ZOKI_LIBARCHIVE_SONAME)

// clang-format off
#define LIBARCHIVE_FUNCTIONS(F)                                                                    \
    /* The reader and its input. */                                                               \
    F(la_archive*, archive_read_new, (), (), nullptr)                                                 \
    F(int, archive_read_free, (la_archive* reader), (reader), ARCHIVE_FATAL)                         \
    F(int, archive_read_support_format_zip_streamable, (la_archive* reader), (reader),               \
      ARCHIVE_FATAL)                                                                               \
    F(int, archive_read_support_filter_none, (la_archive* reader), (reader), ARCHIVE_FATAL)          \
    F(int, archive_read_set_options, (la_archive* reader, const char* options), (reader, options),   \
      ARCHIVE_FATAL)                                                                               \
    F(int, archive_read_set_callback_data, (la_archive* reader, void* data), (reader, data),         \
      ARCHIVE_FATAL)                                                                               \
    F(int, archive_read_set_read_callback, (la_archive* reader, archive_read_callback* callback),    \
      (reader, callback), ARCHIVE_FATAL)                                                           \
    F(int, archive_read_set_skip_callback, (la_archive* reader, archive_skip_callback* callback),    \
      (reader, callback), ARCHIVE_FATAL)                                                           \
    F(int, archive_read_set_seek_callback, (la_archive* reader, archive_seek_callback* callback),    \
      (reader, callback), ARCHIVE_FATAL)                                                           \
    F(int, archive_read_open1, (la_archive* reader), (reader), ARCHIVE_FATAL)                        \
    F(int, archive_read_open_filenames, (la_archive* reader, const char** names, size_t block_size), \
      (reader, names, block_size), ARCHIVE_FATAL)                                                  \
    /* Entries and their data. */                                                                 \
    F(int, archive_read_next_header, (la_archive* reader, archive_entry** entry), (reader, entry),   \
      ARCHIVE_FATAL)                                                                               \
    F(la_int64_t, archive_read_header_position, (la_archive* reader), (reader), 0)                   \
    F(int, archive_read_data_block,                                                                \
      (la_archive* reader, const void** block, size_t* size, la_int64_t* offset),                    \
      (reader, block, size, offset), ARCHIVE_FATAL)                                                \
    F(const char*, archive_entry_pathname, (archive_entry * entry), (entry), nullptr)              \
    F(const char*, archive_entry_pathname_utf8, (archive_entry * entry), (entry), nullptr)         \
    F(const char*, archive_entry_hardlink, (archive_entry * entry), (entry), nullptr)              \
    F(__LA_MODE_T, archive_entry_filetype, (archive_entry * entry), (entry), 0)                    \
    F(int, archive_entry_is_encrypted, (archive_entry * entry), (entry), 0)                        \
    F(int, archive_entry_size_is_set, (archive_entry * entry), (entry), 0)                         \
    F(la_int64_t, archive_entry_size, (archive_entry * entry), (entry), 0)                         \
    F(int, archive_entry_mtime_is_set, (archive_entry * entry), (entry), 0)                        \
    F(time_t, archive_entry_mtime, (archive_entry * entry), (entry), 0)                            \
    /* Errors: the reader's own, or why the library cannot be used. */                            \
    F(const char*, archive_error_string, (la_archive* reader), (reader), libarchive.problem().c_str())
// clang-format on

namespace {

// archive_set_error, which takes a format, is forwarded by hand below.
constexpr const char* libarchive_names[] = {
    LIBARCHIVE_FUNCTIONS(ARCHIVE_ON_DEMAND_NAME) "archive_set_error"};
enum libarchive_index : std::size_t {
    LIBARCHIVE_FUNCTIONS(ARCHIVE_ON_DEMAND_INDEX) archive_set_error_index
};

archive::library_on_demand libarchive(ZOKI_LIBARCHIVE_SONAME, libarchive_names);

}  // namespace

#define LIBARCHIVE_FORWARD(...) ARCHIVE_ON_DEMAND_FORWARD(libarchive, __VA_ARGS__)

namespace libarchive_api {
extern "C" {

LIBARCHIVE_FUNCTIONS(LIBARCHIVE_FORWARD)

void archive_set_error(la_archive* reader, int error_number, const char* format, ...) {
    static const auto loaded = reinterpret_cast<decltype(&archive_set_error)>(
        libarchive.function(archive_set_error_index));
    if (!loaded) return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    loaded(reader, error_number, "%s", text);
}

}  // extern "C"
}  // namespace libarchive_api
