#pragma once

// The sine window of a block length N (2N values), read-only and shared by
// every engine of that length: the first engine builds it, the last one to
// go frees it. Acquiring and releasing take a lock, at set-up and release
// only; the engines read the values without one.
//
// Returns null when the memory cannot be obtained.
const float* AcquireWindow(int frameLen);
// Gives back a window from AcquireWindow; null does nothing.
void ReleaseWindow(const float* window);
