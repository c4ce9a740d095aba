// The platform's one DOS machine (machine/dos), loaded from the environment when first used and
// loaded again after every program or headless start, so that a test's DOSMACHINE and DOSDRIVE_C
// settings take effect. Internal to the platform.
#pragma once

#include "machine/dos/dos_machine.h"

dos::dos_machine& current_dos_machine();
// Drops the machine, so that the next use loads it again (a reset of the platform).
void forget_dos_machine();
