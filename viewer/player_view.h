#pragma once
// What the player shows: the window presents it in its controls; tests record it. The
// player calls it on the window thread only, in the order the person is to see things.

#include "viewer/jpeg_reader.h"
#include "viewer/motion_marks.h"

#include <string>

class PlayerView {
public:
    virtual ~PlayerView() = default;

    // The picture without an image, at 320 × 240.
    virtual void ShowNoImage() = 0;
    // A decoded image of a known size: the picture and the layout take its size and the
    // picture its pixels (none when decoding failed after the header).
    virtual void ShowImage(DecodedImage image) = 0;
    // The first status line: the image shown.
    virtual void SetImageStatus(const std::string& text) = 0;
    // The second status line: the loader's progress and totals.
    virtual void SetLoaderStatus(const std::string& text) = 0;
    // The position trackbar's range 0..last (an empty archive gives −1), without moving
    // its position.
    virtual void SetTrackbarRange(int last) = 0;
    virtual void SetTrackbarPosition(int position) = 0;
    // Playing: Play reads Stop and the frame delay cannot be edited; stopped: the reverse.
    virtual void ShowPlaying(bool playing) = 0;
    // The frame delay as the player read it, in seconds ("%.3f").
    virtual void ShowFrameDelay(const std::string& text) = 0;
    virtual void ShowDirection(bool forward) = 0;
    // The times of the first and last image, labelling the trackbar's ends (empty texts
    // for an empty archive).
    virtual void ShowTimeRange(const std::string& firstText, const std::string& lastText) = 0;
    // One mark per image, in listing order, drawn in the strip under the trackbar.
    virtual void ShowMotionMarks(const std::vector<MotionMark>& marks) = 0;
};
