// liblhasa's functions that the LZH reader calls, loaded on demand: only a run of the LZH tool
// loads the library. Without it no reader is made, and the archive is reported unreadable.
#include <lhasa.h>

#include "archive/library_on_demand.h"

ARCHIVE_DLOPEN_NOTE(liblhasa_note, "lzh", "LZH archives", ZOKI_LIBLHASA_SONAME)

// clang-format off
#define LIBLHASA_FUNCTIONS(F)                                                                     \
    F(LHAInputStream*, lha_input_stream_new, (const LHAInputStreamType* type, void* handle),      \
      (type, handle), nullptr)                                                                    \
    F(void, lha_input_stream_free, (LHAInputStream * stream), (stream), )                         \
    F(LHAReader*, lha_reader_new, (LHAInputStream * stream), (stream), nullptr)                   \
    F(void, lha_reader_free, (LHAReader * reader), (reader), )                                    \
    F(void, lha_reader_set_dir_policy, (LHAReader * reader, LHAReaderDirPolicy policy),           \
      (reader, policy), )                                                                         \
    F(LHAFileHeader*, lha_reader_next_file, (LHAReader * reader), (reader), nullptr)              \
    F(LHADecoderType*, lha_decoder_for_name, (char* name), (name), nullptr)                       \
    F(LHADecoder*, lha_decoder_new,                                                               \
      (LHADecoderType * type, LHADecoderCallback callback, void* data, size_t stream_length),     \
      (type, callback, data, stream_length), nullptr)                                             \
    F(void, lha_decoder_free, (LHADecoder * decoder), (decoder), )                                \
    F(size_t, lha_decoder_read, (LHADecoder * decoder, uint8_t* buffer, size_t length),           \
      (decoder, buffer, length), 0)
// clang-format on

namespace {

constexpr const char* liblhasa_names[] = {LIBLHASA_FUNCTIONS(ARCHIVE_ON_DEMAND_NAME)};
enum liblhasa_index : std::size_t { LIBLHASA_FUNCTIONS(ARCHIVE_ON_DEMAND_INDEX) };

archive::library_on_demand liblhasa(ZOKI_LIBLHASA_SONAME, liblhasa_names);

}  // namespace

#define LIBLHASA_FORWARD(...) ARCHIVE_ON_DEMAND_FORWARD(liblhasa, __VA_ARGS__)

extern "C" {

LIBLHASA_FUNCTIONS(LIBLHASA_FORWARD)

}  // extern "C"
