// Nettle's hash functions that --hash calls, loaded on demand: only a run that hashes loads the
// library. Without it the run says so before it starts (hashing_problem).
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include "archive/library_on_demand.h"
#include "host_tools/dosunpack/member_hash.h"

ARCHIVE_DLOPEN_NOTE(nettle_note, "hash", "hashes of the members (--hash)", ZOKI_NETTLE_SONAME)

// clang-format off
#define NETTLE_FUNCTIONS(F)                                                                       \
    F(void, nettle_sha256_init, (struct sha256_ctx * ctx), (ctx), )                              \
    F(void, nettle_sha256_update, (struct sha256_ctx * ctx, size_t length, const uint8_t* data), \
      (ctx, length, data), )                                                                     \
    F(void, nettle_sha256_digest, (struct sha256_ctx * ctx, size_t length, uint8_t* digest),     \
      (ctx, length, digest), )                                                                   \
    F(void, nettle_sha1_init, (struct sha1_ctx * ctx), (ctx), )                                  \
    F(void, nettle_sha1_update, (struct sha1_ctx * ctx, size_t length, const uint8_t* data),     \
      (ctx, length, data), )                                                                     \
    F(void, nettle_sha1_digest, (struct sha1_ctx * ctx, size_t length, uint8_t* digest),         \
      (ctx, length, digest), )                                                                   \
    F(void, nettle_md5_init, (struct md5_ctx * ctx), (ctx), )                                    \
    F(void, nettle_md5_update, (struct md5_ctx * ctx, size_t length, const uint8_t* data),       \
      (ctx, length, data), )                                                                     \
    F(void, nettle_md5_digest, (struct md5_ctx * ctx, size_t length, uint8_t* digest),           \
      (ctx, length, digest), )
// clang-format on

namespace {

constexpr const char* nettle_names[] = {NETTLE_FUNCTIONS(ARCHIVE_ON_DEMAND_NAME)};
enum nettle_index : std::size_t { NETTLE_FUNCTIONS(ARCHIVE_ON_DEMAND_INDEX) };

archive::library_on_demand nettle(ZOKI_NETTLE_SONAME, nettle_names);

}  // namespace

#define NETTLE_FORWARD(...) ARCHIVE_ON_DEMAND_FORWARD(nettle, __VA_ARGS__)

extern "C" {
NETTLE_FUNCTIONS(NETTLE_FORWARD)
}

namespace dosunpack {

std::string hashing_problem() {
    nettle.function(0);
    return nettle.problem();
}

}  // namespace dosunpack
