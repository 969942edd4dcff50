#pragma once
// Exports archive images as one video file for someone else to play: H.264 in MP4
// (GStreamer's jpegdec, videoconvert, videoscale to the first image's size, x264enc,
// mp4mux) at the images' own times, or, where the H.264 encoder is not installed, the
// JPEG images as they are in Matroska. The file is written under a hidden temporary name
// beside the chosen one and takes that name only when complete, followed by a SHA-256
// file ("<name>.sha256", in the form sha256sum reads); a cancel or any error removes
// the temporary files, so the file appears whole or not at all. The archive is only
// read. One export per call; any thread but the one that must stay responsive.

#include "viewer/clip_frames.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Whether a GStreamer element factory is installed.
using ElementAvailable = std::function<bool(const char* factory)>;
bool InstalledElement(const char* factory);

struct ClipExportHooks {
    ElementAvailable available = InstalledElement;
    // Frames handed to the encoder so far, of all; called on the exporting thread.
    std::function<void(int done, int total)> progress;
    // Set from any thread to cancel.
    const std::atomic<bool>* cancel = nullptr;
};

struct ClipExportResult {
    enum class Outcome { kDone, kCancelled, kFailed };
    Outcome outcome = Outcome::kFailed;
    std::string path;    // the file written (".mkv" in place of the chosen extension without H.264)
    std::string message; // for the person: what was written, or why nothing was
    bool matroska = false;
};

// The path an export writes for the chosen path: the chosen one with H.264, else the
// same name with ".mkv".
std::string ExportedPath(const std::string& chosenPath, bool h264);

ClipExportResult ExportClip(const std::vector<ClipFrame>& frames, const std::string& chosenPath,
                            const ClipExportHooks& hooks = {});
