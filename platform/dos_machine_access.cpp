// Holds the platform's DOS machine and drops it at every start so the next use reloads it.
#include "platform/dos_machine_access.h"

#include <memory>

#include "platform/platform_backend.h"

namespace {

std::unique_ptr<dos::dos_machine>& machine_slot() {
    static std::unique_ptr<dos::dos_machine> machine;
    return machine;
}

const bool reset_registered = [] {
    add_reset_hook([] { machine_slot().reset(); });
    return true;
}();

}  // namespace

dos::dos_machine& current_dos_machine() {
    auto& machine = machine_slot();
    if (!machine) machine = dos::dos_machine::from_environment();
    return *machine;
}
