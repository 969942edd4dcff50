/*
 * Settings pass through a StoredValues copy in both directions. A load copies the fields out under
 * SettingsLock, lays the stored values over them and copies them back under a second lock; a save
 * copies out once and writes. VisitSlotValues fixes the names and order of a slot's values, while
 * the visitor passed to it decides whether each is read, written or left at its default. The store
 * works on one open key at a time, so a key must be opened before its values are touched.
 */
#include "ostrevo/settings/settings_persistence.h"

#include "common/text_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace {

// The stored values of a station copy, copied out of the settings under their lock, so
// that the store's work, which may wait for another writer, runs without holding it.
struct StoredValues {
    // Only picks the keys. CopyIn leaves it out, so a load never changes which station copy the
    // settings belong to.
    int32_t CameraNumber = 1;
    int32_t EnableMux = 0;
    int32_t MuxerSpeed = 0;
    int32_t Device = 0;
    std::string DevicePath;
    std::string DeviceBusInfo;
    std::string DeviceSerial;
    int32_t InputPin = 0;
    std::string VideoFormat;
    int32_t SaveEvery = 0;
    std::array<CameraSettings, kSlotCount> Cameras;
    AlarmSettings Alarms;
    // An empty entry makes the save skip LastArchiveSize for that slot, leaving the stored one in
    // place.
    std::array<std::optional<int32_t>, kSlotCount> FileCounts; // for a save
};

// The caller holds SettingsLock.
StoredValues CopyOut(const StationSettings& s)
{
    StoredValues v;
    v.CameraNumber = s.CameraNumber;
    v.EnableMux = s.EnableMux;
    v.MuxerSpeed = s.MuxerSpeed;
    v.Device = s.Device;
    v.DevicePath = s.DevicePath;
    v.DeviceBusInfo = s.DeviceBusInfo;
    v.DeviceSerial = s.DeviceSerial;
    v.InputPin = s.InputPin;
    v.VideoFormat = s.VideoFormat;
    v.SaveEvery = s.SaveEvery;
    v.Cameras = s.Cameras;
    v.Alarms = s.Alarms;
    return v;
}

// The caller holds SettingsLock.
void CopyIn(const StoredValues& v, StationSettings& s)
{
    s.EnableMux = v.EnableMux;
    s.MuxerSpeed = v.MuxerSpeed;
    s.Device = v.Device;
    s.DevicePath = v.DevicePath;
    s.DeviceBusInfo = v.DeviceBusInfo;
    s.DeviceSerial = v.DeviceSerial;
    s.InputPin = v.InputPin;
    s.VideoFormat = v.VideoFormat;
    s.SaveEvery = v.SaveEvery;
    s.Cameras = v.Cameras;
    s.Alarms = v.Alarms;
}

// The values of one slot after LastArchiveSize, in the order they are read and written.
// The visitor gets each value's name and field, the two paths with their default names.
// Camera is CameraSettings or, for a save, const CameraSettings.
template <typename Camera, typename Visitor>
void VisitSlotValues(Camera& c, const std::string& defaultStatic, const std::string& defaultArchive,
                     Visitor& v)
{
    v.Int("MuxerInputs", c.MuxerInputs);
    v.String("Rotation", c.Rotation);
    v.Int("HorzFlip", c.HorzFlip);
    v.Int("VertFlip", c.VertFlip);
    v.String("HORZ", c.HORZ);
    v.String("VERT", c.VERT);
    v.String("OverlayText", c.OverlayText);
    v.Colour("TextColor", c.TextColor);
    v.Colour("BackgroundColor", c.BackgroundColor);
    v.Int("EnableOverlay", c.EnableOverlay);
    v.Int("OverlayEffect", c.OverlayEffect);
    v.Font("OverlayFont", c.OverlayFont);
    v.Int("EnableStaticSave", c.EnableStaticSave);
    v.Int("EnableStaticMotion", c.EnableStaticMotion);
    // The text is the name in the store, spelled as it is there; another spelling would make
    // values saved earlier read as missing.
    v.Int("EnableArchving", c.EnableArchving);
    v.Int("EnableArchiveMotion", c.EnableArchiveMotion);
    v.Path("StaticPathFile", c.StaticPathFile, defaultStatic);
    v.Path("ArchivePath", c.ArchivePath, defaultArchive);
    v.Int("JpegQuality", c.JpegQuality);
    v.Int("Days", c.Days);
    v.Int("Hours", c.Hours);
    v.Int("Minutes", c.Minutes);
    v.Int("TriggerLevel", c.TriggerLevel);
    v.Int("SaveCount", c.SaveCount);
}

// Visitor for a load. Each field is both the fallback handed to the store and the place the result
// goes, so a missing value leaves it as it was.
struct SlotReader {
    CRegistryStore& store;
    void Int(const char* name, int32_t& field) { field = store.ReadDWORD(name, field); }
    void Colour(const char* name, uint32_t& field)
    {
        // The store's integers are signed. Both casts keep the 32 bits, so a colour of 0xFF000000
        // passes as a negative number and comes back unchanged.
        field = static_cast<uint32_t>(store.ReadDWORD(name, static_cast<int32_t>(field)));
    }
    void String(const char* name, std::string& field) { field = store.ReadString(name, field); }
    void Path(const char* name, std::string& field, const std::string& defaultPath)
    {
        field = store.ReadString(name, defaultPath);
    }
    void Font(const char* name, LogFont& field) { store.ReadFont(name, field); }
};

// What a key that cannot be opened reads as: nothing stored.
struct SlotDefaults {
    // The empty bodies leave the fields as they were copied out of the settings; only Path
    // assigns.
    void Int(const char*, int32_t&) {}
    void Colour(const char*, uint32_t&) {}
    void String(const char*, std::string&) {}
    void Path(const char*, std::string& field, const std::string& defaultPath) { field = defaultPath; }
    void Font(const char*, LogFont&) {}
};

// Visitor for a save. It takes the fields as const and does not look at the results of the writes,
// so a value the store refuses does not hold back those after it.
struct SlotWriter {
    CRegistryStore& store;
    void Int(const char* name, int32_t field) { store.WriteDWORD(name, field); }
    void Colour(const char* name, uint32_t field) { store.WriteDWORD(name, static_cast<int32_t>(field)); }
    void String(const char* name, const std::string& field) { store.WriteString(name, field); }
    // The default goes unused: the path is written as it stands, even when empty.
    void Path(const char* name, const std::string& field, const std::string&) { store.WriteString(name, field); }
    void Font(const char* name, const LogFont& field) { store.WriteFont(name, field); }
};

// The program key must be the open one. Periods and alarm values are forced into range here; the
// device values are taken as stored.
void LoadProgramValues(CRegistryStore& store, StoredValues& s, StationPersistentState& state)
{
    state.CamView = store.ReadDWORD("CamView", state.CamView);
    s.Device = store.ReadDWORD("Device", s.Device);
    s.DevicePath = store.ReadString("DevicePath", s.DevicePath);
    s.DeviceBusInfo = store.ReadString("DeviceBusInfo", s.DeviceBusInfo);
    s.DeviceSerial = store.ReadString("DeviceSerial", s.DeviceSerial);
    s.InputPin = store.ReadDWORD("InputPin", s.InputPin);
    s.VideoFormat = store.ReadString("VideoFormat", s.VideoFormat);
    state.VideoOn = store.ReadDWORD("VideoOn", 0);
    // Every reader of the settings relies on a period that lets time pass between saves.
    s.MuxerSpeed = std::clamp(store.ReadDWORD("MuxerSpeed", s.MuxerSpeed), kMuxerSpeedMinMs, kMuxerSpeedMaxMs);
    s.EnableMux = store.ReadDWORD("EnableMux", s.EnableMux);
    // The clamp is applied to the result, so a fallback out of range in memory is corrected as
    // well.
    s.SaveEvery = std::clamp(store.ReadDWORD("SaveEvery", s.SaveEvery), kSaveEveryMinMs, kSaveEveryMaxMs);
    AlarmSettings& a = s.Alarms;
    a.EventCommand = store.ReadString("EventCommand", a.EventCommand);
    a.AlarmNoPicture = store.ReadDWORD("AlarmNoPicture", a.AlarmNoPicture);
    a.AlarmFrozen = store.ReadDWORD("AlarmFrozen", a.AlarmFrozen);
    a.AlarmCovered = store.ReadDWORD("AlarmCovered", a.AlarmCovered);
    a.AlarmNotRecording = store.ReadDWORD("AlarmNotRecording", a.AlarmNotRecording);
    a.AlarmDisk = store.ReadDWORD("AlarmDisk", a.AlarmDisk);
    // Runs once all the alarm values are in, so it covers stored and fallback values alike.
    a = CheckedAlarmSettings(a);
}

// Uses the same names as LoadProgramValues, so a value added to one needs its counterpart in the
// other. No ranges are checked here; the next load does that.
void SaveProgramValues(CRegistryStore& store, const StoredValues& s, const StationPersistentState& state)
{
    store.WriteDWORD("CamView", state.CamView);
    store.WriteDWORD("Device", s.Device);
    store.WriteString("DevicePath", s.DevicePath);
    store.WriteString("DeviceBusInfo", s.DeviceBusInfo);
    store.WriteString("DeviceSerial", s.DeviceSerial);
    store.WriteDWORD("InputPin", s.InputPin);
    store.WriteString("VideoFormat", s.VideoFormat);
    // When skipped, the VideoOn of an earlier save stays in the store for the next load.
    if (state.DeviceSetupExists)
        store.WriteDWORD("VideoOn", state.VideoOn);
    store.WriteDWORD("MuxerSpeed", s.MuxerSpeed);
    store.WriteDWORD("EnableMux", s.EnableMux);
    store.WriteDWORD("SaveEvery", s.SaveEvery);
    store.WriteString("EventCommand", s.Alarms.EventCommand);
    store.WriteDWORD("AlarmNoPicture", s.Alarms.AlarmNoPicture);
    store.WriteDWORD("AlarmFrozen", s.Alarms.AlarmFrozen);
    store.WriteDWORD("AlarmCovered", s.Alarms.AlarmCovered);
    store.WriteDWORD("AlarmNotRecording", s.Alarms.AlarmNotRecording);
    store.WriteDWORD("AlarmDisk", s.Alarms.AlarmDisk);
}

} // namespace

std::string ProgramKeyPath(int cameraNumber)
{
    return StringPrintf("Software\\Tolvane Software\\Ostrevo\\Camera%d\\Settings", cameraNumber);
}

// Camera 2 and slot 0 give a path ending in "Camera2\MuxedCamA".
std::string SlotKeyPath(int cameraNumber, int slot)
{
    return StringPrintf("Software\\Tolvane Software\\Ostrevo\\Camera%d\\MuxedCam%c", cameraNumber, SlotLetter(slot));
}

StationPersistentState LoadSettings(CRegistryStore& store, StationSettings& settings, int32_t currentCamView)
{
    StationPersistentState state;
    // Set before the first early return, so a load that reads nothing still hands back the
    // caller's pane count.
    state.CamView = currentCamView;
    StoredValues values;
    if (const auto lock = settings.Lock())
        values = CopyOut(settings);
    else
        return state;

    // A write transaction, because missing keys are created; a store that takes no
    // writes is still read in one consistent state.
    CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Write);
    // Declared at this level so that, when used, the read transaction stays open across all the
    // reads below.
    std::optional<CRegistryStore::Transaction> readOnly;
    if (!transaction.Active())
        readOnly.emplace(store, CRegistryStore::Transaction::Mode::Read);
    // Only a busy store ends the load here. One that is not open, or that failed for another
    // reason, goes on to the reads below.
    if (store.IsOpen() && !transaction.Active() && !readOnly->Active() && store.LastFailureWasBusy()) {
        state.StoreWasBusy = true;
        return state;
    }

    store.SetRootKey(CRegistryStore::kLocalMachine);
    if (store.OpenKey(ProgramKeyPath(values.CameraNumber), true))
        LoadProgramValues(store, values, state);

    for (int slot = 0; slot < kSlotCount; ++slot) {
        CameraSettings& camera = values.Cameras[slot];
        const std::string defaultStatic = DefaultStaticPathFile(values.CameraNumber, slot);
        const std::string defaultArchive = DefaultArchivePath(values.CameraNumber, slot);
        // Values of a key that cannot be had are never read from the key opened before.
        if (!store.OpenKey(SlotKeyPath(values.CameraNumber, slot), true)) {
            SlotDefaults defaults;
            VisitSlotValues(camera, defaultStatic, defaultArchive, defaults);
            continue;
        }
        // Kept out of VisitSlotValues because the two directions differ: a load fills the camera
        // field, a save writes the slot's file count.
        camera.LastArchiveSize = store.ReadDWORD("LastArchiveSize", camera.LastArchiveSize);
        SlotReader reader{store};
        VisitSlotValues(camera, defaultStatic, defaultArchive, reader);
    }

    // Committing keeps the keys that the opens above created. The values read are applied whether
    // or not it succeeds.
    if (transaction.Active())
        transaction.Commit();
    else if (readOnly)
        readOnly->Commit();
    // The first lock was given up before the store's work. If this one cannot be had, the values
    // are dropped, but the returned state still carries the CamView and VideoOn just read.
    if (const auto lock = settings.Lock())
        CopyIn(values, settings);
    return state;
}

bool SaveSettings(CRegistryStore& store, const StationSettings& settings, const StationPersistentState& state)
{
    StoredValues values;
    if (const auto lock = settings.Lock()) {
        values = CopyOut(settings);
        // Gathered here because no lock is held once the store's work begins.
        for (int slot = 0; slot < kSlotCount; ++slot)
            values.FileCounts[slot] = settings.Stats.FileCount(slot);
    } else {
        return false;
    }
    CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Write);
    if (!transaction.Active())
        return false;

    store.SetRootKey(CRegistryStore::kLocalMachine);
    // A key that cannot be opened does not stop the others, so a true result means the transaction
    // landed, not that every key was written.
    if (store.OpenKey(ProgramKeyPath(values.CameraNumber), true))
        SaveProgramValues(store, values, state);

    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Values for a key that cannot be had are never written into the key opened before.
        if (!store.OpenKey(SlotKeyPath(values.CameraNumber, slot), true))
            continue;
        // Tests whether a count exists, not its size: a count of 0 is written too.
        if (const std::optional<int32_t> fileCount = values.FileCounts[slot])
            store.WriteDWORD("LastArchiveSize", *fileCount);
        SlotWriter writer{store};
        VisitSlotValues(values.Cameras[slot], std::string(), std::string(), writer);
    }
    return transaction.Commit();
}
