/*
 * Carries one slot's settings into widgets and back. The constructor lays out the controls, then
 * fills them from the settings; OK and Apply run ValidateControls and, if it passes,
 * ApplyControls, which writes the slot's entry and then has the station save and reload. The two
 * choosers store their own value first and go straight to ApplyControls. Settings values are read
 * and written in short scopes that each try the lock anew, so no chooser or refusal message runs
 * while it is held.
 */
#include "ostrevo/windows/options_dlg.h"

#include "common/text_format.h"
#include "ostrevo/base/slots.h"
#include "ostrevo/settings/folder_paths.h"
#include "ostrevo/windows/manual_key.h"
#include "ostrevo/windows/message_boxes.h"
#include "ostrevo/windows/save_period_field.h"

#include <QKeyEvent>

#include <optional>

namespace {


// The position in this list is the number stored as OverlayEffect, so 2 means "Shadow" and
// reordering the items would change what stored settings mean. The three lists below are stored by
// their text instead.
const char* const kEffects[] = {"Solid", "Transparent", "Shadow", "Outline"};
const char* const kVerticalAligns[] = {"CENTER", "TOP", "BOTTOM"};
const char* const kHorizontalAligns[] = {"CENTER", "LEFT", "RIGHT"};
const char* const kRotations[] = {"0", "90", "180", "270"};

// Taking the array by reference lets N be deduced, so a list can grow or shrink without a separate
// count to keep in step.
template <size_t N>
void FillList(QComboBox& list, const char* const (&items)[N])
{
    for (const char* item : items)
        list.addItem(QString::fromLatin1(item));
    // A drop-down list starts with nothing chosen, as a stored text that matches no
    // item leaves it.
    list.setCurrentIndex(-1);
}

// The first item that begins with text, letter case aside; a text that matches no item
// leaves the list as it was. An empty text chooses nothing, so a list shows no choice
// exactly while the setting is stored empty.
void SelectByPrefix(QComboBox& list, const std::string& text)
{
    // An empty text is a prefix of every item, so without this return it would choose the first
    // one, "CENTER" or "0".
    if (text.empty())
        return;
    for (int i = 0; i < list.count(); ++i) {
        const std::string item = list.itemText(i).toStdString();
        // The size test rules out a text longer than the item. A stored "bot" chooses "BOTTOM" and
        // "18" chooses "180".
        if (item.size() >= text.size() && EqualFoldingAscii(std::string_view(item).substr(0, text.size()), text)) {
            list.setCurrentIndex(i);
            return;
        }
    }
}

// Gives the whole item, so a setting stored as "bot" becomes "BOTTOM" once applied. No choice
// gives an empty text, which SelectByPrefix in turn shows as no choice.
std::string SelectedText(const QComboBox& list)
{
    return list.currentIndex() < 0 ? std::string() : list.currentText().toStdString();
}

std::string Text(const QLineEdit& edit)
{
    return edit.text().toStdString();
}

int32_t Number(const QLineEdit& edit)
{
    return ParseDecimalLikeAtoi(Text(edit));
}

void SetNumber(QLineEdit& edit, int32_t value)
{
    edit.setText(QString::number(value));
}

// FillControls ticks a box for any nonzero value, while this gives only 0 or 1: a flag stored as 5
// shows ticked and is stored back as 1.
int32_t Flag(const QCheckBox& box)
{
    return box.isChecked() ? 1 : 0;
}

} // namespace

COptionsDlg::COptionsDlg(Station& station, int slot, UserMessages& messages, OptionsDlgHooks hooks, QWidget* parent)
    : QDialog(parent),
      station_(station),
      settings_(station.Settings()),
      slot_(slot),
      messages_(messages),
      hooks_(std::move(hooks))
{
    // Over the main window alone: the device setup window stays usable meanwhile.
    setWindowModality(Qt::WindowModal);
    // The font is the one units_ is measured with, and child widgets inherit it, so the texts
    // match the boxes computed from dialog units.
    setFont(DialogFont());
    BuildControls();
    setWindowTitle(QString::fromStdString(StringPrintf("Options for Camera %c", SlotLetter(slot_))));
    // Must follow BuildControls: choosing an entry looks through the items of the drop-down lists,
    // which are empty until then.
    FillControls();
}

COptionsDlg::~COptionsDlg() = default;

QWidget* COptionsDlg::Control(int controlId) const
{
    return FindControl(controls_, controlId);
}

// Also enters the control in the map that Control() searches. Returning the concrete widget type
// lets the caller chain setText or pass the result to FillList.
template <typename Widget>
Widget& COptionsDlg::Place(Widget& control, int controlId, int x, int y, int width, int height)
{
    control.setGeometry(units_.Rect(x, y, width, height));
    controls_[controlId] = &control;
    return control;
}

void COptionsDlg::AddLabel(const char* text, int x, int y, int width)
{
    constexpr int kLabelHeight = 8;
    // The label has this dialog as its Qt parent and a unique_ptr as its owner. That does not
    // delete it twice: the vector is destroyed before the QDialog base, and a deleted child takes
    // itself off its parent's list.
    labels_.push_back(std::make_unique<QLabel>(QString::fromUtf8(text), this));
    labels_.back()->setGeometry(units_.Rect(x, y, width, kLabelHeight));
}

QGroupBox& COptionsDlg::AddGroup(const char* title, int x, int y, int width, int height)
{
    groups_.push_back(std::make_unique<QGroupBox>(QString::fromUtf8(title), this));
    QGroupBox& group = *groups_.back();
    group.setGeometry(units_.Rect(x, y, width, height));
    // The frame is created after the member controls and would be stacked above them, covering
    // what it should surround; this moves it beneath its siblings.
    group.lower();
    return group;
}

void COptionsDlg::BuildControls()
{
    // The frames keep a 7-unit margin on both sides: the left ones start at 7 and the right ones
    // end at 219 + 199 = 418 of 425.
    setFixedSize(units_.Size(425, 185));
    // An edit is 12 units high and a label 8, so an edit placed 2 units higher than its label
    // shares its middle line: 53 + 6 = 55 + 4 = 59.
    constexpr int kEdit = 12;
    constexpr int kCheck = 10;
    constexpr int kList = 13;
    constexpr int kButton = 14;

    // The order of these calls sets positions only. The Tab key follows the order in which the
    // widgets are constructed, which is their order in the class.
    AddGroup("Archive Options", 7, 4, 206, 137);
    Place(staticSave_, kStaticSave, 14, 15, 92, kCheck).setText(QStringLiteral("Enable &Static Saving"));
    Place(archiving_, kArchiving, 110, 15, 96, kCheck).setText(QStringLiteral("&Enble Archving"));
    Place(staticMotion_, kStaticMotion, 14, 27, 192, kCheck)
        .setText(QStringLiteral("On&ly save static file if motion is detected"));
    Place(archiveMotion_, kArchiveMotion, 14, 39, 192, kCheck)
        .setText(QStringLiteral("O&nly save to archive if motion is detected"));
    AddLabel("Save Every:", 14, 55, 46);
    Place(savePeriod_, kSaveEvery, 62, 53, 40, kEdit);
    AddLabel("Second(s)", 106, 55, 40);
    AddLabel("Jpeg Quality:", 14, 71, 46);
    Place(quality_, kJpegQuality, 62, 69, 40, kEdit);
    AddLabel("Static File:", 14, 87, 46);
    Place(staticFile_, kStaticFile, 62, 85, 144, kEdit);
    AddLabel("Archive Path:", 14, 103, 46);
    Place(archivePath_, kArchivePath, 62, 101, 144, kEdit);
    AddLabel("Duration:", 14, 121, 46);
    Place(days_, kDays, 62, 119, 20, kEdit);
    AddLabel("Days", 85, 121, 18);
    Place(hours_, kHours, 105, 119, 20, kEdit);
    AddLabel("Hours", 128, 121, 22);
    Place(minutes_, kMinutes, 152, 119, 20, kEdit);
    AddLabel("Minutes", 175, 121, 32);

    AddGroup("Motion Detection Settings", 7, 144, 206, 37);
    AddLabel("Motion Trigger Level for Saving:", 14, 156, 112);
    Place(triggerLevel_, kTriggerLevel, 128, 154, 24, kEdit);
    AddLabel("(0=Low,255=Hi)", 155, 156, 54);
    AddLabel("After Motion is Detected Save:", 14, 168, 112);
    Place(saveCount_, kSaveCount, 128, 166, 24, kEdit);
    AddLabel("Images", 155, 168, 30);

    AddGroup("Overlay Options", 219, 4, 199, 92);
    Place(enableOverlay_, kEnableOverlay, 226, 15, 70, kCheck).setText(QStringLiteral("Enable Overlay"));
    AddLabel("Background:", 300, 16, 44);
    FillList(Place(overlayEffect_, kOverlayEffect, 346, 14, 65, kList), kEffects);
    AddLabel("Horizontal Align:", 226, 33, 58);
    FillList(Place(horizontalAlign_, kHorizontalAlign, 286, 31, 52, kList), kHorizontalAligns);
    AddLabel("Vertical Align:", 226, 49, 58);
    FillList(Place(verticalAlign_, kVerticalAlign, 286, 47, 52, kList), kVerticalAligns);
    Place(backgroundColor_, kBackgroundColor, 343, 30, 68, kButton).setText(QStringLiteral("&Background Color"));
    Place(textFont_, kTextFont, 343, 46, 68, kButton).setText(QStringLiteral("&Text Font"));
    AddLabel("Overlay Text:", 226, 66, 58);
    Place(overlayText_, kOverlayText, 226, 76, 185, kEdit);

    AddGroup("Image Settings", 219, 99, 199, 42);
    AddLabel("Rotate Image:", 226, 112, 50);
    FillList(Place(rotation_, kRotation, 278, 110, 40, kList), kRotations);
    AddLabel("Degrees", 322, 112, 34);
    Place(flipHorizontally_, kFlipHorizontally, 226, 126, 82, kCheck).setText(QStringLiteral("Flip Horizontally"));
    Place(flipVertically_, kFlipVertically, 312, 126, 82, kCheck).setText(QStringLiteral("Flip Vertically"));

    Place(ok_, kOk, 254, 162, 50, kButton).setText(QStringLiteral("&OK"));
    Place(apply_, kApply, 311, 162, 50, kButton).setText(QStringLiteral("&Apply"));
    Place(cancel_, kCancel, 368, 162, 50, kButton).setText(QStringLiteral("&Cancel"));
    // Enter pressed in an edit field then acts as a click on OK.
    ok_.setDefault(true);

    connect(&ok_, &QPushButton::clicked, this, &COptionsDlg::OnOK);
    connect(&apply_, &QPushButton::clicked, this, &COptionsDlg::OnApply);
    connect(&cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(&textFont_, &QPushButton::clicked, this, &COptionsDlg::OnTextFont);
    connect(&backgroundColor_, &QPushButton::clicked, this, &COptionsDlg::OnBackgroundColor);
}

void COptionsDlg::FillControls()
{
    // If the lock is not had, the controls keep what they showed and no message appears.
    const auto lock = settings_.Lock();
    if (!lock)
        return;
    const CameraSettings& camera = settings_.Cameras[slot_];
    // With four items, 0 to 3 are valid. A stored 7 shows no choice, and ApplyControls would then
    // store the list's index, -1, which also shows as no choice.
    overlayEffect_.setCurrentIndex(camera.OverlayEffect >= 0 && camera.OverlayEffect < overlayEffect_.count()
                                       ? camera.OverlayEffect
                                       : -1);
    enableOverlay_.setChecked(camera.EnableOverlay != 0);
    staticMotion_.setChecked(camera.EnableStaticMotion != 0);
    archiveMotion_.setChecked(camera.EnableArchiveMotion != 0);
    staticSave_.setChecked(camera.EnableStaticSave != 0);
    archiving_.setChecked(camera.EnableArchving != 0);
    flipHorizontally_.setChecked(camera.HorzFlip != 0);
    flipVertically_.setChecked(camera.VertFlip != 0);
    overlayText_.setText(QString::fromStdString(camera.OverlayText));
    // The rule is built from the settings as a whole, with no slot given, and therefore needs the
    // lock held here.
    savePeriod_.setText(QString::fromStdString(SecondsText(SavePeriodRule(settings_).ShownMs())));
    SetNumber(quality_, camera.JpegQuality);
    staticFile_.setText(QString::fromStdString(camera.StaticPathFile));
    archivePath_.setText(QString::fromStdString(camera.ArchivePath));
    SetNumber(days_, camera.Days);
    SetNumber(hours_, camera.Hours);
    SetNumber(minutes_, camera.Minutes);
    SetNumber(triggerLevel_, camera.TriggerLevel);
    SetNumber(saveCount_, camera.SaveCount);
    SelectByPrefix(horizontalAlign_, camera.HORZ);
    SelectByPrefix(verticalAlign_, camera.VERT);
    SelectByPrefix(rotation_, camera.Rotation);
}

// Stops at the first refusal. The number checks come before the folder steps, so a value out of
// range never leaves new folders behind. A refused archive path, however, comes after the static
// file's folder has been made.
bool COptionsDlg::ValidateControls()
{
    // The rule outlives the scope of the lock, so the period is checked, and any refusal shown,
    // after the lock is released. It stays empty when the lock was not had.
    std::optional<SavePeriodRule> period;
    if (const auto lock = settings_.Lock())
        period.emplace(settings_);
    if (!period) {
        TellSettingsBusy();
        return false;
    }
    if (!period->Allows(ReadSecondsAsMs(Text(savePeriod_)))) {
        Refuse(period->RefusalText());
        return false;
    }
    // Both ends are allowed here and in the next two checks: 100, 255 and 1000 pass, while 101,
    // 256 and 1001 are refused.
    const int32_t quality = Number(quality_);
    if (quality < 0 || quality > 100) {
        Refuse("Jpeg Quality cannot be less than 0 or greater than 100");
        return false;
    }
    const int32_t trigger = Number(triggerLevel_);
    if (trigger < 0 || trigger > 255) {
        Refuse("Motion Detection Trigger Level cannot be less than 0 or greater than 255");
        return false;
    }
    const int32_t saveCount = Number(saveCount_);
    if (saveCount < 1 || saveCount > 1000) {
        Refuse("After Motion is Detected Save X, cannot be less than 1 or greater than 1000");
        return false;
    }
    // Only the folder part is used, to create it. The field keeps the full text as typed, and
    // ApplyControls stores that.
    const std::optional<SplitPath> staticFile = SplitFilePath(Text(staticFile_));
    if (!staticFile) {
        Refuse("Syntax error, static file must contain the full path and file name ending with .jpg");
        return false;
    }
    if (!CreateFolderPath(staticFile->folder)) {
        Refuse("Could not create static file path, if syntax is correct, make sure you have access to write to the "
               "drive.");
        return false;
    }
    const std::string archivePath = WithOneTrailingSlash(Text(archivePath_));
    if (!CreateFolderPath(archivePath)) {
        Refuse("Could not create archive path, if syntax is correct, make sure you have access to write to the "
               "drive.");
        return false;
    }
    // ApplyControls reads the field, not this local string, so the adjusted path has to be written
    // back. That happens only after the folder exists; a refused path stays as it was typed.
    archivePath_.setText(QString::fromStdString(archivePath));
    return true;
}

// Does not check the numbers or paths itself, so OK and Apply must call ValidateControls first. A
// failed lock is reported before anything is written.
bool COptionsDlg::ApplyControls()
{
    {
        const auto lock = settings_.Lock();
        if (!lock) {
            TellSettingsBusy();
            return false;
        }
        CameraSettings& camera = settings_.Cameras[slot_];
        camera.OverlayEffect = overlayEffect_.currentIndex();
        camera.EnableOverlay = Flag(enableOverlay_);
        camera.EnableStaticMotion = Flag(staticMotion_);
        camera.EnableArchiveMotion = Flag(archiveMotion_);
        camera.EnableStaticSave = Flag(staticSave_);
        camera.EnableArchving = Flag(archiving_);
        camera.HorzFlip = Flag(flipHorizontally_);
        camera.VertFlip = Flag(flipVertically_);
        camera.OverlayText = Text(overlayText_);
        // Checked already after OK and Apply. A chooser applies unchecked, and a period
        // the field would refuse is then left as stored: one of 0 would have the camera
        // save without pause.
        const SavePeriodRule period(settings_);
        if (const int64_t periodMs = ReadSecondsAsMs(Text(savePeriod_)); period.Allows(periodMs))
            period.Store(periodMs, settings_);
        camera.JpegQuality = Number(quality_);
        camera.StaticPathFile = Text(staticFile_);
        camera.ArchivePath = Text(archivePath_);
        camera.Days = Number(days_);
        camera.Hours = Number(hours_);
        camera.Minutes = Number(minutes_);
        camera.TriggerLevel = Number(triggerLevel_);
        camera.SaveCount = Number(saveCount_);
        camera.HORZ = SelectedText(horizontalAlign_);
        camera.VERT = SelectedText(verticalAlign_);
        camera.Rotation = SelectedText(rotation_);
    }
    // Placed after the inner block so that the lock taken there is released before the station
    // saves and reloads.
    station_.SaveAndReloadSettings();
    return true;
}

// The dialog closes only when both steps succeed; after a refusal or a busy lock it stays open
// with the typed values.
void COptionsDlg::OnOK()
{
    if (ValidateControls() && ApplyControls())
        accept();
}

void COptionsDlg::OnApply()
{
    // Filling again shows the values as stored rather than as typed: a quality entered as 080 is
    // stored as 80 and then reads "80".
    if (ValidateControls() && ApplyControls())
        FillControls();
}

void COptionsDlg::OnTextFont()
{
    // The font and colour are copied out together under one lock, to serve as the chooser's
    // starting values once it is released.
    std::optional<TextFontChoice> start;
    if (const auto lock = settings_.Lock())
        start = TextFontChoice{settings_.Cameras[slot_].OverlayFont, settings_.Cameras[slot_].TextColor};
    if (!start) {
        TellSettingsBusy();
        return;
    }
    // The chooser runs without the lock: the workers take it while it is open.
    const std::optional<TextFontChoice> chosen = hooks_.chooseFont(this, start->font, start->textColor);
    if (!chosen)
        return;
    {
        // Locked afresh, and the slot's entry is looked up again, because nothing read before the
        // chooser opened is protected any longer.
        const auto lock = settings_.Lock();
        if (!lock) {
            TellSettingsBusy();
            return;
        }
        settings_.Cameras[slot_].OverlayFont = chosen->font;
        settings_.Cameras[slot_].TextColor = chosen->textColor;
    }
    // ApplyControls does not touch the font or text colour, so they are stored above first and go
    // out with the same save. Its result can be ignored because it reports a busy lock itself.
    ApplyControls();
}

void COptionsDlg::OnBackgroundColor()
{
    // The optional tells a lock that was not had from a stored colour of 0.
    std::optional<uint32_t> start;
    if (const auto lock = settings_.Lock())
        start = settings_.Cameras[slot_].BackgroundColor;
    if (!start) {
        TellSettingsBusy();
        return;
    }
    const std::optional<uint32_t> chosen = hooks_.chooseColor(this, *start);
    if (!chosen)
        return;
    {
        const auto lock = settings_.Lock();
        if (!lock) {
            TellSettingsBusy();
            return;
        }
        // Follows the same order as the font: store the choice, release the lock, then let
        // ApplyControls store the other fields and save.
        settings_.Cameras[slot_].BackgroundColor = *chosen;
    }
    ApplyControls();
}

// Only shows the message; the caller must still return false to keep the values from being stored.
void COptionsDlg::Refuse(const std::string& text)
{
    messages_.Show(text, kInvalidValueCaption, MessageIcon::Warning);
}

void COptionsDlg::TellSettingsBusy()
{
    messages_.Show("The station is busy with its settings; nothing was changed. Please try again.", "Camera Options",
                   MessageIcon::Warning);
}

void COptionsDlg::keyPressEvent(QKeyEvent* event)
{
    // Keys not taken for the manual must reach QDialog, which handles Enter and Escape.
    if (!OpenManualOnF1(event, hooks_.openManual))
        QDialog::keyPressEvent(event);
}
