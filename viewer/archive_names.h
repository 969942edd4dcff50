#pragma once
// Reading an archive folder's file names for the loader, without sorting them: the
// loader takes the oldest one out first (one pass) so the first image shows before the
// whole listing is sorted. Any thread.

#include <string>
#include <vector>

// The names of the camera's archive files in the folder, in the folder's own order;
// folders are skipped; a missing or unreadable folder gives none.
std::vector<std::string> ReadArchiveNames(const std::string& folder, int cameraNumber, char slotLetter);

// Moves the first name in listing order (ArchiveNameLess) to the front.
void MoveOldestToFront(std::vector<std::string>& names);
