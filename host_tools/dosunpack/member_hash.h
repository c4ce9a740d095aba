// The hash a fixity record keeps of each member (SHA-256, or the MD5 and SHA-1 older records
// still use), taken over the bytes as they are written or tested, and of each archive. Nettle
// computes them (SHA-256 and SHA-1 with the processor's SHA instructions where it has them),
// loaded when the first hash is taken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dosunpack {

enum class hash_kind { none, sha256, sha1, md5 };

// "sha256", "sha1", "md5"; none for any other word.
std::optional<hash_kind> hash_kind_of(std::string_view word);
std::string_view hash_name(hash_kind kind);

// A hash taken piece by piece.
class running_hash {
  public:
    explicit running_hash(hash_kind kind);
    ~running_hash();
    running_hash(const running_hash&) = delete;
    running_hash& operator=(const running_hash&) = delete;
    void add(std::span<const std::uint8_t> bytes);
    // The digest in lower-case hex; the hash starts again.
    std::string finish();

  private:
    struct state;
    std::unique_ptr<state> state_;
};

// Why no hash can be taken ("libnettle.so.8 cannot be loaded: ..."); empty when they can.
std::string hashing_problem();

// A whole file's hash; empty when it cannot be read.
std::string hash_of_file(const std::filesystem::path& file, hash_kind kind);

}  // namespace dosunpack
