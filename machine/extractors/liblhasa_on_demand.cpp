// liblhasa's functions that the LZH reader calls, loaded on demand: only a run of the LZH tool
// loads the library. Without it no reader is made, and the archive is reported unreadable.
#include <lhasa.h>

#include "machine/extractors/library_on_demand.h"

namespace {

extractors::library_on_demand liblhasa("liblhasa.so.0");

}  // namespace

extern "C" {

EXTRACTORS_FORWARD(liblhasa, LHAInputStream*, lha_input_stream_new,
                   (const LHAInputStreamType* type, void* handle), (type, handle), nullptr)
EXTRACTORS_FORWARD(liblhasa, void, lha_input_stream_free, (LHAInputStream * stream), (stream), )
EXTRACTORS_FORWARD(liblhasa, LHAReader*, lha_reader_new, (LHAInputStream * stream), (stream),
                   nullptr)
EXTRACTORS_FORWARD(liblhasa, void, lha_reader_free, (LHAReader * reader), (reader), )
EXTRACTORS_FORWARD(liblhasa, void, lha_reader_set_dir_policy,
                   (LHAReader * reader, LHAReaderDirPolicy policy), (reader, policy), )
EXTRACTORS_FORWARD(liblhasa, LHAFileHeader*, lha_reader_next_file, (LHAReader * reader), (reader),
                   nullptr)
EXTRACTORS_FORWARD(liblhasa, LHADecoderType*, lha_decoder_for_name, (char* name), (name), nullptr)
EXTRACTORS_FORWARD(liblhasa, LHADecoder*, lha_decoder_new,
                   (LHADecoderType * type, LHADecoderCallback callback, void* data,
                    size_t stream_length),
                   (type, callback, data, stream_length), nullptr)
EXTRACTORS_FORWARD(liblhasa, void, lha_decoder_free, (LHADecoder * decoder), (decoder), )
EXTRACTORS_FORWARD(liblhasa, size_t, lha_decoder_read,
                   (LHADecoder * decoder, uint8_t* buffer, size_t length),
                   (decoder, buffer, length), 0)

}  // extern "C"
