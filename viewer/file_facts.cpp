/*
 * Reads a file's size and time with a single statx call and turns the time into text.
 */
#include "viewer/file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

FileFacts ReadFileFacts(const std::string& path)
{
    FileFacts facts;
    struct statx status {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_BTIME | STATX_MTIME, &status) != 0) {
        facts.timeText = kUnknownFileTime;
        return facts;
    }
    facts.sizeBytes = static_cast<double>(status.stx_size);
    // A file system without birth times leaves this bit clear in stx_mask, so it is tested before
    // stx_btime is used.
    const auto seconds = static_cast<time_t>((status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime.tv_sec
                                                                                  : status.stx_mtime.tv_sec);
    char text[64] = {};
    facts.timeText = ctime_r(&seconds, text) != nullptr ? text : kUnknownFileTime;
    return facts;
}
