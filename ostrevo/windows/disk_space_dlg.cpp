/*
 * Lets the person view and change how much space must stay free on disks with archives, as a
 * percentage or in GB. Open fills the controls first and shows no dialog when the settings lock is
 * not obtained. FillControls collects the archive owners, surveys their disks and remembers the
 * smallest disk's size, which FloorTyped later uses to check the typed value. OK writes the floor
 * to the store, has the station reload and then closes; a refused value or a failed write leaves
 * the dialog open for another try.
 */
#include "ostrevo/windows/disk_space_dlg.h"

#include "common/size_text.h"
#include "common/text_format.h"
#include "ostrevo/archive/archive_disks.h"
#include "ostrevo/settings/free_space_floor.h"
#include "ostrevo/windows/dialog_units.h"
#include "ostrevo/windows/manual_key.h"
#include "ostrevo/windows/message_boxes.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr const char* kDiskSpaceCaption = "Disk Space";
constexpr const char* kPercentUnit = "%";
constexpr const char* kGigabyteUnit = "GB";
constexpr double kMBPerGB = 1024;

// A size in GB with at most three decimals and no trailing zeros: 5 MB shows as 0.005.
QString GigabytesText(int32_t sizeMB)
{
    // Three decimals are always printed, so the loop stops at the point at the latest and cannot
    // eat zeros of the whole part: 10240 MB goes from 10.000 to 10, and 1536 MB from 1.500 to 1.5.
    QString text = QString::number(sizeMB / kMBPerGB, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// The list must hold at least one folder, since front() on an empty vector is undefined. Three
// folders show as the first path and " and 2 more".
QString FoldersText(const std::vector<std::string>& folders)
{
    QString text = QString::fromStdString(folders.front());
    if (folders.size() > 1)
        text += QStringLiteral(" and %1 more").arg(folders.size() - 1);
    return text;
}

} // namespace

CDiskSpaceDlg::CDiskSpaceDlg(Station& station, UserMessages& messages, QWidget& owner, std::function<void()> openManual)
    : QDialog(&owner), station_(station), messages_(messages), openManual_(std::move(openManual))
{
    setWindowTitle(QString::fromLatin1(kDiskSpaceCaption));
    // Over the main window alone: the device setup window stays usable meanwhile.
    setWindowModality(Qt::WindowModal);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    PlaceControls();

    controls_[kFloorField] = &floor_;
    controls_[kUnitChoice] = &unit_;
    controls_[kDiskList] = &disks_;
    controls_[kOkButton] = &ok_;
    controls_[kCancelButton] = &cancel_;

    connect(&ok_, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(&cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CDiskSpaceDlg::PlaceControls()
{
    // The layout depends on the font set in the constructor just before this call.
    const DialogUnits units(font());
    setFixedSize(units.Size(300, 190));

    floorGroup_.setTitle(QStringLiteral("Free-space floor"));
    floorGroup_.setGeometry(units.Rect(7, 4, 286, 66));
    explanation_.setGeometry(units.Rect(14, 16, 272, 26));
    explanation_.setWordWrap(true);
    explanation_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    explanation_.setText(QStringLiteral(
        "When less than this is free on a disk that holds archives, the oldest archive images on that disk are "
        "deleted first, of every camera and every station copy, even within their retention. 0 % never deletes "
        "for space."));
    floorLabel_.setText(QStringLiteral("&Keep free on each disk:"));
    floorLabel_.setGeometry(units.Rect(14, 50, 84, 8));
    floorLabel_.setBuddy(&floor_);
    floor_.setGeometry(units.Rect(100, 47, 50, 14));
    unit_.addItem(QString::fromLatin1(kPercentUnit));
    unit_.addItem(QString::fromLatin1(kGigabyteUnit));
    unit_.setGeometry(units.Rect(154, 47, 34, 14));

    disksLabel_.setText(QStringLiteral("Disks with archives:"));
    disksLabel_.setGeometry(units.Rect(7, 76, 120, 8));
    disks_.setGeometry(units.Rect(7, 86, 286, 76));
    disks_.setColumnCount(4);
    disks_.setHeaderLabels({QStringLiteral("Archive folders"), QStringLiteral("Size"), QStringLiteral("Free"),
                            QStringLiteral("Archives use")});
    disks_.setRootIsDecorated(false);
    // The end of a path tells the folders apart.
    disks_.setTextElideMode(Qt::ElideMiddle);
    disks_.setSelectionMode(QAbstractItemView::NoSelection);
    disks_.setFocusPolicy(Qt::NoFocus);
    disks_.header()->setStretchLastSection(false);
    // The folder column takes the width the three size columns leave over, so long paths are
    // shortened and the sizes are not.
    disks_.header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
        disks_.header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    ok_.setText(QStringLiteral("&OK"));
    ok_.setGeometry(units.Rect(186, 169, 50, 14));
    ok_.setDefault(true);
    cancel_.setText(QStringLiteral("&Cancel"));
    cancel_.setGeometry(units.Rect(243, 169, 50, 14));
    cancel_.setAutoDefault(false);
    // Each call places its second control right after its first, so the calls must follow the
    // wanted order from left to right.
    QWidget::setTabOrder(&floor_, &unit_);
    QWidget::setTabOrder(&unit_, &ok_);
    QWidget::setTabOrder(&ok_, &cancel_);
}

// Returns Rejected without showing the dialog when the controls could not be filled, so a caller
// sees the same result as for Cancel.
int CDiskSpaceDlg::Open()
{
    return FillControls() ? exec() : QDialog::Rejected;
}

bool CDiskSpaceDlg::FillControls()
{
    std::vector<ArchiveOwner> owners;
    int cameraNumber = 0;
    {
        // The inner block ends the lock's life as soon as the camera number and the archive owners
        // are collected.
        const StationSettings& settings = station_.Settings();
        const auto lock = settings.Lock();
        if (!lock) {
            messages_.Show("The settings are in use by the station and could not be read. Please try again.", kDiskSpaceCaption,
                           MessageIcon::Warning);
            return false;
        }
        cameraNumber = settings.CameraNumber;
        for (int s = 0; s < kSlotCount; ++s)
            owners.push_back({settings.Cameras[s].ArchivePath, cameraNumber, s, settings.Cameras[s].StaticPathFile});
    }
    // The store and the disks are read without the settings lock, which the workers need.
    CRegistryStore store(station_.StorePath(), CRegistryStore::Access::ReadOnly);
    // A store without a readable floor shows the default-constructed one.
    const FreeSpaceFloor floor = ReadFreeSpaceFloor(store).value_or(FreeSpaceFloor{});
    // If the other copies' archives cannot be read, the survey goes on with this station's cameras
    // alone.
    if (const std::optional<std::vector<ArchiveOwner>> others = ReadOtherCopiesArchives(store, cameraNumber))
        owners.insert(owners.end(), others->begin(), others->end());

    // A size above 0 marks a floor given in GB; otherwise the percentage counts, including 0.
    if (floor.sizeMB > 0) {
        floor_.setText(GigabytesText(floor.sizeMB));
        unit_.setCurrentText(QString::fromLatin1(kGigabyteUnit));
    } else {
        floor_.setText(QString::number(floor.percent));
        unit_.setCurrentText(QString::fromLatin1(kPercentUnit));
    }

    disks_.clear();
    // Zero means that no disk has been seen yet. It is reset on each fill so that an earlier
    // survey does not count, and it stays 0 when the survey finds no disk.
    smallestDiskBytes_ = 0;
    for (const ArchiveDisk& disk : SurveyArchiveDisks(owners)) {
        // The row is created with the tree as its parent, which adds it and hands over ownership;
        // clear() above deletes such rows.
        auto* row = new QTreeWidgetItem(&disks_);
        row->setText(0, FoldersText(disk.folders));
        row->setToolTip(0, QString::fromStdString(disk.folders.front()));
        row->setText(1, QString::fromStdString(FormatSizeText(double(disk.totalBytes))));
        row->setText(2, QString::fromStdString(FormatSizeText(double(disk.availableBytes))));
        row->setText(3, QString::fromStdString(FormatSizeText(double(disk.archiveBytes))));
        for (int column = 1; column < 4; ++column)
            row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        // The first disk is taken in any case, later ones only if smaller: totals of 500, 200 and
        // 800 leave 200.
        if (smallestDiskBytes_ == 0 || disk.totalBytes < smallestDiskBytes_)
            smallestDiskBytes_ = disk.totalBytes;
    }
    return true;
}

// Turns the text and unit into a floor, or shows one message and returns nothing. It relies on
// FillControls having set smallestDiskBytes_.
std::optional<FreeSpaceFloor> CDiskSpaceDlg::FloorTyped()
{
    bool isNumber = false;
    // The C locale reads a decimal point whatever the desktop's language, which matches how
    // GigabytesText writes the value.
    const double value = QLocale::c().toDouble(floor_.text().trimmed(), &isNumber);
    const bool percent = unit_.currentText() == QLatin1String(kPercentUnit);
    // The finite check is separate because the conversion also accepts words such as inf and nan.
    // For a percentage, 5.0 passes and 2.5 is refused.
    if (!isNumber || !std::isfinite(value) || (percent && value != std::floor(value))) {
        messages_.Show(percent ? "Enter the free-space floor as a whole number of %."
                               : "Enter the free-space floor as a number of GB.",
                       kInvalidValueCaption, MessageIcon::Warning);
        return std::nullopt;
    }
    FreeSpaceFloor floor;
    // Clamping a percentage before the cast keeps it within int32_t: -40 becomes -1 and 1e12
    // becomes kMaxPercent + 1, both still out of range.
    if (percent) {
        // A value beyond the range stays beyond it, for the check below.
        floor.percent = static_cast<int32_t>(std::clamp(value, -1.0, FreeSpaceFloor::kMaxPercent + 1.0));
    } else if (value < 0) {
        messages_.Show("The free-space floor cannot be less than 0 GB.", kInvalidValueCaption, MessageIcon::Warning);
        return std::nullopt;
    } else {
        // 0 GB keeps nothing free, as 0 % does.
        const double sizeMB = std::round(value * kMBPerGB);
        // 1.5 GB gives 1536 MB with the default percentage beside it. 0.0004 GB is 0.4096 MB,
        // rounds to 0 and so sets the percentage to 0 too.
        floor.percent = sizeMB > 0 ? FreeSpaceFloor::kDefaultPercent : 0;
        // Converting a double beyond int32_t is undefined, so large sizes are capped first:
        // 3000000 GB would be 3072000000 MB and becomes 2147483647.
        floor.sizeMB = sizeMB > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                    : static_cast<int32_t>(sizeMB);
    }
    // One floor applies to each disk, so it is checked against the smallest one.
    if (const std::optional<std::string> problem = FreeSpaceFloorProblem(floor, smallestDiskBytes_)) {
        messages_.Show(*problem, kInvalidValueCaption, MessageIcon::Warning);
        return std::nullopt;
    }
    return floor;
}

void CDiskSpaceDlg::OkClicked()
{
    const std::optional<FreeSpaceFloor> floor = FloorTyped();
    if (!floor)
        return;
    // Opened without ReadOnly, unlike in FillControls, because the floor is written here. The
    // write must come before the reload, which would otherwise pick up the old floor.
    CRegistryStore store(station_.StorePath());
    if (!WriteFreeSpaceFloor(store, *floor)) {
        messages_.Show("The free-space floor could not be saved to " + station_.StorePath() + ". Please try again.",
                       kDiskSpaceCaption, MessageIcon::Warning);
        return;
    }
    // The archive keeper reads the floor again at its reload.
    station_.SaveAndReloadSettings();
    accept();
}

QWidget* CDiskSpaceDlg::Control(int controlId) const
{
    return FindControl(controls_, controlId);
}

// Keys other than the manual's go on to QDialog, where Escape cancels the dialog.
void CDiskSpaceDlg::keyPressEvent(QKeyEvent* event)
{
    if (!OpenManualOnF1(event, openManual_))
        QDialog::keyPressEvent(event);
}
