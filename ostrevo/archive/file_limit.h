#pragma once
// How many archive files a slot keeps: the files its retention time holds at the
// interval between two saves. Pure functions; any thread.

#include <cstdint>

// retentionSeconds / (saveIntervalMs × 0.001) rounded up, clamped to 0..INT32_MAX; a
// retention of 0 keeps no file. A retention below 0 is an error of the stored values,
// and an interval of 0 or less means nothing is saved at a known pace; such a slot is
// not pruned (INT32_MAX) rather than emptied or divided by zero.
int32_t FileLimit(int64_t retentionSeconds, int64_t saveIntervalMs);
