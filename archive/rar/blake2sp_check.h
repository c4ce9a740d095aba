// The BLAKE2sp member check RAR 5 headers store, computed by libb2, which is loaded only when
// such a check is first made (it brings in an OpenMP runtime every other run would carry).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "archive/member_check.h"

namespace archive::rar {

// A BLAKE2sp (32-byte) check. When libb2 cannot be loaded the check fails, saying so.
std::unique_ptr<member_check> blake2sp_member_check(const std::array<std::uint8_t, 32>& expected);

}  // namespace archive::rar
