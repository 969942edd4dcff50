#pragma once
// A PlayerView that records what the player shows, for tests of the player without its
// window. Window thread only, as the player calls it.

#include "viewer/player_view.h"

#include <string>
#include <vector>

class RecordingPlayerView : public PlayerView {
public:
    // One picture shown: 0 × 0 without pixels for the no-image picture.
    struct Picture {
        int width = 0;
        int height = 0;
        bool hasPixels = false;
    };

    void ShowNoImage() override { pictures.push_back({}); }
    void ShowImage(DecodedImage image) override
    {
        pictures.push_back({image.width, image.height, image.pixels != nullptr});
    }
    void SetImageStatus(const std::string& text) override { imageStatus = text; }
    void SetLoaderStatus(const std::string& text) override { loaderStatus = text; }
    void SetTrackbarRange(int last) override { trackbarLast = last; }
    void SetTrackbarPosition(int position) override { trackbarPosition = position; }
    void ShowPlaying(bool isPlaying) override { playing.push_back(isPlaying); }
    void ShowFrameDelay(const std::string& text) override { frameDelay = text; }
    void ShowDirection(bool isForward) override { forward = isForward; }
    void ShowTimeRange(const std::string& firstText, const std::string& lastText) override
    {
        timeRange = {firstText, lastText};
    }
    void ShowMotionMarks(const std::vector<MotionMark>& shown) override { marks = shown; }

    std::vector<Picture> pictures;
    std::string imageStatus;
    std::string loaderStatus;
    int trackbarLast = 0;
    int trackbarPosition = 0;
    std::vector<bool> playing;
    std::string frameDelay;
    bool forward = true;
    std::pair<std::string, std::string> timeRange;
    std::vector<MotionMark> marks;
};
