#pragma once
// What the first status line tells of an archive file: its size and its creation time.
// Any thread.

#include <string>

struct FileFacts {
    double sizeBytes = 0; // 0 when the file's status cannot be read
    // The C library's ctime text (local time, 24 characters and a newline) of the file's
    // birth time where the file system records it, else of its modification time;
    // kUnknownFileTime when the status cannot be read (the file was deleted).
    std::string timeText;
};

inline constexpr const char* kUnknownFileTime = "Time Unknown\n";

FileFacts ReadFileFacts(const std::string& path);
