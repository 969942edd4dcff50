#pragma once
// The remote view's one page: each active slot's live picture, fitted to the screen of a
// phone or a desktop, with a link to the slot's snapshot. Self-contained: no script, no
// outside style sheet or font, so nothing but the station is asked for anything.

#include <cstddef>
#include <string>
#include <vector>

// More slots than this are shown through the grid stream: browsers open only about six
// streams to one address.
inline constexpr size_t kMostSeparateStreams = 4;

// The page for camera `cameraNumber` with the given slots (0..7) shown, each in its own
// stream, or all in the grid stream when there are more than kMostSeparateStreams; with
// none, a line that says no camera is running.
std::string RemotePage(int cameraNumber, const std::vector<int>& slots);
