// Single-precision reals as the programs use them, and the one rounding rule of the system:
// to the nearest integer, halves to the even neighbour.
#pragma once

using real = float;

int round_to_integer(real value);
