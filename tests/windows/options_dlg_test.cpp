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

TEST_F(OptionsDlgTest, HoldsEveryControlWithItsLabelAndTheTitleOfItsSlot)
{
    COptionsDlg& dlg = OpenOptions(2);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Options for Camera C"));

    const std::pair<int, const char*> checks[] = {
        {1011, "Enable &Static Saving"}, {1012, "&Enble Archving"},
        {1009, "On&ly save static file if motion is detected"},
        {1010, "O&nly save to archive if motion is detected"}, {1007, "Enable Overlay"},
        {1013, "Flip Horizontally"},     {1014, "Flip Vertically"},
    };
    for (const auto& [id, text] : checks)
        EXPECT_EQ(Check(id).text(), QString::fromUtf8(text)) << id;
    const std::pair<int, const char*> buttons[] = {
        {1005, "&Background Color"}, {1041, "&Text Font"}, {1004, "&OK"}, {1051, "&Apply"}, {2, "&Cancel"}};
    for (const auto& [id, text] : buttons)
        EXPECT_EQ(Get<QPushButton>(id).text(), QString::fromUtf8(text)) << id;
    EXPECT_TRUE(Get<QPushButton>(1004).isDefault());
    for (const int id : {1042, 1043, 1044, 1045, 1046, 1047, 1048, 1016, 1049, 1050})
        Edit(id);

    const std::pair<int, QStringList> lists[] = {
        {1002, {"CENTER", "TOP", "BOTTOM"}},
        {1001, {"CENTER", "LEFT", "RIGHT"}},
        {1003, {"0", "90", "180", "270"}},
        {1073, {"Solid", "Transparent", "Shadow", "Outline"}},
    };
    for (const auto& [id, items] : lists) {
        QStringList shown;
        for (int i = 0; i < List(id).count(); ++i)
            shown << List(id).itemText(i);
        EXPECT_EQ(shown, items) << id;
    }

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
    groups.sort();
    EXPECT_EQ(groups, (QStringList{"Archive Options", "Image Settings", "Motion Detection Settings", "Overlay Options"}));
}

TEST_F(OptionsDlgTest, EveryTextFitsItsControlAndEveryControlTheDialog)
{
    COptionsDlg& dlg = OpenOptions();
    const QRect client = dlg.rect();
    for (QWidget* widget : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (widget->isWindow() || !widget->isVisible())
            continue;
        EXPECT_TRUE(client.contains(widget->geometry())) << widget->metaObject()->className();
        QString text;
        if (const auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (const auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        if (!text.isEmpty()) {
            EXPECT_LE(widget->sizeHint().width(), widget->width()) << text.toStdString();
        }
    }
}

TEST_F(OptionsDlgTest, ShowsTheStoredSettingsOfItsSlot)
{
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
        s.SaveEvery = 2500;
    });
    OpenOptions(1);
    EXPECT_EQ(List(1073).currentIndex(), 2);
    for (const auto& [id, checked] : std::initializer_list<std::pair<int, bool>>{
             {1007, true}, {1009, false}, {1010, true}, {1011, false}, {1012, true}, {1013, false}, {1014, true}})
        EXPECT_EQ(Check(id).isChecked(), checked) << id;
    const std::pair<int, std::string> edits[] = {
        {1016, "Gate %t"}, {1042, "2.500"}, {1043, "42"}, {1044, dir.File("b/cam.jpg")}, {1045, dir.File("b/archive/")},
        {1046, "1"},       {1047, "2"},     {1048, "3"},  {1049, "40"},                  {1050, "9"},
    };
    for (const auto& [id, text] : edits)
        EXPECT_EQ(Edit(id).text().toStdString(), text) << id;
    EXPECT_EQ(List(1001).currentText(), QStringLiteral("LEFT"));
    EXPECT_EQ(List(1002).currentText(), QStringLiteral("BOTTOM"));
    EXPECT_EQ(List(1003).currentText(), QStringLiteral("270"));
}

TEST_F(OptionsDlgTest, OkStoresEveryControlSavesThemAndLaysTheWindowOutAgain)
{
    COptionsDlg& dlg = OpenOptions(3);
    List(1073).setCurrentIndex(3);
    for (const int id : {1007, 1009, 1010, 1011, 1012, 1013, 1014})
        Check(id).setChecked(true);
    Type(1016, "Yard %d");
    Type(1042, "2.5");
    Type(1043, "90");
    Type(1044, dir.File("d/yard.jpg"));
    Type(1045, dir.File("d/archive"));
    Type(1046, "4");
    Type(1047, "5");
    Type(1048, "6");
    Type(1049, "77");
    Type(1050, "12");
    List(1001).setCurrentIndex(2);
    List(1002).setCurrentIndex(1);
    List(1003).setCurrentIndex(1);
    display.Clear();

    Press(1004);

    EXPECT_EQ(NewMessages(), Messages{});
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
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
    ASSERT_TRUE(display.Last(DisplayCall::Kind::Layout, 0, layout));
    EXPECT_EQ(std::make_pair(layout.a, layout.b), std::make_pair(int64_t{0}, int64_t{0}));
}

// A multiplex setting: EnableMux, the slots taking part, MuxerSpeed.
struct Multiplex {
    int enableMux = 0;
    int inputs = 0;
    int muxerSpeedMs = 250;
};

struct PeriodCase {
    const char* name;
    Multiplex multiplex;
    const char* shownFirst;
    const char* typed;
    const char* refusal; // null: accepted
    int32_t saveEveryMs; // stored afterwards
    int32_t muxerSpeedMs;
    const char* shownAfter;
};

constexpr const char* kMuxThreeMessage = "Save Every X Seconds cannot be less than 0.300 or greater than 15";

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

void PrintTo(const PeriodCase& c, std::ostream* out)
{
    *out << c.name;
}

class SavePeriodTest : public OptionsDlgTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(SavePeriodTest, ApplyReadsSecondsAndStoresThePeriodOfItsMode)
{
    const PeriodCase& c = GetParam();
    SeedStore([&](StationSettings& s) {
        s.EnableMux = c.multiplex.enableMux;
        s.MuxerSpeed = c.multiplex.muxerSpeedMs;
        for (int slot = 0; slot < c.multiplex.inputs; ++slot)
            s.Cameras[slot].MuxerInputs = 1;
    });
    COptionsDlg& dlg = OpenOptions();
    EXPECT_EQ(Edit(1042).text().toStdString(), c.shownFirst);

    Type(1042, c.typed);
    Press(1051);

    EXPECT_EQ(NewMessages(), c.refusal ? Messages{c.refusal} : Messages{});
    EXPECT_TRUE(dlg.isVisible());
    const StoredSettings stored = Stored();
    EXPECT_EQ(stored.SaveEvery, c.saveEveryMs);
    EXPECT_EQ(stored.MuxerSpeed, c.muxerSpeedMs);
    EXPECT_EQ(Edit(1042).text().toStdString(), c.shownAfter);
}

INSTANTIATE_TEST_SUITE_P(Periods, SavePeriodTest, ::testing::ValuesIn(kPeriodCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    int id;
    const char* typed;
    const char* refusal;
    int32_t stored; // accepted: the value stored
};

const NumberCase kNumberCases[] = {
    {"QualityAbcIsZero", 1043, "abc", nullptr, 0},
    {"QualityHundred", 1043, "100", nullptr, 100},
    {"QualityDigitsThenText", 1043, " 80%", nullptr, 80},
    {"QualityAboveHundred", 1043, "101", kQualityMessage, 0},
    {"QualityNegative", 1043, "-1", kQualityMessage, 0},
    {"TriggerHighest", 1049, "255", nullptr, 255},
    {"TriggerAboveHighest", 1049, "256", kTriggerMessage, 0},
    {"SaveCountNone", 1050, "0", kSaveCountMessage, 0},
    {"SaveCountOne", 1050, "1", nullptr, 1},
    {"SaveCountThousand", 1050, "1000", nullptr, 1000},
    {"SaveCountAboveThousand", 1050, "1001", kSaveCountMessage, 0},
    {"RetentionIsNotChecked", 1046, "-7", nullptr, -7},
};

void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << c.name;
}

int32_t StoredNumber(const CameraSettings& c, int id)
{
    switch (id) {
    case 1043: return c.JpegQuality;
    case 1049: return c.TriggerLevel;
    case 1050: return c.SaveCount;
    default: return c.Days;
    }
}

class NumberFieldTest : public OptionsDlgTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberFieldTest, OkStoresANumberInRangeAndRefusesOthers)
{
    const NumberCase& c = GetParam();
    COptionsDlg& dlg = OpenOptions();
    const int32_t before = StoredNumber(Stored().Cameras[0], c.id);
    Type(c.id, c.typed);
    Press(1004);

    EXPECT_EQ(NewMessages(), c.refusal ? Messages{c.refusal} : Messages{});
    EXPECT_EQ(dlg.isVisible(), c.refusal != nullptr);
    EXPECT_EQ(StoredNumber(Stored().Cameras[0], c.id), c.refusal ? before : c.stored);
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberFieldTest, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
    const char* name;
    const char* staticFile;  // below the test's folder; "=" before it: as written
    const char* archivePath; // likewise
    const char* refusal;
    const char* storedStatic; // accepted: below the test's folder, or "=" as written
    const char* storedArchive;
    const char* madeFolder; // accepted: a folder that exists afterwards
};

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
    std::string Full(const char* path) const { return path[0] == '=' ? std::string(path + 1) : dir.File(path); }
};

TEST_P(PathFieldTest, OkMakesTheFoldersAndStoresThePaths)
{
    const PathCase& c = GetParam();
    std::ofstream(dir.File("plain.txt")) << "a file where a folder is wanted";
    OpenOptions();
    const CameraSettings before = Stored().Cameras[0];
    Type(1044, Full(c.staticFile));
    Type(1045, Full(c.archivePath));
    Press(1004);

    EXPECT_EQ(NewMessages(), c.refusal ? Messages{c.refusal} : Messages{});
    const CameraSettings after = Stored().Cameras[0];
    if (c.refusal) {
        EXPECT_EQ(after.StaticPathFile, before.StaticPathFile);
        EXPECT_EQ(after.ArchivePath, before.ArchivePath);
        EXPECT_TRUE(dialog->isVisible());
        return;
    }
    EXPECT_EQ(after.StaticPathFile, Full(c.storedStatic));
    EXPECT_EQ(after.ArchivePath, Full(c.storedArchive));
    EXPECT_EQ(Edit(1045).text().toStdString(), Full(c.storedArchive));
    if (c.madeFolder) {
        EXPECT_TRUE(std::filesystem::is_directory(dir.File(c.madeFolder))) << c.madeFolder;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PathFieldTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsDlgTest, ChecksRunInOrderAndStopAtTheFirstRefusal)
{
    COptionsDlg& dlg = OpenOptions();
    std::ofstream(dir.File("plain.txt")) << "a file";
    Type(1042, "0");
    Type(1043, "500");
    Type(1049, "-1");
    Type(1050, "0");
    Type(1044, "cam.jpg");
    Type(1045, dir.File("plain.txt"));
    const std::vector<std::pair<int, std::string>> fixes = {
        {1042, "1"}, {1043, "50"}, {1049, "20"}, {1050, "3"}, {1044, dir.File("plain.txt/cam.jpg")},
        {1044, dir.File("static/cam.jpg")}, {1045, dir.File("archive")},
    };
    const Messages refusals = {kPeriodMessage,       kQualityMessage,       kTriggerMessage, kSaveCountMessage,
                               kStaticSyntaxMessage, kStaticFolderMessage, kArchiveFolderMessage};
    for (size_t i = 0; i < fixes.size(); ++i) {
        Press(1051);
        EXPECT_EQ(NewMessages(), Messages{refusals[i]});
        EXPECT_EQ(Stored().Cameras[0].JpegQuality, 75) << "nothing is stored while a check refuses";
        Type(fixes[i].first, fixes[i].second);
    }
    Press(1004);
    EXPECT_EQ(NewMessages(), Messages{});
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Stored().Cameras[0].JpegQuality, 50);
}

TEST_F(OptionsDlgTest, CancelStoresNothing)
{
    COptionsDlg& dlg = OpenOptions();
    Type(1043, "10");
    Check(1012).setChecked(true);
    Press(2);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(Stored().Cameras[0].JpegQuality, 75);
    EXPECT_EQ(Stored().Cameras[0].EnableArchving, 0);
}

TEST_F(OptionsDlgTest, F1OpensTheManual)
{
    COptionsDlg& dlg = OpenOptions();
    QTest::keyClick(&dlg, Qt::Key_F1);
    EXPECT_EQ(manualOpened, 1);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(OptionsDlgTest, FontChooserStoresItsChoiceAndEveryFieldUncheckedAtOnce)
{
    OpenOptions();
    LogFont chosen = DefaultOverlayFont();
    chosen.SetFaceName("DejaVu Serif");
    chosen.lfHeight = 20;
    chosen.lfUnderline = 1;
    chosen.lfStrikeOut = 1;
    fontChoice = TextFontChoice{chosen, 0x00336699};
    Type(1043, "500");
    Type(1016, "Door");

    Press(1041);

    ASSERT_TRUE(fontChooserStart);
    EXPECT_EQ(fontChooserStart->font, DefaultOverlayFont());
    EXPECT_EQ(fontChooserStart->textColor, 0u);
    EXPECT_EQ(NewMessages(), Messages{});
    const CameraSettings stored = Stored().Cameras[0];
    EXPECT_EQ(stored.OverlayFont, chosen);
    EXPECT_EQ(stored.TextColor, 0x00336699u);
    EXPECT_EQ(stored.JpegQuality, 500);
    EXPECT_EQ(stored.OverlayText, "Door");
}

TEST_F(OptionsDlgTest, ChooserLeavesAPeriodTheFieldWouldRefuseAsStored)
{
    OpenOptions();
    colorChoice = 0x0000FF;
    Type(1042, "0");
    Press(1005);
    EXPECT_EQ(NewMessages(), Messages{});
    EXPECT_EQ(Stored().SaveEvery, 1000);
    EXPECT_EQ(Stored().Cameras[0].BackgroundColor, 0x0000FFu);
}

TEST_F(OptionsDlgTest, CancelAfterTheColourChooserKeepsTheColourSaved)
{
    COptionsDlg& dlg = OpenOptions(4);
    colorChoice = 0x00123456;
    Press(1005);
    Press(2);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    ASSERT_TRUE(colorChooserStart);
    EXPECT_EQ(*colorChooserStart, 0xFFFFFFu);
    EXPECT_EQ(Stored().Cameras[4].BackgroundColor, 0x00123456u);
}

TEST_F(OptionsDlgTest, CancelledChoosersStoreNothing)
{
    OpenOptions();
    Type(1043, "33");
    Press(1041);
    Press(1005);
    EXPECT_TRUE(fontChooserStart && colorChooserStart);
    EXPECT_EQ(Stored().Cameras[0].JpegQuality, 75);
}

TEST_F(OptionsDlgTest, SettingsHeldTooLongStoreNothingAndTellThePerson)
{
    COptionsDlg& dlg = OpenOptions();
    fontChoice = TextFontChoice{DefaultOverlayFont(), 0x00FF00};
    colorChoice = 0x00FF00;
    Type(1043, "20");
    station->Settings().LockWait = std::chrono::milliseconds(20);
    for (const int button : {1004, 1051, 1041, 1005}) {
        {
            const auto held = station->Settings().Lock();
            ASSERT_TRUE(held);
            Press(button);
        }
        const std::vector<ShownMessage> shown = messages.Shown();
        ASSERT_EQ(shown.size(), messagesSeen + 1) << button;
        EXPECT_EQ(shown.back().caption, "Camera Options") << button;
        EXPECT_NE(shown.back().text.find("nothing was changed"), std::string::npos) << button;
        messagesSeen = shown.size();
        EXPECT_TRUE(dlg.isVisible()) << button;
    }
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

const ListTextCase kListTextCases[] = {
    {"RotationExact", 1003, "180", "180", "180"},
    {"RotationPrefix", 1003, "9", "90", "90"},
    {"RotationNoItem", 1003, "45", nullptr, ""},
    {"RotationLeadingBlank", 1003, " 90", nullptr, ""},
    {"RotationEmpty", 1003, "", nullptr, ""},
    {"HorizontalLowerCase", 1001, "right", "RIGHT", "RIGHT"},
    {"HorizontalNoItem", 1001, "MIDDLE", nullptr, ""},
    {"VerticalLowerCase", 1002, "bottom", "BOTTOM", "BOTTOM"},
    {"VerticalLongerThanItem", 1002, "TOPMOST", nullptr, ""},
};

void PrintTo(const ListTextCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string& ListSetting(CameraSettings& c, int id)
{
    return id == 1003 ? c.Rotation : id == 1001 ? c.HORZ : c.VERT;
}

class ListTextTest : public OptionsDlgTest, public ::testing::WithParamInterface<ListTextCase> {};

TEST_P(ListTextTest, ChoosesTheFirstItemBeginningWithTheStoredText)
{
    const ListTextCase& c = GetParam();
    SeedStore([&](StationSettings& s) { ListSetting(s.Cameras[0], c.id) = c.stored; });
    OpenOptions();
    if (c.shown)
        EXPECT_EQ(List(c.id).currentText(), QString::fromUtf8(c.shown));
    else
        EXPECT_EQ(List(c.id).currentIndex(), -1);

    Press(1004);
    CameraSettings stored = Stored().Cameras[0];
    EXPECT_EQ(ListSetting(stored, c.id), c.storedAfterOk);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListTextTest, ::testing::ValuesIn(kListTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsDlgTest, AnEffectBeyondTheListIsStoredAsNoneChosen)
{
    SeedStore([](StationSettings& s) { s.Cameras[0].OverlayEffect = 7; });
    OpenOptions();
    EXPECT_EQ(List(1073).currentIndex(), -1);
    Press(1004);
    EXPECT_EQ(Stored().Cameras[0].OverlayEffect, -1);
}

} // namespace
