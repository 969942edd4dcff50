// The camera options dialog on a started station: its controls and lists, what it shows
// of the stored settings, the checks of OK and Apply in their order with their messages,
// what it stores and saves, the folders it makes, and the two choosers that apply at
// once.

#include "options_dlg_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

// The tests compare message texts whole, so a changed word or full stop in the dialog fails here.
// This one belongs to the single mode; with three multiplexed slots the limits and the text
// differ, see kMuxThreeMessage.
constexpr const char* kPeriodMessage = "Save Every X Seconds cannot be less than .1 or greater than 60";
constexpr const char* kQualityMessage = "Jpeg Quality cannot be less than 0 or greater than 100";
constexpr const char* kTriggerMessage = "Motion Detection Trigger Level cannot be less than 0 or greater than 255";
constexpr const char* kSaveCountMessage =
    "After Motion is Detected Save X, cannot be less than 1 or greater than 1000";
constexpr const char* kStaticSyntaxMessage =
    "Syntax error, static file must contain the full path and file name ending with .jpg";
constexpr const char* kStaticFolderMessage =
    "Could not create static file path, if syntax is correct, make sure you have access to write to the drive.";
constexpr const char* kArchiveFolderMessage =
    "Could not create archive path, if syntax is correct, make sure you have access to write to the drive.";

using Messages = std::vector<std::string>;

// The OK test ticks all of these and then expects seven flags of the slot to be 1, so a box added
// here needs its flag added there.
constexpr int kCheckBoxes[] = {COptionsDlg::kEnableOverlay, COptionsDlg::kStaticMotion, COptionsDlg::kArchiveMotion,
                               COptionsDlg::kStaticSave, COptionsDlg::kArchiving, COptionsDlg::kFlipHorizontally,
                               COptionsDlg::kFlipVertically};

TEST_F(OptionsDlgTest, HoldsEveryControlWithItsLabelAndTheTitleOfItsSlot)
{
    // Slots count from 0 and the title's letters from A, so slot 2 is Camera C.
    COptionsDlg& dlg = OpenOptions(2);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Options for Camera C"));

    // The ampersand marks the shortcut letter and is part of what text() returns, so it has to
    // stand in the expected text too.
    const std::pair<int, const char*> checks[] = {
        {COptionsDlg::kStaticSave, "Enable &Static Saving"},
        {COptionsDlg::kArchiving, "&Enble Archving"},
        {COptionsDlg::kStaticMotion, "On&ly save static file if motion is detected"},
        {COptionsDlg::kArchiveMotion, "O&nly save to archive if motion is detected"},
        {COptionsDlg::kEnableOverlay, "Enable Overlay"},
        {COptionsDlg::kFlipHorizontally, "Flip Horizontally"},
        {COptionsDlg::kFlipVertically, "Flip Vertically"},
    };
    for (const auto& [id, text] : checks)
        EXPECT_EQ(Check(id).text(), QString::fromUtf8(text)) << id;
    const std::pair<int, const char*> buttons[] = {
        {COptionsDlg::kBackgroundColor, "&Background Color"},
        {COptionsDlg::kTextFont, "&Text Font"},
        {COptionsDlg::kOk, "&OK"},
        {COptionsDlg::kApply, "&Apply"},
        {COptionsDlg::kCancel, "&Cancel"}};
    for (const auto& [id, text] : buttons)
        EXPECT_EQ(Get<QPushButton>(id).text(), QString::fromUtf8(text)) << id;
    EXPECT_TRUE(Get<QPushButton>(COptionsDlg::kOk).isDefault());
    // Fetching is the whole check here: Get() fails the test and throws when the id names no
    // control or one that is not a QLineEdit.
    for (const int id : {COptionsDlg::kSaveEvery, COptionsDlg::kJpegQuality, COptionsDlg::kStaticFile,
                         COptionsDlg::kArchivePath, COptionsDlg::kDays, COptionsDlg::kHours, COptionsDlg::kMinutes,
                         COptionsDlg::kOverlayText, COptionsDlg::kTriggerLevel, COptionsDlg::kSaveCount})
        Edit(id);

    // The order counts as well as the texts. Other tests choose by index, and the overlay effect
    // is stored as an index, so moving an item would change the meaning of stored settings.
    const std::pair<int, QStringList> lists[] = {
        {COptionsDlg::kVerticalAlign, {"CENTER", "TOP", "BOTTOM"}},
        {COptionsDlg::kHorizontalAlign, {"CENTER", "LEFT", "RIGHT"}},
        {COptionsDlg::kRotation, {"0", "90", "180", "270"}},
        {COptionsDlg::kOverlayEffect, {"Solid", "Transparent", "Shadow", "Outline"}},
    };
    for (const auto& [id, items] : lists) {
        QStringList shown;
        for (int i = 0; i < List(id).count(); ++i)
            shown << List(id).itemText(i);
        EXPECT_EQ(shown, items) << id;
    }

    // Labels are searched by text anywhere below the dialog. Only the presence of each text is
    // checked, so further labels would pass.
    QStringList labels;
    for (const QLabel* label : dlg.findChildren<QLabel*>())
        labels << label->text();
    for (const char* label : {"Save Every:", "Second(s)", "Jpeg Quality:", "Static File:", "Archive Path:", "Duration:",
                              "Days", "Hours", "Minutes", "Background:", "Vertical Align:", "Horizontal Align:",
                              "Overlay Text:", "Rotate Image:", "Degrees", "Motion Trigger Level for Saving:",
                              "(0=Low,255=Hi)", "After Motion is Detected Save:", "Images"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label;
    QStringList groups;
    for (const QGroupBox* group : dlg.findChildren<QGroupBox*>())
        groups << group->title();
    // Sorting makes the comparison independent of the order in which the boxes were created. The
    // lists must be equal, so a fifth group box would fail.
    groups.sort();
    EXPECT_EQ(groups, (QStringList{"Archive Options", "Image Settings", "Motion Detection Settings", "Overlay Options"}));
}

TEST_F(OptionsDlgTest, EveryTextFitsItsControlAndEveryControlTheDialog)
{
    COptionsDlg& dlg = OpenOptions();
    const QRect client = dlg.rect();
    // Only direct children are taken, because geometry() is relative to the parent and can be
    // compared with the dialog's own rectangle only for them.
    for (QWidget* widget : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (widget->isWindow() || !widget->isVisible())
            continue;
        EXPECT_TRUE(client.contains(widget->geometry())) << widget->metaObject()->className();
        QString text;
        if (const auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (const auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        // A size hint wider than the control means that the text would be cut off. Edits, lists
        // and group boxes leave the text empty here and are checked for their place alone.
        if (!text.isEmpty()) {
            EXPECT_LE(widget->sizeHint().width(), widget->width()) << text.toStdString();
        }
    }
}

TEST_F(OptionsDlgTest, ShowsTheStoredSettingsOfItsSlot)
{
    // The store has to be written before OpenOptions, which starts the station, and the station
    // reads its settings at the start. The numbers and texts differ from field to field, so two
    // controls that were mixed up would show.
    SeedStore([&](StationSettings& s) {
        CameraSettings& c = s.Cameras[1];
        c.OverlayEffect = 2;
        c.EnableOverlay = 1;
        c.EnableArchiveMotion = 1;
        c.EnableArchving = 1;
        c.VertFlip = 1;
        c.OverlayText = "Gate %t";
        c.JpegQuality = 42;
        c.StaticPathFile = dir.File("b/cam.jpg");
        c.ArchivePath = dir.File("b/archive/");
        c.Days = 1;
        c.Hours = 2;
        c.Minutes = 3;
        c.TriggerLevel = 40;
        c.SaveCount = 9;
        c.HORZ = "LEFT";
        c.VERT = "BOTTOM";
        c.Rotation = "270";
        // The period belongs to the station and not to a slot. It is held in milliseconds and
        // shown in seconds with three decimals, so 2500 appears as 2.500.
        s.SaveEvery = 2500;
    });
    OpenOptions(1);
    EXPECT_EQ(List(COptionsDlg::kOverlayEffect).currentIndex(), 2);
    // The three boxes expected to be clear are the ones the seed does not set, so they also check
    // that a ticked neighbour does not leak into them.
    for (const auto& [id, checked] : std::initializer_list<std::pair<int, bool>>{
             {COptionsDlg::kEnableOverlay, true},
             {COptionsDlg::kStaticMotion, false},
             {COptionsDlg::kArchiveMotion, true},
             {COptionsDlg::kStaticSave, false},
             {COptionsDlg::kArchiving, true},
             {COptionsDlg::kFlipHorizontally, false},
             {COptionsDlg::kFlipVertically, true}})
        EXPECT_EQ(Check(id).isChecked(), checked) << id;
    const std::pair<int, std::string> edits[] = {
        {COptionsDlg::kOverlayText, "Gate %t"},
        {COptionsDlg::kSaveEvery, "2.500"},
        {COptionsDlg::kJpegQuality, "42"},
        {COptionsDlg::kStaticFile, dir.File("b/cam.jpg")},
        {COptionsDlg::kArchivePath, dir.File("b/archive/")},
        {COptionsDlg::kDays, "1"},
        {COptionsDlg::kHours, "2"},
        {COptionsDlg::kMinutes, "3"},
        {COptionsDlg::kTriggerLevel, "40"},
        {COptionsDlg::kSaveCount, "9"},
    };
    for (const auto& [id, text] : edits)
        EXPECT_EQ(Edit(id).text().toStdString(), text) << id;
    EXPECT_EQ(List(COptionsDlg::kHorizontalAlign).currentText(), QStringLiteral("LEFT"));
    EXPECT_EQ(List(COptionsDlg::kVerticalAlign).currentText(), QStringLiteral("BOTTOM"));
    EXPECT_EQ(List(COptionsDlg::kRotation).currentText(), QStringLiteral("270"));
}

// Every control is given a value other than the one it starts with or is likely to be confused
// with, then one press of OK must carry them all into slot 3.
TEST_F(OptionsDlgTest, OkStoresEveryControlSavesThemAndLaysTheWindowOutAgain)
{
    COptionsDlg& dlg = OpenOptions(3);
    List(COptionsDlg::kOverlayEffect).setCurrentIndex(3);
    for (const int id : kCheckBoxes)
        Check(id).setChecked(true);
    Type(COptionsDlg::kOverlayText, "Yard %d");
    Type(COptionsDlg::kSaveEvery, "2.5");
    Type(COptionsDlg::kJpegQuality, "90");
    Type(COptionsDlg::kStaticFile, dir.File("d/yard.jpg"));
    // Typed without a slash at its end; the stored path below is expected to have one.
    Type(COptionsDlg::kArchivePath, dir.File("d/archive"));
    Type(COptionsDlg::kDays, "4");
    Type(COptionsDlg::kHours, "5");
    Type(COptionsDlg::kMinutes, "6");
    Type(COptionsDlg::kTriggerLevel, "77");
    Type(COptionsDlg::kSaveCount, "12");
    List(COptionsDlg::kHorizontalAlign).setCurrentIndex(2);
    List(COptionsDlg::kVerticalAlign).setCurrentIndex(1);
    List(COptionsDlg::kRotation).setCurrentIndex(1);
    // Starting the station may already have recorded a layout. Clearing the record means that the
    // one found below came from OK.
    display.Clear();

    Press(COptionsDlg::kOk);

    EXPECT_EQ(NewMessages(), Messages{});
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    // Stored() opens the store again, so this shows what was saved and not merely what the running
    // station holds in memory.
    const StoredSettings stored = Stored();
    const CameraSettings& c = stored.Cameras[3];
    EXPECT_EQ(c.OverlayEffect, 3);
    for (const int32_t flag : {c.EnableOverlay, c.EnableStaticMotion, c.EnableArchiveMotion, c.EnableStaticSave,
                               c.EnableArchving, c.HorzFlip, c.VertFlip})
        EXPECT_EQ(flag, 1);
    EXPECT_EQ(c.OverlayText, "Yard %d");
    EXPECT_EQ(stored.SaveEvery, 2500);
    EXPECT_EQ(c.JpegQuality, 90);
    EXPECT_EQ(c.StaticPathFile, dir.File("d/yard.jpg"));
    EXPECT_EQ(c.ArchivePath, dir.File("d/archive/"));
    EXPECT_EQ(std::make_tuple(c.Days, c.Hours, c.Minutes, c.TriggerLevel, c.SaveCount), std::make_tuple(4, 5, 6, 77, 12));
    EXPECT_EQ(std::make_tuple(c.HORZ, c.VERT, c.Rotation), std::make_tuple("RIGHT", "TOP", "90"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("d/archive")));
    // The other slots are left as they were.
    EXPECT_EQ(stored.Cameras[2].JpegQuality, 75);

    DisplayCall layout{};
    // This must stop the test on failure, since the values compared next are only filled in when a
    // layout was found.
    ASSERT_TRUE(display.Last(DisplayCall::Kind::Layout, 0, layout));
    EXPECT_EQ(std::make_pair(layout.a, layout.b), std::make_pair(int64_t{0}, int64_t{0}));
}

// A multiplex setting: EnableMux, the slots taking part, MuxerSpeed.
struct Multiplex {
    // The defaults describe the single mode, which is what an empty pair of braces gives in the
    // table below.
    int enableMux = 0;
    int inputs = 0;
    int muxerSpeedMs = 250;
};

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores. A refused row repeats the starting values, 1000 and 250, as its
// stored ones, because nothing may change.
struct PeriodCase {
    const char* name;
    Multiplex multiplex;
    // With multiplexing this is the whole cycle: three slots of 250 ms are shown as 0.750.
    const char* shownFirst;
    const char* typed;
    const char* refusal; // null: accepted
    int32_t saveEveryMs; // stored afterwards
    int32_t muxerSpeedMs;
    // After an accepted value the field is written anew from what was stored; after a refused one
    // it keeps the typed text, so that it can be corrected.
    const char* shownAfter;
};

// The limits apply to the whole cycle. The lower one is 100 ms for each of three slots, so this
// text fits only rows with three inputs.
constexpr const char* kMuxThreeMessage = "Save Every X Seconds cannot be less than 0.300 or greater than 15";

// The number is read from the start of the text, past blanks, up to the first character that does
// not fit: "  25e-1s" gives 2.5 and 2500 ms, "2,5" gives 2, and "soon" gives 0, which is too
// small. In multiplex mode the cycle is divided among the slots and the remainder dropped: 1000 /
// 3 is stored as 333 and shown as 3 x 333 = 0.999, while SaveEvery stays at 1000. Both the switch
// and at least one input are needed for that mode.
const PeriodCase kPeriodCases[] = {
    {"TenthOfASecond", {}, "1.000", "0.1", nullptr, 100, 250, "0.100"},
    {"BelowATenth", {}, "1.000", "0.0999", kPeriodMessage, 1000, 250, "0.0999"},
    {"Sixty", {}, "1.000", "60", nullptr, 60000, 250, "60.000"},
    {"AboveSixty", {}, "1.000", "60.001", kPeriodMessage, 1000, 250, "60.001"},
    {"NoNumberIsZero", {}, "1.000", "soon", kPeriodMessage, 1000, 250, "soon"},
    {"ExponentAndBlanks", {}, "1.000", "  25e-1s", nullptr, 2500, 250, "2.500"},
    {"CommaIsNoDecimalPoint", {}, "1.000", "2,5", nullptr, 2000, 250, "2.000"},
    {"MuxThreeIsWholeCycle", {1, 3, 250}, "0.750", "1", nullptr, 1000, 333, "0.999"},
    {"MuxThreeBelowItsLeast", {1, 3, 250}, "0.750", "0.2", kMuxThreeMessage, 1000, 250, "0.2"},
    {"MuxThreeAtItsLeast", {1, 3, 250}, "0.750", "0.3", nullptr, 1000, 100, "0.300"},
    {"MuxThreeAboveFifteen", {1, 3, 250}, "0.750", "15.001", kMuxThreeMessage, 1000, 250, "15.001"},
    {"MuxInputsWithoutMuxAreSingle", {0, 3, 250}, "1.000", "0.2", nullptr, 200, 250, "0.200"},
    {"MuxWithoutInputsIsSingle", {1, 0, 250}, "1.000", "2", nullptr, 2000, 250, "2.000"},
};

// GoogleTest finds this overload through the type of its argument and prints the row's name
// instead of the bytes of the struct.
void PrintTo(const PeriodCase& c, std::ostream* out)
{
    *out << c.name;
}

class SavePeriodTest : public OptionsDlgTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(SavePeriodTest, ApplyReadsSecondsAndStoresThePeriodOfItsMode)
{
    const PeriodCase& c = GetParam();
    SeedStore([&](StationSettings& s) {
        // All three values go into the store before the station starts, so the dialog finds its
        // mode already settled when it first shows the period.
        s.EnableMux = c.multiplex.enableMux;
        s.MuxerSpeed = c.multiplex.muxerSpeedMs;
        // The slots taking part are the first ones, so 3 inputs means slots 0 to 2. They are set
        // even when multiplexing is off, which is what MuxInputsWithoutMuxAreSingle needs.
        for (int slot = 0; slot < c.multiplex.inputs; ++slot)
            s.Cameras[slot].MuxerInputs = 1;
    });
    COptionsDlg& dlg = OpenOptions();
    EXPECT_EQ(Edit(COptionsDlg::kSaveEvery).text().toStdString(), c.shownFirst);

    Type(COptionsDlg::kSaveEvery, c.typed);
    Press(COptionsDlg::kApply);

    // A null refusal stands for an empty list, so an accepted row also fails if any message
    // appears.
    EXPECT_EQ(NewMessages(), c.refusal ? Messages{c.refusal} : Messages{});
    // Apply leaves the dialog open whether it accepts or refuses, unlike OK.
    EXPECT_TRUE(dlg.isVisible());
    const StoredSettings stored = Stored();
    // Both values are checked in each row, because a mode must change its own period and leave
    // that of the other mode alone.
    EXPECT_EQ(stored.SaveEvery, c.saveEveryMs);
    EXPECT_EQ(stored.MuxerSpeed, c.muxerSpeedMs);
    EXPECT_EQ(Edit(COptionsDlg::kSaveEvery).text().toStdString(), c.shownAfter);
}

// The last argument names each test after its row instead of its index, so a failure points
// straight to the row.
INSTANTIATE_TEST_SUITE_P(Periods, SavePeriodTest, ::testing::ValuesIn(kPeriodCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    int id;
    const char* typed;
    const char* refusal;
    // Refused rows hold 0 here, but it is not used: they are compared with the value read before
    // typing.
    int32_t stored; // accepted: the value stored
};

// Whole numbers are read like the period: " 80%" gives 80 and "abc" gives 0. For the quality 0 is
// in range, so "abc" is accepted and stored. The rows stand on both sides of the limits, such as
// 255 and 256. The days have no range, and -7 is stored as typed.
const NumberCase kNumberCases[] = {
    {"QualityAbcIsZero", COptionsDlg::kJpegQuality, "abc", nullptr, 0},
    {"QualityHundred", COptionsDlg::kJpegQuality, "100", nullptr, 100},
    {"QualityDigitsThenText", COptionsDlg::kJpegQuality, " 80%", nullptr, 80},
    {"QualityAboveHundred", COptionsDlg::kJpegQuality, "101", kQualityMessage, 0},
    {"QualityNegative", COptionsDlg::kJpegQuality, "-1", kQualityMessage, 0},
    {"TriggerHighest", COptionsDlg::kTriggerLevel, "255", nullptr, 255},
    {"TriggerAboveHighest", COptionsDlg::kTriggerLevel, "256", kTriggerMessage, 0},
    {"SaveCountNone", COptionsDlg::kSaveCount, "0", kSaveCountMessage, 0},
    {"SaveCountOne", COptionsDlg::kSaveCount, "1", nullptr, 1},
    {"SaveCountThousand", COptionsDlg::kSaveCount, "1000", nullptr, 1000},
    {"SaveCountAboveThousand", COptionsDlg::kSaveCount, "1001", kSaveCountMessage, 0},
    {"RetentionIsNotChecked", COptionsDlg::kDays, "-7", nullptr, -7},
};

void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << c.name;
}

// Finds the setting that belongs to a control of the number table. Ids without a case of their own
// fall to the days, so a row for another control needs a case here, or it would be compared with
// the wrong setting.
int32_t StoredNumber(const CameraSettings& c, int id)
{
    switch (id) {
    case COptionsDlg::kJpegQuality: return c.JpegQuality;
    case COptionsDlg::kTriggerLevel: return c.TriggerLevel;
    case COptionsDlg::kSaveCount: return c.SaveCount;
    default: return c.Days;
    }
}

class NumberFieldTest : public OptionsDlgTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberFieldTest, OkStoresANumberInRangeAndRefusesOthers)
{
    const NumberCase& c = GetParam();
    COptionsDlg& dlg = OpenOptions();
    // Read before typing, so that a refused row can be held against the value that was really
    // there instead of a default written into the table.
    const int32_t before = StoredNumber(Stored().Cameras[0], c.id);
    Type(c.id, c.typed);
    Press(COptionsDlg::kOk);

    EXPECT_EQ(NewMessages(), c.refusal ? Messages{c.refusal} : Messages{});
    // OK closes the dialog only when every check passes; after a refusal it stays open with the
    // typed text.
    EXPECT_EQ(dlg.isVisible(), c.refusal != nullptr);
    EXPECT_EQ(StoredNumber(Stored().Cameras[0], c.id), c.refusal ? before : c.stored);
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberFieldTest, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In refused rows the last three fields are null and must not be read; the test returns before it
// would reach them.
struct PathCase {
    const char* name;
    const char* staticFile;  // below the test's folder; "=" before it: as written
    const char* archivePath; // likewise
    const char* refusal;
    const char* storedStatic; // accepted: below the test's folder, or "=" as written
    const char* storedArchive;
    const char* madeFolder; // accepted: a folder that exists afterwards
};

// The static path needs a folder, a file name and a dot after the last slash, so the dot in
// "images.old/cam" does not count. "plain.txt/cam.jpg" passes that check but fails later, because
// no folder can be made where a file stands. An archive path ends in exactly one slash once
// stored: "arch" gains one and "deep/arch///" loses two. A path of a single character is kept as
// typed.
const PathCase kPathCases[] = {
    {"MissingStaticFolderIsMade", "images/cam.jpg", "arch/", nullptr, "images/cam.jpg", "arch/", "images"},
    {"StaticEndsInSlash", "images/", "arch/", kStaticSyntaxMessage, nullptr, nullptr, nullptr},
    {"StaticBareFileName", "=cam.jpg", "arch/", kStaticSyntaxMessage, nullptr, nullptr, nullptr},
    {"StaticDotBeforeLastSlash", "images.old/cam", "arch/", kStaticSyntaxMessage, nullptr, nullptr, nullptr},
    {"StaticFolderIsAFile", "plain.txt/cam.jpg", "arch/", kStaticFolderMessage, nullptr, nullptr, nullptr},
    {"ArchiveTrailingSlashesBecomeOne", "cam.jpg", "deep/arch///", nullptr, "cam.jpg", "deep/arch/", "deep/arch"},
    {"ArchiveGetsItsSlash", "cam.jpg", "arch", nullptr, "cam.jpg", "arch/", "arch"},
    {"ArchiveOneCharacterAsTyped", "cam.jpg", "=.", nullptr, "cam.jpg", "=.", nullptr},
    {"ArchiveIsAFile", "cam.jpg", "plain.txt", kArchiveFolderMessage, nullptr, nullptr, nullptr},
};

void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << c.name;
}

class PathFieldTest : public OptionsDlgTest, public ::testing::WithParamInterface<PathCase> {
protected:
    // Turns a table entry into the path to type or expect: "=cam.jpg" becomes the bare cam.jpg,
    // and "arch/" is placed below the temporary folder. The first character is read at once, so
    // path must not be null.
    std::string Full(const char* path) const { return path[0] == '=' ? std::string(path + 1) : dir.File(path); }
};

TEST_P(PathFieldTest, OkMakesTheFoldersAndStoresThePaths)
{
    const PathCase& c = GetParam();
    // The unnamed stream is closed at the end of the statement, so the file is on disk before OK
    // tries to make folders.
    std::ofstream(dir.File("plain.txt")) << "a file where a folder is wanted";
    OpenOptions();
    const CameraSettings before = Stored().Cameras[0];
    Type(COptionsDlg::kStaticFile, Full(c.staticFile));
    Type(COptionsDlg::kArchivePath, Full(c.archivePath));
    Press(COptionsDlg::kOk);

    EXPECT_EQ(NewMessages(), c.refusal ? Messages{c.refusal} : Messages{});
    const CameraSettings after = Stored().Cameras[0];
    // Both paths are compared although only one was refused: a good static path must not be stored
    // when the archive path next to it fails.
    if (c.refusal) {
        EXPECT_EQ(after.StaticPathFile, before.StaticPathFile);
        EXPECT_EQ(after.ArchivePath, before.ArchivePath);
        EXPECT_TRUE(dialog->isVisible());
        return;
    }
    EXPECT_EQ(after.StaticPathFile, Full(c.storedStatic));
    EXPECT_EQ(after.ArchivePath, Full(c.storedArchive));
    // The field shows the path as it was stored, with its slash put right. It can still be read
    // after OK because the fixture keeps the closed dialog until it is destroyed.
    EXPECT_EQ(Edit(COptionsDlg::kArchivePath).text().toStdString(), Full(c.storedArchive));
    if (c.madeFolder) {
        EXPECT_TRUE(std::filesystem::is_directory(dir.File(c.madeFolder))) << c.madeFolder;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PathFieldTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Six fields are wrong at the same time. Each Apply must report one of them only, and putting that
// one right must bring up the next, which fixes the order of the checks.
TEST_F(OptionsDlgTest, ChecksRunInOrderAndStopAtTheFirstRefusal)
{
    COptionsDlg& dlg = OpenOptions();
    std::ofstream(dir.File("plain.txt")) << "a file";
    Type(COptionsDlg::kSaveEvery, "0");
    Type(COptionsDlg::kJpegQuality, "500");
    Type(COptionsDlg::kTriggerLevel, "-1");
    Type(COptionsDlg::kSaveCount, "0");
    Type(COptionsDlg::kStaticFile, "cam.jpg");
    Type(COptionsDlg::kArchivePath, dir.File("plain.txt"));
    // Entry i cures the refusal at the same place in the list below, so the two must be kept in
    // step. The static file appears twice: its first correction has valid syntax but leads through
    // a file, which brings up the folder message, and only the second passes both checks.
    const std::vector<std::pair<int, std::string>> fixes = {
        {COptionsDlg::kSaveEvery, "1"},
        {COptionsDlg::kJpegQuality, "50"},
        {COptionsDlg::kTriggerLevel, "20"},
        {COptionsDlg::kSaveCount, "3"},
        {COptionsDlg::kStaticFile, dir.File("plain.txt/cam.jpg")},
        {COptionsDlg::kStaticFile, dir.File("static/cam.jpg")},
        {COptionsDlg::kArchivePath, dir.File("archive")},
    };
    const Messages refusals = {kPeriodMessage,       kQualityMessage,       kTriggerMessage, kSaveCountMessage,
                               kStaticSyntaxMessage, kStaticFolderMessage, kArchiveFolderMessage};
    for (size_t i = 0; i < fixes.size(); ++i) {
        Press(COptionsDlg::kApply);
        EXPECT_EQ(NewMessages(), Messages{refusals[i]});
        // From the third round on the quality field holds a valid 50, yet the store must still say
        // 75: a value that passed its own check waits until all the others have passed too.
        EXPECT_EQ(Stored().Cameras[0].JpegQuality, 75) << "nothing is stored while a check refuses";
        Type(fixes[i].first, fixes[i].second);
    }
    // The loop ends after the last correction without pressing again, so this is the first attempt
    // with every field valid.
    Press(COptionsDlg::kOk);
    EXPECT_EQ(NewMessages(), Messages{});
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Stored().Cameras[0].JpegQuality, 50);
}

// One field and one check box are changed, to see that neither kind of control writes to the
// settings before OK or Apply.
TEST_F(OptionsDlgTest, CancelStoresNothing)
{
    COptionsDlg& dlg = OpenOptions();
    Type(COptionsDlg::kJpegQuality, "10");
    Check(COptionsDlg::kArchiving).setChecked(true);
    Press(COptionsDlg::kCancel);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(Stored().Cameras[0].JpegQuality, 75);
    EXPECT_EQ(Stored().Cameras[0].EnableArchving, 0);
}

TEST_F(OptionsDlgTest, F1OpensTheManual)
{
    COptionsDlg& dlg = OpenOptions();
    // The key goes to the dialog itself and not to a field in it. The hook only counts, so no real
    // manual is opened.
    QTest::keyClick(&dlg, Qt::Key_F1);
    EXPECT_EQ(manualOpened, 1);
    EXPECT_TRUE(dlg.isVisible());
}

// Choosing a font stores all the fields along with it, without the range checks of OK and without
// waiting for OK: a quality of 500, which OK refuses, ends up in the store.
TEST_F(OptionsDlgTest, FontChooserStoresItsChoiceAndEveryFieldUncheckedAtOnce)
{
    OpenOptions();
    // The changes make the font differ from the default in its name, its height and two of its
    // flags, so the comparison below cannot pass with a font that was never stored.
    LogFont chosen = DefaultOverlayFont();
    chosen.SetFaceName("DejaVu Serif");
    chosen.lfHeight = 20;
    chosen.lfUnderline = 1;
    chosen.lfStrikeOut = 1;
    fontChoice = TextFontChoice{chosen, 0x00336699};
    Type(COptionsDlg::kJpegQuality, "500");
    Type(COptionsDlg::kOverlayText, "Door");

    Press(COptionsDlg::kTextFont);

    ASSERT_TRUE(fontChooserStart);
    // The chooser is opened with the font and the text colour the slot has so far, here the
    // defaults, with 0 as the colour.
    EXPECT_EQ(fontChooserStart->font, DefaultOverlayFont());
    EXPECT_EQ(fontChooserStart->textColor, 0u);
    EXPECT_EQ(NewMessages(), Messages{});
    const CameraSettings stored = Stored().Cameras[0];
    EXPECT_EQ(stored.OverlayFont, chosen);
    EXPECT_EQ(stored.TextColor, 0x00336699u);
    EXPECT_EQ(stored.JpegQuality, 500);
    EXPECT_EQ(stored.OverlayText, "Door");
}

// The period is the exception to storing the fields unchecked. A typed 0 is passed over without a
// message and the stored 1000 ms stay, while the chosen colour is still saved.
TEST_F(OptionsDlgTest, ChooserLeavesAPeriodTheFieldWouldRefuseAsStored)
{
    OpenOptions();
    colorChoice = 0x0000FF;
    Type(COptionsDlg::kSaveEvery, "0");
    Press(COptionsDlg::kBackgroundColor);
    EXPECT_EQ(NewMessages(), Messages{});
    EXPECT_EQ(Stored().SaveEvery, 1000);
    EXPECT_EQ(Stored().Cameras[0].BackgroundColor, 0x0000FFu);
}

// A chooser saves at once, so by the time Cancel is pressed the colour is already in the store,
// and Cancel does not take it back.
TEST_F(OptionsDlgTest, CancelAfterTheColourChooserKeepsTheColourSaved)
{
    COptionsDlg& dlg = OpenOptions(4);
    colorChoice = 0x00123456;
    Press(COptionsDlg::kBackgroundColor);
    Press(COptionsDlg::kCancel);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    ASSERT_TRUE(colorChooserStart);
    // The colour chooser starts from the background the slot had before, which is 0xFFFFFF when
    // nothing was seeded.
    EXPECT_EQ(*colorChooserStart, 0xFFFFFFu);
    EXPECT_EQ(Stored().Cameras[4].BackgroundColor, 0x00123456u);
}

// The fixture's choices are left empty, which is how a chooser reports that it was cancelled. In
// that case the typed fields are not stored either.
TEST_F(OptionsDlgTest, CancelledChoosersStoreNothing)
{
    OpenOptions();
    Type(COptionsDlg::kJpegQuality, "33");
    Press(COptionsDlg::kTextFont);
    Press(COptionsDlg::kBackgroundColor);
    // Without this the test would also pass if the buttons had opened nothing.
    EXPECT_TRUE(fontChooserStart && colorChooserStart);
    EXPECT_EQ(Stored().Cameras[0].JpegQuality, 75);
}

TEST_F(OptionsDlgTest, SettingsHeldTooLongStoreNothingAndTellThePerson)
{
    COptionsDlg& dlg = OpenOptions();
    // Both choosers are given an answer, so a chooser opened by mistake would have something to
    // store and would be noticed.
    fontChoice = TextFontChoice{DefaultOverlayFont(), 0x00FF00};
    colorChoice = 0x00FF00;
    Type(COptionsDlg::kJpegQuality, "20");
    // A short limit keeps the test quick, since each of the four presses has to wait until its
    // attempt to lock gives up.
    station->Settings().LockWait = std::chrono::milliseconds(20);
    for (const int button :
         {COptionsDlg::kOk, COptionsDlg::kApply, COptionsDlg::kTextFont, COptionsDlg::kBackgroundColor}) {
        {
            // The test holds the lock while the click runs, and the click returns only when its
            // handler is done, so the handler cannot obtain the settings. The block ends the hold
            // before the next button is tried.
            const auto held = station->Settings().Lock();
            ASSERT_TRUE(held);
            Press(button);
        }
        // NewMessages() is not used because it expects the caption of a refused value, and this
        // message has another. The count of messages seen is therefore moved on by hand below.
        const std::vector<ShownMessage> shown = messages.Shown();
        ASSERT_EQ(shown.size(), messagesSeen + 1) << button;
        EXPECT_EQ(shown.back().caption, "Camera Options") << button;
        EXPECT_NE(shown.back().text.find("nothing was changed"), std::string::npos) << button;
        messagesSeen = shown.size();
        EXPECT_TRUE(dlg.isVisible()) << button;
    }
    // The settings are locked before a chooser is shown, so nobody is asked for a choice that
    // could not be kept.
    EXPECT_FALSE(fontChooserStart || colorChooserStart);
    EXPECT_EQ(Stored().Cameras[0].JpegQuality, 75);
}

// Stored texts for the three lists and how the dialog shows and stores them.
struct ListTextCase {
    const char* name;
    int id;
    const char* stored;
    const char* shown; // null: nothing chosen
    const char* storedAfterOk;
};

// An item is chosen when it begins with the stored text, whatever the case: "9" finds 90 and
// "right" finds RIGHT. The stored text is not trimmed, so " 90" finds nothing, and "TOPMOST" is
// longer than TOP and cannot be its beginning. OK then stores the full text of the chosen item, so
// a shortened text is completed.
const ListTextCase kListTextCases[] = {
    {"RotationExact", COptionsDlg::kRotation, "180", "180", "180"},
    {"RotationPrefix", COptionsDlg::kRotation, "9", "90", "90"},
    {"RotationNoItem", COptionsDlg::kRotation, "45", nullptr, ""},
    {"RotationLeadingBlank", COptionsDlg::kRotation, " 90", nullptr, ""},
    {"RotationEmpty", COptionsDlg::kRotation, "", nullptr, ""},
    {"HorizontalLowerCase", COptionsDlg::kHorizontalAlign, "right", "RIGHT", "RIGHT"},
    {"HorizontalNoItem", COptionsDlg::kHorizontalAlign, "MIDDLE", nullptr, ""},
    {"VerticalLowerCase", COptionsDlg::kVerticalAlign, "bottom", "BOTTOM", "BOTTOM"},
    {"VerticalLongerThanItem", COptionsDlg::kVerticalAlign, "TOPMOST", nullptr, ""},
};

void PrintTo(const ListTextCase& c, std::ostream* out)
{
    *out << c.name;
}

// Returns a reference, so the same function serves to seed the setting and to read it back. Any id
// other than the rotation and the horizontal list means the vertical one.
std::string& ListSetting(CameraSettings& c, int id)
{
    return id == COptionsDlg::kRotation ? c.Rotation : id == COptionsDlg::kHorizontalAlign ? c.HORZ : c.VERT;
}

class ListTextTest : public OptionsDlgTest, public ::testing::WithParamInterface<ListTextCase> {};

TEST_P(ListTextTest, ChoosesTheFirstItemBeginningWithTheStoredText)
{
    const ListTextCase& c = GetParam();
    SeedStore([&](StationSettings& s) { ListSetting(s.Cameras[0], c.id) = c.stored; });
    OpenOptions();
    // Index -1 is Qt's value for a list with nothing chosen; the dialog must not fall back to the
    // first item.
    if (c.shown)
        EXPECT_EQ(List(c.id).currentText(), QString::fromUtf8(c.shown));
    else
        EXPECT_EQ(List(c.id).currentIndex(), -1);

    Press(COptionsDlg::kOk);
    // A copy that is not const, because ListSetting takes its argument by plain reference.
    CameraSettings stored = Stored().Cameras[0];
    EXPECT_EQ(ListSetting(stored, c.id), c.storedAfterOk);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListTextTest, ::testing::ValuesIn(kListTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The effect is stored as an index into four items, so 7 matches none of them. The list then shows
// nothing, and OK writes its index, -1, over the 7.
TEST_F(OptionsDlgTest, AnEffectBeyondTheListIsStoredAsNoneChosen)
{
    SeedStore([](StationSettings& s) { s.Cameras[0].OverlayEffect = 7; });
    OpenOptions();
    EXPECT_EQ(List(COptionsDlg::kOverlayEffect).currentIndex(), -1);
    Press(COptionsDlg::kOk);
    EXPECT_EQ(Stored().Cameras[0].OverlayEffect, -1);
}

} // namespace
