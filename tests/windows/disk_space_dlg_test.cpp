// The Disk Space dialog over a real station: the stored floor and the disks of every
// station copy's archives shown, the checks of OK with their messages, the floor stored
// for every copy, and the station's keeper holding a floor set here.

#include "ostrevo/windows/disk_space_dlg.h"

#include "common/size_text.h"
#include "support/archive_files.h"
#include "support/in_process_station.h"
#include "support/recording_display.h"
#include "support/small_disk.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <tuple>

namespace {

// Runs the dialog against a station started inside the test process, with archives on a disk of 4
// MB. StartStation comes first in each test: it seeds both copies' settings and archive files,
// then starts the station that loads them. The tests write a floor straight into the store, fill a
// dialog from it, work its controls, and then look at the store, the recorded messages or the disk
// itself. Where the expected numbers depend on the disk's own size, the test is skipped if no such
// disk can be made.
constexpr int64_t kDiskBytes = 4 * 1024 * 1024;

class DiskSpaceDlgTest : public InProcessStationTest<RecordingDisplay> {
protected:
    // Copy 1 archives on the small disk, copy 2 on the small disk and in the test's folder.
    void StartStation()
    {
        SeedStore([&](StationSettings& settings, StationPersistentState&) {
            settings.Cameras[0].ArchivePath = disk.Folder() + "/Camera1A/";
        });
        ASSERT_TRUE(SeedStationStore(StorePath(), 2, [&](StationSettings& settings, StationPersistentState&) {
            settings.Cameras[0].ArchivePath = disk.Folder() + "/Camera2A/";
            settings.Cameras[1].ArchivePath = dir.File("cameras/Camera2B/");
        }));
        // Two images of 100 KB for copy 1 and one for copy 2. Copy 2 starts at 10 instead of 0,
        // which makes its image the newest of the three.
        MakeArchiveFiles(disk.Folder() + "/Camera1A/", 1, 0, 0, 2, 100 * 1024);
        MakeArchiveFiles(disk.Folder() + "/Camera2A/", 2, 0, 10, 1, 100 * 1024);
        std::filesystem::create_directories(dir.File("cameras/Camera2B/"));
        MakeStation().Start("ostrevo");
        // Start does not wait for the settings, so the tests must not open a dialog before they
        // are loaded.
        ASSERT_TRUE(WaitUntil([&] { return station->SettingsLoaded(); }));
    }
    std::unique_ptr<CDiskSpaceDlg> MakeDialog()
    {
        return std::make_unique<CDiskSpaceDlg>(*station, messages, owner, [this] { ++manualOpened; });
    }
    void SetFloor(const FreeSpaceFloor& floor)
    {
        CRegistryStore store(StorePath());
        ASSERT_TRUE(WriteFreeSpaceFloor(store, floor));
    }
    FreeSpaceFloor StoredFloor() const
    {
        CRegistryStore store(StorePath(), CRegistryStore::Access::ReadOnly);
        // No test stores {7, 7}, so a floor that could not be read never passes for an expected
        // one.
        return ReadFreeSpaceFloor(store).value_or(FreeSpaceFloor{7, 7});
    }
    static QLineEdit& Field(CDiskSpaceDlg& d)
    {
        return *qobject_cast<QLineEdit*>(d.Control(CDiskSpaceDlg::kFloorField));
    }
    static QComboBox& Unit(CDiskSpaceDlg& d)
    {
        return *qobject_cast<QComboBox*>(d.Control(CDiskSpaceDlg::kUnitChoice));
    }
    static QTreeWidget& Disks(CDiskSpaceDlg& d)
    {
        return *qobject_cast<QTreeWidget*>(d.Control(CDiskSpaceDlg::kDiskList));
    }
    static void Type(CDiskSpaceDlg& d, const char* value, const char* unit)
    {
        Field(d).setText(QString::fromLatin1(value));
        // The unit must match an entry of the box: when the box is not editable, setCurrentText
        // leaves the choice as it was for an unknown text.
        Unit(d).setCurrentText(QString::fromLatin1(unit));
        // click() runs the connected slots before it returns, so the dialog's result and messages
        // can be checked right after Type.
        qobject_cast<QPushButton*>(d.Control(CDiskSpaceDlg::kOkButton))->click();
    }

    // Built from the inherited dir, which exists before this member and outlives it.
    SmallDisk disk{dir.File("disk"), kDiskBytes};
    QWidget owner;
    int manualOpened = 0;
};

TEST_F(DiskSpaceDlgTest, ShowsTheStoredFloorAndEveryDiskWithArchivesOfEveryCopy)
{
    if (!disk.Real())
        GTEST_SKIP() << "a small disk of its own needs the superuser (a tmpfs)";
    StartStation();
    // The floor is a percentage followed by megabytes, and megabytes other than 0 decide what is
    // shown: 2560 MB / 1024 gives 2.5 GB although 5 % is stored too. 5 MB is 0.00488 GB, shown
    // rounded as 0.005. The default floor shows as 5 %.
    const std::vector<std::tuple<FreeSpaceFloor, const char*, const char*>> shown{
        {FreeSpaceFloor{}, "5", "%"}, {FreeSpaceFloor{0, 5}, "0.005", "GB"}, {FreeSpaceFloor{5, 2560}, "2.5", "GB"}};
    for (const auto& [floor, text, unit] : shown) {
        SetFloor(floor);
        auto dialog = MakeDialog();
        ASSERT_TRUE(dialog->FillControls());
        EXPECT_EQ(Field(*dialog).text().toStdString(), text);
        EXPECT_EQ(Unit(*dialog).currentText().toStdString(), unit);
    }

    auto dialog = MakeDialog();
    ASSERT_TRUE(dialog->FillControls());
    QTreeWidget& disks = Disks(*dialog);
    // Three archive folders give two rows, because the folders of Camera1A and Camera2A share the
    // small disk. Their row names the first folder and counts the other.
    ASSERT_EQ(disks.topLevelItemCount(), 2);
    const QTreeWidgetItem& small = *disks.topLevelItem(0);
    EXPECT_EQ(small.text(0).toStdString(), disk.Folder() + "/Camera1A/ and 1 more");
    EXPECT_EQ(small.text(1).toStdString(), "4.00 MB");
    EXPECT_EQ(small.text(2).toStdString(), FormatSizeText(double(disk.AvailableBytes())));
    EXPECT_EQ(small.text(3).toStdString(), "300.00 KB") << "three images of two copies";
    EXPECT_EQ(disks.topLevelItem(1)->text(0).toStdString(), dir.File("cameras/Camera2B/"));
}

struct TypedCase {
    const char* value;
    const char* unit;
    const char* message; // "" when the floor is stored
    FreeSpaceFloor stored;
};

class DiskSpaceDlgChecks : public DiskSpaceDlgTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(DiskSpaceDlgChecks, OkStoresAFloorThatCanBeKeptAndTellsWhyAnotherCannot)
{
    if (!disk.Real())
        GTEST_SKIP() << "a small disk of its own needs the superuser (a tmpfs)";
    StartStation();
    const TypedCase& c = GetParam();
    // Differs from the default and from every floor the cases expect to be stored, so both a
    // missing store and an unwanted one show up.
    SetFloor(FreeSpaceFloor{7, 0});
    auto dialog = MakeDialog();
    ASSERT_TRUE(dialog->FillControls());
    Type(*dialog, c.value, c.unit);
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(messages.Shown().empty());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(StoredFloor(), c.stored);
    } else {
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Shown()[0].text, c.message);
        EXPECT_EQ(messages.Shown()[0].caption, "Invalid Value");
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(StoredFloor(), (FreeSpaceFloor{7, 0})) << "nothing changes";
    }
}

// GB are stored as whole megabytes: 0.002 * 1024 = 2.048 becomes 2, and the percentage goes back
// to 5 instead of keeping the 7 set before. 0.004 GB becomes 4 MB, which equals the disk's size
// and is therefore refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskSpaceDlgChecks,
    ::testing::Values(TypedCase{"0", "%", "", {0, 0}}, TypedCase{"50", "%", "", {50, 0}},
                      TypedCase{"0.002", "GB", "", {5, 2}}, TypedCase{"0", "GB", "", {0, 0}},
                      TypedCase{"51", "%", "The free-space floor must be between 0 and 50 %.", {}},
                      TypedCase{"-1", "%", "The free-space floor must be between 0 and 50 %.", {}},
                      TypedCase{"2.5", "%", "Enter the free-space floor as a whole number of %.", {}},
                      TypedCase{"many", "GB", "Enter the free-space floor as a number of GB.", {}},
                      TypedCase{"-0.5", "GB", "The free-space floor cannot be less than 0 GB.", {}},
                      TypedCase{"0.004", "GB",
                                "The free-space floor must be smaller than the disk: the smallest disk with "
                                "archives holds 4.00 MB.",
                                {}}));

TEST_F(DiskSpaceDlgTest, AFloorSetHereIsHeldByTheStationAtOnce)
{
    if (!disk.Real())
        GTEST_SKIP() << "a small disk of its own needs the superuser (a tmpfs)";
    StartStation();
    // Another program leaves 150 KB less than 3 MB free: the two oldest images, copy 1's,
    // make room, and copy 2's newer one stays.
    constexpr int64_t kFloorBytes = 3 * 1024 * 1024;
    // Leaves 3072 - 150 = 2922 KB free, still far above the default floor of 5 %, so nothing has
    // to go before OK. Deleting one image leaves the disk 50 KB short, and the second brings it 50
    // KB over. The temporary stream closes at the end of the statement, so the space is taken
    // before the dialog opens.
    std::ofstream(disk.Folder() + "/other-program.bin", std::ios::binary)
        << std::string(size_t(disk.AvailableBytes() - kFloorBytes + 150 * 1024), 'x');
    auto dialog = MakeDialog();
    ASSERT_TRUE(dialog->FillControls());
    // 0.003 * 1024 = 3.072, stored as 3 MB, which is kFloorBytes.
    Type(*dialog, "0.003", "GB");
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    // The station deletes on its own time, so the test waits for the space before it looks at
    // which images are left.
    EXPECT_TRUE(WaitUntil([&] { return disk.AvailableBytes() >= kFloorBytes; }));
    EXPECT_TRUE(ArchiveNamesIn(disk.Folder() + "/Camera1A/", 1, 0).empty());
    EXPECT_EQ(ArchiveNamesIn(disk.Folder() + "/Camera2A/", 2, 0).size(), 1u);
}

TEST_F(DiskSpaceDlgTest, F1OpensTheManualAndCancelStoresNothing)
{
    // Needs no check for a real small disk, since nothing here depends on a disk's size.
    StartStation();
    auto dialog = MakeDialog();
    ASSERT_TRUE(dialog->FillControls());
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &f1);
    EXPECT_EQ(manualOpened, 1);
    // A value other than the default 5, so that a Cancel that stored the field would be noticed
    // below.
    Field(*dialog).setText(QStringLiteral("20"));
    qobject_cast<QPushButton*>(dialog->Control(CDiskSpaceDlg::kCancelButton))->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(StoredFloor(), FreeSpaceFloor{});
}

} // namespace
