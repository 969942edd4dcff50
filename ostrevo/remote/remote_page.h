#pragma once
// The remote view's one page: each active slot's live picture, fitted to the screen of a
// phone or a desktop, with a link to the slot's snapshot. Self-contained: no script, no
// outside style sheet or font, so nothing but the station is asked for anything.

#include <string>
#include <vector>

// The page for camera `cameraNumber` with the given slots (0..7) shown; with none, a
// line that says no camera is running.
std::string RemotePage(int cameraNumber, const std::vector<int>& slots);
