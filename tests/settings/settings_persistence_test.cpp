/*
 * Saves station settings to an SQLite store in a temporary directory and loads them again, to pin
 * down what survives and what a missing, damaged or busy store leaves behind. Fill makes settings
 * recognisable by a marker, Loaded reads them back through a store of its own, and
 * ExpectSameSettings compares the two. RawRegistry goes round the store class, to plant odd values
 * or to see what was really written. The last tests bring in other processes and threads, where
 * the order of opening, locking and joining matters.
 */
#include "ostrevo/settings/settings_persistence.h"

#include "support/raw_registry.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

// Settings where every field differs from its default and carries the marker m, so a
// load that mixes two saves shows.
void Fill(StationSettings& s, int m, StationPersistentState& state)
{
    // The marker itself is stored here, so a loaded state tells which save it came from.
    state.CamView = m;
    state.VideoOn = 1;
    s.EnableMux = 1;
    // This and SaveEvery must lie within the limits a load enforces, or the values would come back
    // changed. Markers from 0 up to a few thousand keep them there.
    s.MuxerSpeed = 100 + m;
    s.Device = m;
    s.InputPin = m + 1;
    s.VideoFormat = "640x480 24 bit #" + std::to_string(m);
    s.SaveEvery = 2000 + m;
    for (int i = 0; i < kSlotCount; ++i) {
        CameraSettings& c = s.Cameras[i];
        // Marker and slot letter together: marker 4 gives "4B" for slot 1, so values that land in
        // the wrong slot show as well.
        const std::string tag = std::to_string(m) + SlotLetter(i);
        // Alternates from slot to slot and flips with the marker, so markers 5 and 6 differ in
        // every slot.
        c.MuxerInputs = (i + m) % 2;
        c.OverlayText = "text " + tag;
        c.OverlayFont.lfHeight = -20 - m;
        c.OverlayFont.lfWeight = 400;
        c.OverlayFont.lfItalic = 1;
        c.OverlayFont.lfCharSet = static_cast<uint8_t>(i);
        c.OverlayFont.SetFaceName("Face " + tag);
        c.HORZ = "LEFT";
        c.VERT = "BOTTOM";
        c.TextColor = 0x00112200u + static_cast<uint32_t>(m);
        c.BackgroundColor = 0x00FFEE00u + static_cast<uint32_t>(i);
        c.OverlayEffect = 3;
        c.EnableOverlay = 1;
        c.Rotation = i % 2 ? "90" : "270";
        c.HorzFlip = 1;
        c.VertFlip = 1;
        c.EnableStaticSave = 1;
        c.EnableArchving = 1;
        c.EnableStaticMotion = 1;
        c.EnableArchiveMotion = 1;
        c.StaticPathFile = "/data/Cam" + tag + ".jpg";
        c.ArchivePath = "/data/Camera" + tag + "/";
        c.JpegQuality = 40 + m + i;
        c.Days = m;
        c.Hours = i;
        c.Minutes = 7;
        c.TriggerLevel = 20 + m;
        c.SaveCount = 3 + i;
        // Marker 4 gives 4000 for slot 0 and 4007 for slot 7. After a load the number is found in
        // LastArchiveSize of the camera.
        s.Stats.StoreScanResult(i, 1000 * m + i, 0, 0);
    }
}

// Compares field by field, so a failure names the field and, through the trace, the slot.
// LastArchiveSize and the station's CameraNumber are left out; tests that need the size check it
// themselves. A new stored field needs a line here and in Fill, or its loss goes unnoticed.
void ExpectSameSettings(const StationSettings& a, const StationSettings& b)
{
    EXPECT_EQ(a.EnableMux, b.EnableMux);
    EXPECT_EQ(a.MuxerSpeed, b.MuxerSpeed);
    EXPECT_EQ(a.Device, b.Device);
    EXPECT_EQ(a.InputPin, b.InputPin);
    EXPECT_EQ(a.VideoFormat, b.VideoFormat);
    EXPECT_EQ(a.SaveEvery, b.SaveEvery);
    for (int i = 0; i < kSlotCount; ++i) {
        SCOPED_TRACE(std::string("slot ") + SlotLetter(i));
        const CameraSettings& x = a.Cameras[i];
        const CameraSettings& y = b.Cameras[i];
        EXPECT_EQ(x.MuxerInputs, y.MuxerInputs);
        EXPECT_EQ(x.OverlayText, y.OverlayText);
        EXPECT_EQ(x.OverlayFont, y.OverlayFont);
        EXPECT_EQ(x.HORZ, y.HORZ);
        EXPECT_EQ(x.VERT, y.VERT);
        EXPECT_EQ(x.TextColor, y.TextColor);
        EXPECT_EQ(x.BackgroundColor, y.BackgroundColor);
        EXPECT_EQ(x.OverlayEffect, y.OverlayEffect);
        EXPECT_EQ(x.EnableOverlay, y.EnableOverlay);
        EXPECT_EQ(x.Rotation, y.Rotation);
        EXPECT_EQ(x.HorzFlip, y.HorzFlip);
        EXPECT_EQ(x.VertFlip, y.VertFlip);
        EXPECT_EQ(x.EnableStaticSave, y.EnableStaticSave);
        EXPECT_EQ(x.EnableArchving, y.EnableArchving);
        EXPECT_EQ(x.EnableStaticMotion, y.EnableStaticMotion);
        EXPECT_EQ(x.EnableArchiveMotion, y.EnableArchiveMotion);
        EXPECT_EQ(x.StaticPathFile, y.StaticPathFile);
        EXPECT_EQ(x.ArchivePath, y.ArchivePath);
        EXPECT_EQ(x.JpegQuality, y.JpegQuality);
        EXPECT_EQ(x.Days, y.Days);
        EXPECT_EQ(x.Hours, y.Hours);
        EXPECT_EQ(x.Minutes, y.Minutes);
        EXPECT_EQ(x.TriggerLevel, y.TriggerLevel);
        EXPECT_EQ(x.SaveCount, y.SaveCount);
    }
}

// Settings as a fresh station of the camera number has them after a load from `path`.
StationSettings& Loaded(const std::string& path, int cameraNumber, StationSettings& into,
                        StationPersistentState* state = nullptr)
{
    // Must be set before the load, because the camera number chooses the keys that are read.
    into.CameraNumber = cameraNumber;
    // Opened for this one load and closed on return, so nothing is carried over from an earlier
    // store. Values the file lacks leave those in `into` as they were, which several tests use by
    // setting them beforehand.
    CRegistryStore store(path);
    const StationPersistentState loaded = LoadSettings(store, into);
    if (state)
        *state = loaded;
    return into;
}

class SettingsPersistenceTest : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, which must therefore stay declared above it. The file itself does not exist
    // until a test makes it.
    std::string path = dir.File("registry.sqlite");
};

} // namespace

TEST_F(SettingsPersistenceTest, ASaveLoadsBackEveryField)
{
    StationSettings saved;
    saved.CameraNumber = 3;
    StationPersistentState state;
    Fill(saved, 4, state);
    CRegistryStore store(path);
    ASSERT_TRUE(SaveSettings(store, saved, state));
    // A save walks through the slots and leaves the store at the key of the last one.
    EXPECT_EQ(store.CurrentKey(), SlotKeyPath(3, 7));

    StationSettings loaded;
    StationPersistentState loadedState;
    Loaded(path, 3, loaded, &loadedState);
    ExpectSameSettings(loaded, saved);
    EXPECT_EQ(loadedState.CamView, 4);
    EXPECT_EQ(loadedState.VideoOn, 1);
    for (int i = 0; i < kSlotCount; ++i)
        EXPECT_EQ(loaded.Cameras[i].LastArchiveSize, 4000 + i); // the file counts, not the loaded values

    // Another camera number has keys of its own.
    StationSettings other;
    Loaded(path, 4, other);
    // Camera 3 was saved with device 4; the default of 0 shows that camera 4 did not read it.
    EXPECT_EQ(other.Device, 0);
}

TEST_F(SettingsPersistenceTest, FirstStartCreatesTheNineKeysAndUsesTheDefaultFolders)
{
    StationSettings loaded;
    StationPersistentState state;
    Loaded(path, 7, loaded, &state);

    StationSettings defaults;
    // The folders depend on camera number and slot, so newly made settings lack them and the load
    // fills them in. They are added here before the comparison.
    for (int i = 0; i < kSlotCount; ++i) {
        defaults.Cameras[i].StaticPathFile = DefaultStaticPathFile(7, i);
        defaults.Cameras[i].ArchivePath = DefaultArchivePath(7, i);
    }
    ExpectSameSettings(loaded, defaults);
    EXPECT_EQ(loaded.Cameras[7].StaticPathFile, CamerasRoot() + "/Cam7H.jpg");
    EXPECT_EQ(loaded.Cameras[7].ArchivePath, CamerasRoot() + "/Camera7H/");
    // A load without a stored view gives 1, which the test with two processes uses to recognise a
    // store that has no save yet.
    EXPECT_EQ(state.CamView, 1);
    EXPECT_EQ(state.VideoOn, 0);

    const std::vector<std::string> keys = RawRegistry(path).KeyPaths();
    EXPECT_NE(std::find(keys.begin(), keys.end(), ProgramKeyPath(7)), keys.end());
    for (int i = 0; i < kSlotCount; ++i)
        EXPECT_NE(std::find(keys.begin(), keys.end(), SlotKeyPath(7, i)), keys.end()) << i;
    EXPECT_FALSE(RawRegistry(path).GetValue(ProgramKeyPath(7), "CamView")); // nothing written until a save
}

TEST_F(SettingsPersistenceTest, MissingValuesKeepTheCurrentValues)
{
    ASSERT_TRUE(CRegistryStore(path).IsOpen());
    RawRegistry raw(path);
    // A number is read only from exactly four bytes, whether stored as a dword or as binary. The
    // other two values also begin with 5, but their lengths of five and two bytes rule them out.
    // The lengths are spelled out because the literals contain NULs.
    raw.PutValue(SlotKeyPath(1, 0), "JpegQuality", CRegistryStore::kTypeDword, std::string("\x21\0\0\0", 4));
    raw.PutValue(SlotKeyPath(1, 0), "TriggerLevel", CRegistryStore::kTypeBinary, std::string("\x05\0\0\0\0", 5));
    raw.PutValue(SlotKeyPath(1, 0), "SaveCount", CRegistryStore::kTypeBinary, std::string("\x05\0", 2));

    StationSettings loaded;
    loaded.Cameras[0].TriggerLevel = 99;
    loaded.Cameras[0].SaveCount = 98;
    StationPersistentState state;
    loaded.CameraNumber = 1;
    CRegistryStore store(path);
    // The third argument is the view to return when the store holds none, so 6 comes back.
    state = LoadSettings(store, loaded, 6);
    EXPECT_EQ(loaded.Cameras[0].JpegQuality, 0x21); // a hand-written dword reads as an int
    EXPECT_EQ(loaded.Cameras[0].TriggerLevel, 99);  // five bytes: the current value
    EXPECT_EQ(loaded.Cameras[0].SaveCount, 98);     // two bytes: the current value
    EXPECT_EQ(state.CamView, 6);
}

TEST_F(SettingsPersistenceTest, StoredPeriodsAreBroughtIntoTheRangeTheDialogsAllow)
{
    struct Case {
        int32_t stored;
        int32_t saveEveryMs;  // 100 .. 60000
        int32_t muxerSpeedMs; // 100 .. 15000
    };
    // Each number is stored as both periods, and only the upper limits differ: 15001 stays as
    // SaveEvery but comes down to 15000 as MuxerSpeed. Zero and negative numbers rise to 100.
    const Case cases[] = {
        {0, 100, 100},
        {-5, 100, 100},
        {std::numeric_limits<int32_t>::min(), 100, 100},
        {99, 100, 100},
        {100, 100, 100},
        {1000, 1000, 1000},
        {15000, 15000, 15000},
        {15001, 15001, 15000},
        {60000, 60000, 15000},
        {60001, 60000, 15000},
        {std::numeric_limits<int32_t>::max(), 60000, 15000},
    };
    ASSERT_TRUE(CRegistryStore(path).IsOpen());
    RawRegistry raw(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Made unsigned first so that negative numbers can be taken apart by shifts: -5 is stored
        // as the bytes FB FF FF FF.
        const auto value = static_cast<uint32_t>(c.stored);
        std::string bytes;
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((value >> shift) & 0xFF); // little-endian
        raw.PutValue(ProgramKeyPath(1), "SaveEvery", CRegistryStore::kTypeBinary, bytes);
        raw.PutValue(ProgramKeyPath(1), "MuxerSpeed", CRegistryStore::kTypeBinary, bytes);
        StationSettings loaded;
        Loaded(path, 1, loaded);
        EXPECT_EQ(loaded.SaveEvery, c.saveEveryMs);
        EXPECT_EQ(loaded.MuxerSpeed, c.muxerSpeedMs);
    }

    // Missing values keep the current ones.
    raw.Exec("DELETE FROM reg_values");
    StationSettings loaded;
    loaded.SaveEvery = 2500;
    loaded.MuxerSpeed = 400;
    Loaded(path, 1, loaded);
    EXPECT_EQ(loaded.SaveEvery, 2500);
    EXPECT_EQ(loaded.MuxerSpeed, 400);
}

TEST_F(SettingsPersistenceTest, AnOverlayTextTooLongForTheStoreKeepsTheOneSavedBefore)
{
    StationSettings settings;
    CRegistryStore store(path);
    settings.Cameras[1].OverlayText = "saved before";
    ASSERT_TRUE(SaveSettings(store, settings, {}));
    settings.Cameras[1].OverlayText = std::string(255, 'x');
    settings.Cameras[1].JpegQuality = 12;
    // The save still reports success, so a true result does not mean that every text was stored.
    ASSERT_TRUE(SaveSettings(store, settings, {}));

    StationSettings loaded;
    Loaded(path, 1, loaded);
    EXPECT_EQ(loaded.Cameras[1].OverlayText, "saved before");
    EXPECT_EQ(loaded.Cameras[1].JpegQuality, 12); // the rest of the save landed
}

TEST_F(SettingsPersistenceTest, VideoOnIsWrittenOnlyWhenTheDeviceSetupExists)
{
    StationSettings settings;
    CRegistryStore store(path);
    StationPersistentState state;
    state.VideoOn = 1;
    // With this false the value 1 is not written at all, so the load below falls back to 0 and
    // does not find an outdated entry.
    state.DeviceSetupExists = false;
    ASSERT_TRUE(SaveSettings(store, settings, state));
    EXPECT_FALSE(RawRegistry(path).GetValue(ProgramKeyPath(1), "VideoOn"));
    StationPersistentState loaded;
    StationSettings into;
    Loaded(path, 1, into, &loaded);
    EXPECT_EQ(loaded.VideoOn, 0);

    state.DeviceSetupExists = true;
    ASSERT_TRUE(SaveSettings(store, settings, state));
    Loaded(path, 1, into, &loaded);
    EXPECT_EQ(loaded.VideoOn, 1);
}

TEST_F(SettingsPersistenceTest, AKeyThatCannotBeCreatedIsNeverStandedInForByAnother)
{
    ASSERT_TRUE(CRegistryStore(path).IsOpen());
    // Refuses the key of slot 1 alone. ABORT undoes just the refused statement, so the surrounding
    // save can go on with the other slots.
    RawRegistry(path).Exec("CREATE TRIGGER refuse_b BEFORE INSERT ON reg_keys WHEN NEW.path LIKE '%MuxedCamB' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    StationSettings first;
    first.Cameras[0].JpegQuality = 33;
    first.Cameras[2].JpegQuality = 35;
    CRegistryStore store(path);
    ASSERT_TRUE(SaveSettings(store, first, {}));

    StationSettings loaded;
    // Set to something that is neither stored nor the default, to show that a slot without a key
    // gets its default folder and does not keep the current one.
    loaded.Cameras[1].ArchivePath = "/elsewhere/";
    Loaded(path, 1, loaded);
    EXPECT_EQ(loaded.Cameras[0].JpegQuality, 33);
    EXPECT_EQ(loaded.Cameras[1].JpegQuality, 75);
    EXPECT_EQ(loaded.Cameras[1].ArchivePath, DefaultArchivePath(1, 1));
    EXPECT_EQ(loaded.Cameras[2].JpegQuality, 35);

    // If a failed open left the store at the key used before, this 44 would land in another slot.
    // Slot 0 must keep its 33, and slot 1 must still load as 75 because its value was written
    // nowhere.
    loaded.Cameras[1].JpegQuality = 44;
    ASSERT_TRUE(SaveSettings(store, loaded, {}));
    StationSettings again;
    Loaded(path, 1, again);
    EXPECT_EQ(again.Cameras[0].JpegQuality, 33);
    EXPECT_EQ(again.Cameras[1].JpegQuality, 75);
}

TEST_F(SettingsPersistenceTest, AStoreThatIsNotADatabaseRunsOnDefaultsAndSavesNothing)
{
    // Begins much like the header of an SQLite file, but is plain text.
    const std::string content = "SQLite format 2? no: somebody's notes\n";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the load opens the file.
    std::ofstream(path, std::ios::binary) << content;
    StationSettings loaded;
    Loaded(path, 2, loaded);
    EXPECT_EQ(loaded.Cameras[3].ArchivePath, DefaultArchivePath(2, 3));
    EXPECT_EQ(loaded.Cameras[3].JpegQuality, 75);

    CRegistryStore store(path);
    EXPECT_FALSE(SaveSettings(store, loaded, {}));
    std::ifstream in(path, std::ios::binary);
    // The content must be the same byte for byte: neither the load nor the refused save may
    // replace a file that is not a store.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
}

TEST_F(SettingsPersistenceTest, NothingIsSavedWithoutTheSettingsLock)
{
    StationSettings settings;
    // Keeps the wait short, as the save below has to run out of time before it gives up.
    settings.LockWait = std::chrono::milliseconds(20);
    // Held until the end of the test. That this same thread holds it does not help the save, which
    // wants to take the lock itself.
    const auto held = settings.Lock();
    ASSERT_TRUE(held);
    CRegistryStore store(path);
    EXPECT_FALSE(SaveSettings(store, settings, {}));
    // Device is written by an ordinary save, so its absence shows that the refused one did not get
    // as far as the store.
    EXPECT_FALSE(RawRegistry(path).GetValue(ProgramKeyPath(1), "Device"));
}

TEST_F(SettingsPersistenceTest, CopiesSavingAtOnceEachLandWholeAndLoadsSeeOneSave)
{
    // Prepares the file before the processes start and closes it again, since an open SQLite
    // connection must not be carried across a fork.
    ASSERT_TRUE(CRegistryStore(path).IsOpen());
    constexpr int kSavesPerCopy = 15;
    // Each child process saves the same camera's settings over and over with its own
    // marker; its exit status counts the saves that did not land.
    auto startCopy = [&](int marker) {
        const pid_t pid = fork();
        if (pid == 0) {
            StationSettings settings;
            StationPersistentState state;
            Fill(settings, marker, state);
            CRegistryStore store(path);
            int failed = 0;
            for (int i = 0; i < kSavesPerCopy; ++i)
                failed += SaveSettings(store, settings, state) ? 0 : 1;
            // Ends the child at once, without running the test framework's code a second time. At
            // most 15 failures can be counted, which fits into the eight bits of an exit status.
            _exit(failed);
        }
        return pid;
    };
    const pid_t copies[2] = {startCopy(5), startCopy(6)};
    // A failed fork gives -1, which waitpid would take to mean any child, so the loop must not
    // start with it.
    ASSERT_GT(copies[0], 0);
    ASSERT_GT(copies[1], 0);

    // Meanwhile every load sees the defaults or one copy's save, never a mix.
    int running = 2;
    int status = 0;
    int savesSeen = 0;
    while (running > 0) {
        for (pid_t pid : copies) {
            // WNOHANG returns at once while the child is still running, so loads keep overlapping
            // with saves. A child already collected no longer returns its pid and is not counted
            // twice.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                --running;
                ASSERT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that did not land";
            }
        }
        StationSettings loaded;
        StationPersistentState state;
        Loaded(path, 1, loaded, &state);
        if (state.CamView == 1)
            continue; // before the first save landed
        StationSettings expected;
        StationPersistentState expectedState;
        // The loaded view tells whose save this is, and the whole expected content follows from
        // it: view 5 calls for MuxerSpeed 105 and "text 5A" in slot 0. A value from the other
        // process would break the comparison.
        Fill(expected, state.CamView, expectedState);
        ASSERT_TRUE(state.CamView == 5 || state.CamView == 6) << state.CamView;
        ++savesSeen;
        ExpectSameSettings(loaded, expected);
        // ExpectSameSettings leaves these sizes out, so they are checked here: 5003 for slot 3
        // after a save with marker 5.
        for (int slot = 0; slot < kSlotCount; ++slot)
            EXPECT_EQ(loaded.Cameras[slot].LastArchiveSize, 1000 * state.CamView + slot);
    }

    EXPECT_GT(savesSeen, 0); // the last load ran after both copies had ended
}

TEST(SettingsPersistence, AStoreAnotherWriterHoldsNeverKeepsTheSettingsLocked)
{
    ScopedEnv shortWait{"OSTREVO_STORE_BUSY_MS", "300"};
    TempDir dir;
    const std::string path = dir.File("registry.sqlite");
    StationSettings settings;
    {
        // A first save completes the file before the other writer comes in, so the second one has
        // only that writer in its way.
        CRegistryStore store(path);
        ASSERT_TRUE(SaveSettings(store, settings, {}));
    }
    CRegistryStore store(path);
    RawRegistry writer(path);
    // Takes SQLite's write lock at once, without waiting for a first change, and keeps it until
    // the COMMIT below.
    writer.Exec("BEGIN IMMEDIATE");
    // The save waits for the other writer (here on a thread of its own, on the window
    // thread in the station); meanwhile a worker takes the settings at once, as at a reload.
    std::atomic<int> finished{0};
    std::thread saving([&] {
        // Has to fail, because the other writer does not let go until this thread has ended. The
        // counter goes up only afterwards, so the loop below covers the whole wait.
        EXPECT_FALSE(SaveSettings(store, settings, {}));
        ++finished;
    });
    settings.LockWait = std::chrono::milliseconds(100);
    bool workerTookThem = true;
    while (finished.load() == 0) {
        // The lock taken here is given back at the end of the statement, so the test itself does
        // not hold up the save. After one failure no further attempt is made and the result stays
        // false.
        workerTookThem = workerTookThem && static_cast<bool>(settings.Lock());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Joined before the COMMIT, so the save cannot succeed late by finding the store free again.
    saving.join();
    writer.Exec("COMMIT");
    EXPECT_TRUE(workerTookThem);
}
