#pragma once

// π as a double, the same value as the POSIX kPi, which strict C++17
// compilers (MinGW among them) do not declare.
constexpr double kPi = 3.14159265358979323846;
