#pragma once
// Whether a save failed for want of room: a full disk is the archive keeper's to report
// and to make room on, while a save that fails with room left (a folder that refuses
// writes, a file system gone read-only, a folder that vanished) is a disk alarm. Any
// thread.

#include <cstdint>
#include <string>

// Less than this left free counts as a full disk: a camera image takes up to a few
// hundred kilobytes, and a file system close to its end refuses some writes before others.
inline constexpr int64_t kFullDiskMarginBytes = 1024 * 1024;

// True when the file system holding the folder has less than the margin free for the
// station; false when it has more, is mounted read-only, or cannot be asked (a vanished
// folder is no full disk).
bool DiskFullAt(const std::string& folder);
// The folder of a file path ("/a/b.jpg" → "/a/"); "." for a name without one.
std::string FolderOf(const std::string& path);
