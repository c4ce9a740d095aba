// The display and input of a real run.
#include <cstdio>
#include <cstdlib>

#include "platform_backend.h"

void start_real_machine() {}
