#include "ostrevo/settings/station_settings.h"

#include "common/lock_wait.h"
#include "common/text_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

BoundedLock<TimedMutex> StationSettings::Lock() const
{
    return LockWithWait(SettingsLock, LockWait);
}

int32_t StationSettings::MuxedInputCount() const
{
    if (EnableMux == 0)
        return 0;
    int32_t count = 0;
    for (const CameraSettings& camera : Cameras)
        count += camera.MuxerInputs != 0 ? 1 : 0;
    return count;
}

namespace {

// Stored values are not range-checked, so products of them can leave 32 bits; they
// are reckoned in 64 bits and held at the nearest 32-bit value.
int32_t Saturated(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

int32_t StationSettings::SavePeriodMs() const
{
    if (EnableMux == 0)
        return SaveEvery;
    return Saturated(int64_t{MuxerSpeed} * MuxedInputCount());
}

int32_t StationSettings::RetentionSeconds(int slot) const
{
    const CameraSettings& c = Cameras.at(slot);
    return Saturated(int64_t{c.Days} * 86400 + int64_t{c.Hours} * 3600 + int64_t{c.Minutes} * 60);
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
