// Rounding of single-precision reals to integers, halves to the even neighbour.
#include "platform/reals.h"

#include <cmath>

int round_to_integer(real value) {
    return static_cast<int>(std::nearbyint(value));  // the default rounding mode is to even
}
