/*
 * Gives the settings a lock with a bounded wait, a slot's retention in seconds, default picture
 * paths and a lenient number parser. Both default paths start from CamerasRoot, which reads the
 * environment at each call. The camera number and slot letter are added to it, so station copies
 * and slots do not share a path.
 */
#include "ostrevo/settings/station_settings.h"

#include "common/lock_wait.h"
#include "common/text_format.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

// The wait can end without the lock, so callers must test the result before touching the settings.
BoundedLock<TimedMutex> StationSettings::Lock() const
{
    return LockWithWait(SettingsLock, LockWait);
}

int64_t CameraSettings::RetentionSeconds() const
{
    // Widened first, since more than 24855 days in seconds would overflow 32 bits.
    return int64_t{Days} * 86400 + int64_t{Hours} * 3600 + int64_t{Minutes} * 60;
}

namespace {

// Stored paths are read later by other programs and other working folders, so a
// relative one is pinned to the working folder of now.
std::string Absolute(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

} // namespace

std::string CamerasRoot()
{
    // A variable that is set but empty counts as not set.
    if (const char* dir = std::getenv("OSTREVO_CAMERAS_DIR"); dir && *dir)
        return Absolute(dir);
    const char* home = std::getenv("HOME");
    return Absolute(std::string(home && *home ? home : ".") + "/Cameras");
}

std::string DefaultStaticPathFile(int cameraNumber, int slot)
{
    return CamerasRoot() + StringPrintf("/Cam%d%c.jpg", cameraNumber, SlotLetter(slot));
}

std::string DefaultArchivePath(int cameraNumber, int slot)
{
    return CamerasRoot() + StringPrintf("/Camera%d%c/", cameraNumber, SlotLetter(slot));
}

// Stops at the first character that does not fit: " -12x" gives -12, and text without leading
// digits gives 0.
int32_t ParseDecimalLikeAtoi(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Pinning at 2147483648 on each digit keeps the 64-bit value from overflowing however long
        // the text is; negated, it is exactly the smallest 32-bit value.
        if (value > std::numeric_limits<int32_t>::max())
            value = int64_t(std::numeric_limits<int32_t>::max()) + 1; // keeps the sign's limit
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
