#pragma once
// Everything a user can tune in one station copy: the values of the whole copy and, per
// camera slot A..H, one CameraSettings record. One object per station, handed to whoever
// needs it. Every field is read and written only while `SettingsLock` is held; waits
// for it are bounded (kLockWait), and a thread whose wait expires skips that access.
// Lock order: SettingsLock first, then at most one ArchiveStats field lock.

#include "ostrevo/base/archive_stats.h"
#include "ostrevo/base/slots.h"
#include "ostrevo/settings/alarm_settings.h"
#include "common/lock_wait.h"
#include "common/log_font.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

// The periods the options and multiplexer dialogs allow; stored periods are brought
// into these ranges when loaded, so a damaged value never saves frames without pause.
inline constexpr int32_t kSaveEveryMinMs = 100;
inline constexpr int32_t kSaveEveryMaxMs = 60000;
inline constexpr int32_t kMuxerSpeedMinMs = 100;
inline constexpr int32_t kMuxerSpeedMaxMs = 15000;
inline constexpr int32_t kDefaultMuxerSpeedMs = 250;
inline constexpr int32_t kDefaultSaveEveryMs = 1000;

struct CameraSettings {
    int32_t MuxerInputs = 0;
    std::string OverlayText = "%t %w %d";
    LogFont OverlayFont = DefaultOverlayFont();
    std::string HORZ = "CENTER";
    std::string VERT = "CENTER";
    uint32_t TextColor = 0x000000;       // 0x00BBGGRR
    uint32_t BackgroundColor = 0xFFFFFF; // 0x00BBGGRR
    int32_t OverlayEffect = 0;           // 0 Solid, 1 Transparent, 2 Shadow, 3 Outline
    int32_t EnableOverlay = 0;
    std::string Rotation = "0";
    int32_t HorzFlip = 0;
    int32_t VertFlip = 0;
    int32_t EnableStaticSave = 0;
    int32_t EnableArchving = 0;
    int32_t EnableStaticMotion = 0;
    int32_t EnableArchiveMotion = 0;
    std::string StaticPathFile; // full file path; empty until loaded
    std::string ArchivePath;    // folder ending in one "/"; empty until loaded
    int32_t LastArchiveSize = 0;
    int32_t JpegQuality = 75;
    int32_t Days = 0;
    int32_t Hours = 0;
    int32_t Minutes = 5;
    int32_t TriggerLevel = 10;
    int32_t SaveCount = 5;

    // How long the slot's archive keeps its images: Days, Hours and Minutes in seconds.
    // Stored values are not range-checked; 64 bits hold every sum of them exactly.
    int64_t RetentionSeconds() const;
};

class StationSettings {
public:
    // The statistics of the slots' archives live beside the settings; they are not
    // settings and have locks of their own.
    ArchiveStats Stats;

    mutable TimedMutex SettingsLock;
    // How long Lock() waits; shortened only by tests that make a wait expire.
    std::chrono::milliseconds LockWait = kLockWait;

    int32_t CameraNumber = 1;
    int32_t EnableMux = 0;
    int32_t MuxerSpeed = kDefaultMuxerSpeedMs;
    int32_t Device = 0;
    // What finds the device at Device again when its position has changed: its device
    // node, bus position and serial (empty for devices found by position only).
    std::string DevicePath;
    std::string DeviceBusInfo;
    std::string DeviceSerial;
    int32_t InputPin = 0;
    std::string VideoFormat = "320x240 24 bit";
    int32_t SaveEvery = kDefaultSaveEveryMs;
    std::array<CameraSettings, kSlotCount> Cameras;
    AlarmSettings Alarms;

    // Locks SettingsLock with the bounded wait; nothing when the wait expired.
    [[nodiscard]] BoundedLock<TimedMutex> Lock() const;
};

// The folder that holds the default static files and archive folders:
// $OSTREVO_CAMERAS_DIR if set, else ~/Cameras; a relative one is made absolute against
// the working folder at the time of the call, as are the defaults built on it.
std::string CamerasRoot();
// "<root>/Cam%d%c.jpg" and "<root>/Camera%d%c/".
std::string DefaultStaticPathFile(int cameraNumber, int slot);
std::string DefaultArchivePath(int cameraNumber, int slot);

// A decimal text read as the C library's atoi reads it: leading blanks, an optional
// sign, digits; no digits give 0.
int32_t ParseDecimalLikeAtoi(const std::string& text);
