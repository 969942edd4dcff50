#pragma once
// The archive being shown: file names in listing order (index 0 is the oldest), their
// number and total size, each image's save time (from its name) and, once the loader has
// read the motion index, each image's motion mark. The loader thread fills it while the
// window thread reads it; every access takes the one lock, held only for the copy or
// append itself.

#include "common/lock_wait.h"
#include "viewer/motion_marks.h"

#include <cstdint>
#include <mutex>
#include <optional>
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
    // A name not in the station's form takes the time of the image before it (0 for the
    // first), so times never go back along the list.
    void Append(std::string name, int64_t sizeBytes);
    // One mark per listed name, in listing order; any other number of marks is ignored.
    void SetMotionMarks(std::vector<MotionMark> marks);

    int Count() const;
    int64_t TotalBytes() const;
    // Clamps as the player does: at or beyond the end gives the last image, below 0 the
    // first; an empty list gives count 0 and position −1.
    Pick At(int position) const;
    // The save time (seconds since 1970) of the image at the position; none outside the list.
    std::optional<uint32_t> TimeAt(int position) const;
    // The position of the image whose time is nearest to timeValue (the earlier of two
    // as near, the first of several of one second); −1 for an empty list.
    int NearestTo(int64_t timeValue) const;
    // The positions of the images whose times lie in from..to (inclusive), as a range
    // first..last; none when no image does.
    std::optional<std::pair<int, int>> Between(int64_t fromTime, int64_t toTime) const;
    std::vector<std::string> Names() const;
    std::vector<uint32_t> Times() const;
    // Empty until the loader has read the motion index.
    std::vector<MotionMark> Marks() const;
    // The next image after (direction 1) or before (−1) the position that counted as
    // motion and follows an image that did not (the start of a motion), or none.
    std::optional<int> NextMotion(int position, int direction) const;

private:
    mutable TimedMutex mutex_;
    std::vector<std::string> names_;
    std::vector<uint32_t> times_;
    std::vector<MotionMark> marks_;
    int64_t totalBytes_ = 0;
};
