#pragma once

// The constant tables of the transforms. They depend only on the length, so
// each is computed once, on first use, into static storage and only read
// after that: every transform of that length (every engine's and every
// worker's) shares it, and none can fail to obtain it.
constexpr int kMaxFftOrder = 12;

// The twiddles of every stage of a complex FFT of n = 2^order: forward re,
// im, then inverse re, im, n floats each; stage t's n >> (t + 1) values start
// at index n - (n >> t). Null for an order outside 0 .. kMaxFftOrder.
const float* FftTwiddles(int order);

// The real-FFT recombination table of half length m = 2^order: cos, then
// sin, of -pi j / m for j < m. Null for an order outside 0 .. kMaxFftOrder.
const float* RecombinationTable(int order);
