// The BLAKE2sp member check, through libb2 loaded on first use.
#include "machine/extractors/blake2sp_check.h"

#include <blake2.h>

#include <string>

#include "machine/extractors/library_on_demand.h"

namespace extractors {
namespace {

constexpr const char* library_name = "libb2.so.1";

// libb2's BLAKE2sp functions; all null when the library or one of them is not there.
struct blake2sp_functions {
    decltype(&blake2sp_init) init = nullptr;
    decltype(&blake2sp_update) update = nullptr;
    decltype(&blake2sp_final) final = nullptr;
    std::string problem;  // why they are not there
};

const blake2sp_functions& loaded_functions() {
    static const blake2sp_functions functions = [] {
        static library_on_demand libb2(library_name);
        blake2sp_functions found;
        found.init = reinterpret_cast<decltype(&blake2sp_init)>(libb2.function("blake2sp_init"));
        found.update =
            reinterpret_cast<decltype(&blake2sp_update)>(libb2.function("blake2sp_update"));
        found.final = reinterpret_cast<decltype(&blake2sp_final)>(libb2.function("blake2sp_final"));
        if (!found.init || !found.update || !found.final) {
            found = blake2sp_functions{};
            found.problem = libb2.problem().empty()
                                ? std::string("not checked: ") + library_name + " lacks BLAKE2sp"
                                : std::string("not checked: its BLAKE2sp needs ") + library_name +
                                      " (Debian package libb2-1), which cannot be loaded";
        }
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

}  // namespace extractors
