#pragma once
// The input chosen in the device-setup dialog's input-pin list, shared between the
// window thread (which sets it) and the image worker (which routes it at a reload).

#include <atomic>

class InputPinChoice {
public:
    static constexpr int kNone = -1;

    void Select(int index) { selected_.store(index); }
    int Selected() const { return selected_.load(); }

private:
    std::atomic<int> selected_{kNone};
};
