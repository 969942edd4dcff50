#pragma once
// The archive being shown: file names in listing order (index 0 is the oldest), their
// number and total size. The loader thread fills it while the window thread reads it;
// every access takes the one lock, held only for the copy or append itself.

#include "common/lock_wait.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ArchiveList {
public:
    // What the window needs to show one image: the count, the position clamped to
    // 0..count − 1 and the name there (empty when the list is).
    struct Pick {
        int count = 0;
        int position = 0;
        std::string name;
    };

    void Clear();
    void Append(std::string name, int64_t sizeBytes);

    int Count() const;
    int64_t TotalBytes() const;
    // Clamps as the player does: at or beyond the end gives the last image, below 0 the
    // first; an empty list gives count 0 and position −1.
    Pick At(int position) const;

private:
    mutable TimedMutex mutex_;
    std::vector<std::string> names_;
    int64_t totalBytes_ = 0;
};
