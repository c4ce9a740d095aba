// The BLAKE2sp member check, through libb2 loaded on first use.
#include "archive/rar/blake2sp_check.h"

#include <blake2.h>

#include <string>

#include "archive/library_on_demand.h"

ARCHIVE_DLOPEN_NOTE(libb2_note, "blake2", "the BLAKE2sp checks of RAR 5 members", ZOKI_LIBB2_SONAME)

namespace archive::rar {
namespace {

constexpr const char* libb2_names[] = {"blake2sp_init", "blake2sp_update", "blake2sp_final"};
enum libb2_index : std::size_t { init_index, update_index, final_index };

// libb2's BLAKE2sp functions; all null when the library cannot be used.
struct blake2sp_functions {
    decltype(&blake2sp_init) init = nullptr;
    decltype(&blake2sp_update) update = nullptr;
    decltype(&blake2sp_final) final = nullptr;
    std::string problem;  // why they are not there
};

const blake2sp_functions& loaded_functions() {
    static const blake2sp_functions functions = [] {
        static library_on_demand libb2(ZOKI_LIBB2_SONAME, libb2_names);
        blake2sp_functions found;
        found.init = reinterpret_cast<decltype(&blake2sp_init)>(libb2.function(init_index));
        found.update = reinterpret_cast<decltype(&blake2sp_update)>(libb2.function(update_index));
        found.final = reinterpret_cast<decltype(&blake2sp_final)>(libb2.function(final_index));
        if (!found.init) found.problem = "not checked: " + libb2.problem();
        return found;
    }();
    return functions;
}

class blake2sp_check final : public member_check {
  public:
    blake2sp_check(const blake2sp_functions& functions,
                   const std::array<std::uint8_t, 32>& expected)
        : functions_(functions), expected_(expected) {
        functions_.init(&state_, 32);
    }
    void update(std::span<const std::uint8_t> bytes) override {
        functions_.update(&state_, bytes.data(), bytes.size());
    }
    std::string verdict() const override {
        blake2sp_state final_state = state_;
        std::array<std::uint8_t, 32> hash{};
        functions_.final(&final_state, hash.data(), hash.size());
        return hash == expected_ ? "" : "BLAKE2sp hash error";
    }

  private:
    const blake2sp_functions& functions_;
    std::array<std::uint8_t, 32> expected_;
    blake2sp_state state_;
};

}  // namespace

std::unique_ptr<member_check> blake2sp_member_check(const std::array<std::uint8_t, 32>& expected) {
    const blake2sp_functions& functions = loaded_functions();
    if (!functions.init) return failing_member_check(functions.problem);
    return std::make_unique<blake2sp_check>(functions, expected);
}

}  // namespace archive::rar
