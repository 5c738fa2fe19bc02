#pragma once

#include "float_eval.h"

// One spectrum value: real part first; arrays are contiguous re, im, re, im, ...
struct Complex {
    float re;
    float im;
};
