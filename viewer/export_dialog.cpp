/*
 * Turns two times and a file name into frames and runs ExportClip on a worker thread. StartExport
 * copies the names, times and path first, so the worker touches neither the player nor the
 * widgets. Progress and the result come back as queued calls that run on the window thread, the
 * one to Finish last. The two threads share cancelRequested_, which is atomic; finished_ is used
 * on the window thread alone.
 */
#include "viewer/export_dialog.h"

#include "viewer/image_time.h"
#include "viewer/player_model.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

} // namespace

ExportDialog::ExportDialog(PlayerModel& player, QWidget* parent, ElementAvailable available)
    : QDialog(parent), player_(player), available_(std::move(available))
{
    setWindowTitle(QStringLiteral("Export Clip"));
    auto grid = std::make_unique<QGridLayout>();
    for (QDateTimeEdit* field : {&from_, &to_}) {
        field->setDisplayFormat(kTimeFormat);
        field->setTimeSpec(Qt::LocalTime);
    }
    // The letter after & in a label moves the focus to its buddy.
    fromLabel_.setBuddy(&from_);
    toLabel_.setBuddy(&to_);
    fileLabel_.setBuddy(&file_);
    grid->addWidget(&fromLabel_, 0, 0);
    grid->addWidget(&from_, 0, 1);
    grid->addWidget(&fromShown_, 0, 2);
    grid->addWidget(&toLabel_, 1, 0);
    grid->addWidget(&to_, 1, 1);
    grid->addWidget(&toShown_, 1, 2);
    grid->addWidget(&fileLabel_, 2, 0);
    grid->addWidget(&file_, 2, 1);
    grid->addWidget(&browse_, 2, 2);
    grid->addWidget(&progress_, 3, 0, 1, 3);
    status_.setWordWrap(true);
    grid->addWidget(&status_, 4, 0, 1, 3);
    auto buttons = std::make_unique<QHBoxLayout>();
    buttons->addStretch();
    buttons->addWidget(&export_);
    buttons->addWidget(&cancel_);
    grid->addLayout(buttons.release(), 5, 0, 1, 3); // owned by the grid
    setLayout(grid.release());                      // owned by the dialog
    // Not 0..0, which Qt shows as a busy bar.
    progress_.setRange(0, 1);
    progress_.setValue(0);
    file_.setMinimumWidth(260);

    // The first range runs from the image shown to the last one. With an empty list both lookups
    // give none and the fields fall back to time 0.
    const int count = player_.Archive().Count();
    const std::optional<uint32_t> shown = player_.Archive().TimeAt(player_.Position());
    const std::optional<uint32_t> last = player_.Archive().TimeAt(count - 1);
    SetRange(shown ? *shown : 0, last ? *last : 0);

    connect(&fromShown_, &QPushButton::clicked, this, [this] { TakeShownTime(from_); });
    connect(&toShown_, &QPushButton::clicked, this, [this] { TakeShownTime(to_); });
    connect(&browse_, &QPushButton::clicked, this, &ExportDialog::Browse);
    connect(&export_, &QPushButton::clicked, this, &ExportDialog::StartExport);
    connect(&cancel_, &QPushButton::clicked, this, &ExportDialog::reject);
    export_.setDefault(true);
}

ExportDialog::~ExportDialog()
{
    // The worker looks at this flag, not at the jthread's own stop request; without it the join
    // that follows would last as long as the rest of the export.
    cancelRequested_ = true;
}

void ExportDialog::SetRange(int64_t fromTime, int64_t toTime)
{
    from_.setDateTime(QDateTime::fromSecsSinceEpoch(fromTime));
    to_.setDateTime(QDateTime::fromSecsSinceEpoch(toTime));
}

void ExportDialog::TakeShownTime(QDateTimeEdit& field)
{
    // With no image shown, the field keeps its time.
    if (const std::optional<uint32_t> shown = player_.Archive().TimeAt(player_.Position()))
        field.setDateTime(QDateTime::fromSecsSinceEpoch(*shown));
}

void ExportDialog::Browse()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Clip"), file_.text(),
                                                      QStringLiteral("MP4 video (*.mp4);;All files (*)"));
    // The path is empty when the person cancels the choice; the earlier text then stays.
    if (!path.isEmpty())
        file_.setText(path);
}

bool ExportDialog::StartExport()
{
    if (Exporting())
        return false;
    const int64_t fromTime = WallClockToTimeValue(from_.dateTime());
    const int64_t toTime = WallClockToTimeValue(to_.dateTime());
    // Both ends are included, so the same time in both fields takes all images of that second.
    const std::optional<std::pair<int, int>> range = player_.Archive().Between(fromTime, toTime);
    if (!range) {
        status_.setText(QStringLiteral("There are no images from %1 to %2.")
                            .arg(from_.dateTime().toString(kTimeFormat), to_.dateTime().toString(kTimeFormat)));
        return false;
    }
    if (file_.text().isEmpty()) {
        status_.setText(QStringLiteral("Choose the file to export to."));
        return false;
    }
    const std::vector<std::string> names = player_.Archive().Names();
    const std::vector<uint32_t> times = player_.Archive().Times();
    // Between, Names and Times each take the list's lock separately, so the list can change from
    // one call to the next; the sizes are compared before the range is used as indices.
    if (static_cast<size_t>(range->second) >= names.size() || names.size() != times.size())
        return false; // the list changed since: a new listing runs
    const auto first = static_cast<size_t>(range->first);
    // One past the last image, as the range includes it: 3..5 copies the indices 3, 4 and 5.
    const auto end = static_cast<size_t>(range->second) + 1;
    std::vector<ClipFrame> frames =
        ClipFrames(player_.Folder(), std::vector<std::string>(names.begin() + first, names.begin() + end),
                   std::vector<uint32_t>(times.begin() + first, times.begin() + end));

    // A finished worker stays joinable until it is joined. Its last act was to queue Finish, so
    // this wait is short.
    if (exportThread_.joinable())
        exportThread_.join();
    // Both are reset before the thread starts: an old cancel would stop the new export at once,
    // and an old finished_ would make Exporting() false while it runs.
    cancelRequested_ = false;
    finished_ = false;
    progress_.setRange(0, static_cast<int>(frames.size()));
    progress_.setValue(0);
    status_.setText(QStringLiteral("Exporting %1 images...").arg(frames.size()));
    export_.setEnabled(false);
    cancel_.setText(QStringLiteral("Cancel"));
    // The path is copied here on the window thread, so the file field can be edited during the
    // export.
    exportThread_ = std::jthread([this, frames = std::move(frames), path = file_.text().toStdString()] {
        ClipExportHooks hooks;
        hooks.available = available_;
        hooks.cancel = &cancelRequested_;
        hooks.progress = [this](int done, int) {
            // Queued because widgets may be touched only on the window thread; done is captured by
            // value, as the call runs later.
            QMetaObject::invokeMethod(this, [this, done] { progress_.setValue(done); }, Qt::QueuedConnection);
        };
        const ClipExportResult result = ExportClip(frames, path, hooks);
        // Queued after the last progress call, and the calls run in order, so the bar is up to
        // date when Finish runs.
        QMetaObject::invokeMethod(this, [this, result] { Finish(result); }, Qt::QueuedConnection);
    });
    return true;
}

void ExportDialog::Finish(const ClipExportResult& result)
{
    // Set before the signal goes out, so a slot connected to it already finds Exporting() false
    // and may start another export.
    finished_ = true;
    export_.setEnabled(true);
    cancel_.setText(QStringLiteral("Close"));
    const QString message = QString::fromStdString(result.message);
    status_.setText(message);
    Q_EMIT ExportFinished(message, result.outcome == ClipExportResult::Outcome::kDone);
}

// Cancel while exporting stops the export (its file is not written); otherwise it closes.
void ExportDialog::reject()
{
    // Escape and the window's close button lead here too, so they do not close the dialog during
    // an export either. It stays open for Finish to show the outcome, and the next call closes it.
    if (Exporting()) {
        cancelRequested_ = true;
        return;
    }
    QDialog::reject();
}
