// Nettle's SHA-256, SHA-1 and MD5 behind one piecewise interface.
#include "host_tools/dosunpack/member_hash.h"

#include <fcntl.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host_tools/dosunpack/name_decoding.h"

namespace dosunpack {

struct running_hash::state {
    hash_kind kind;
    union {
        sha256_ctx sha256;
        sha1_ctx sha1;
        md5_ctx md5;
    };
};

std::optional<hash_kind> hash_kind_of(std::string_view word) {
    if (word == "sha256") return hash_kind::sha256;
    if (word == "sha1") return hash_kind::sha1;
    if (word == "md5") return hash_kind::md5;
    return std::nullopt;
}

std::string_view hash_name(hash_kind kind) {
    switch (kind) {
        case hash_kind::sha256:
            return "sha256";
        case hash_kind::sha1:
            return "sha1";
        case hash_kind::md5:
            return "md5";
        case hash_kind::none:
            break;
    }
    return "none";
}

running_hash::running_hash(hash_kind kind) : state_(std::make_unique<state>()) {
    state_->kind = kind;
    switch (kind) {
        case hash_kind::sha256:
            sha256_init(&state_->sha256);
            break;
        case hash_kind::sha1:
            sha1_init(&state_->sha1);
            break;
        case hash_kind::md5:
            md5_init(&state_->md5);
            break;
        case hash_kind::none:
            break;
    }
}

running_hash::~running_hash() = default;

void running_hash::add(std::span<const std::uint8_t> bytes) {
    switch (state_->kind) {
        case hash_kind::sha256:
            sha256_update(&state_->sha256, bytes.size(), bytes.data());
            break;
        case hash_kind::sha1:
            sha1_update(&state_->sha1, bytes.size(), bytes.data());
            break;
        case hash_kind::md5:
            md5_update(&state_->md5, bytes.size(), bytes.data());
            break;
        case hash_kind::none:
            break;
    }
}

std::string running_hash::finish() {
    std::uint8_t digest[SHA256_DIGEST_SIZE] = {};
    std::size_t size = 0;
    switch (state_->kind) {
        case hash_kind::sha256:
            size = SHA256_DIGEST_SIZE;
            sha256_digest(&state_->sha256, size, digest);
            sha256_init(&state_->sha256);
            break;
        case hash_kind::sha1:
            size = SHA1_DIGEST_SIZE;
            sha1_digest(&state_->sha1, size, digest);
            sha1_init(&state_->sha1);
            break;
        case hash_kind::md5:
            size = MD5_DIGEST_SIZE;
            md5_digest(&state_->md5, size, digest);
            md5_init(&state_->md5);
            break;
        case hash_kind::none:
            break;
    }
    return hex_of({reinterpret_cast<const char*>(digest), size});
}

std::string hash_of_file(const std::filesystem::path& file, hash_kind kind) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    running_hash hash(kind);
    std::vector<std::uint8_t> buffer(1 << 16);
    bool good = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) good = false;
        if (got <= 0) break;
        hash.add({buffer.data(), static_cast<std::size_t>(got)});
    }
    ::close(fd);
    return good ? hash.finish() : std::string();
}

}  // namespace dosunpack
