#pragma once
// The camera slots of one station copy: A to H, index 0 to 7.

inline constexpr int kSlotCount = 8;

inline char SlotLetter(int slot)
{
    return static_cast<char>('A' + slot);
}
