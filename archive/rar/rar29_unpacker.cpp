// The reader's unpacker for RAR 2.9: one decoder for the archive, started afresh for each
// member that does not continue a solid stream.
#include "archive/rar/rar29_unpacker.h"

#include "archive/rar/rar29_decoder.h"

namespace archive::rar {
namespace {

class rar29_unpacker final : public rar_unpacker {
  public:
    decoding::decode_result decode_member(decoding::byte_source& packed,
                                          std::uint64_t unpacked_size, bool solid,
                                          std::uint32_t dictionary_size,
                                          member_sink& sink) override {
        if (!solid) decoder_.reset();
        return decoder_.decode(packed, unpacked_size, dictionary_size, sink);
    }

  private:
    rar29_decoder decoder_;
};

}  // namespace

std::unique_ptr<rar_unpacker> make_rar29_unpacker() {
    return std::make_unique<rar29_unpacker>();
}

}  // namespace archive::rar
