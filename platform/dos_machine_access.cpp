// Holds the platform's DOS machine and drops it at every start so the next use reloads it.
#include "platform/internal/dos_machine_access.h"

#include <memory>

#include "machine/dos/error_words.h"
#include "platform/failure_report.h"

namespace {

std::unique_ptr<dos::dos_machine>& machine_slot() {
    static std::unique_ptr<dos::dos_machine> machine;
    return machine;
}

}  // namespace

void forget_dos_machine() {
    machine_slot().reset();
}

dos::dos_machine& current_dos_machine() {
    auto& machine = machine_slot();
    if (!machine) {
        try {
            machine = dos::dos_machine::from_environment();
        } catch (const dos::dos_error& error) {
            // A drive folder the machine refuses: the report says which and why.
            stop_with_failure(dos::words_of(error.kind()).report, error.what());
        }
    }
    return *machine;
}
