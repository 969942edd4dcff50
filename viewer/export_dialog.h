#pragma once
// Export Clip: the person chooses a range of the archive shown (two times, each of which
// can be taken from the image shown) and a file, and exports the range as a video
// (ClipExport) with a progress bar and Cancel. The export runs on a thread of its own;
// the dialog stays usable and the player untouched. Window thread only.

#include "viewer/clip_export.h"

#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <thread>

class PlayerModel;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    // The player must outlive the dialog. available tells whether an encoder is installed.
    ExportDialog(PlayerModel& player, QWidget* parent = nullptr, ElementAvailable available = InstalledElement);
    ~ExportDialog() override;

    // Starts the export of the range to the file in the file field; false (and the reason
    // in the status line) when there is nothing to export.
    bool StartExport();
    void SetRange(int64_t fromTime, int64_t toTime);
    void SetFilePath(const QString& path) { file_.setText(path); }
    bool Exporting() const { return exportThread_.joinable() && !finished_; }
    QString StatusText() const { return status_.text(); }
    QProgressBar& Progress() { return progress_; }
    QPushButton& CancelButton() { return cancel_; }

Q_SIGNALS:
    void ExportFinished(const QString& message, bool done);

protected:
    void reject() override;

private:
    void Browse();
    void Finish(const ClipExportResult& result);
    void TakeShownTime(QDateTimeEdit& field);

    PlayerModel& player_;
    ElementAvailable available_;
    QLabel fromLabel_{QStringLiteral("&From:"), this};
    QDateTimeEdit from_{this};
    QPushButton fromShown_{QStringLiteral("Shown &Image"), this};
    QLabel toLabel_{QStringLiteral("&To:"), this};
    QDateTimeEdit to_{this};
    QPushButton toShown_{QStringLiteral("Shown I&mage"), this};
    QLabel fileLabel_{QStringLiteral("F&ile:"), this};
    QLineEdit file_{this};
    QPushButton browse_{QStringLiteral("&Browse..."), this};
    QProgressBar progress_{this};
    QLabel status_{this};
    QPushButton export_{QStringLiteral("&Export"), this};
    QPushButton cancel_{QStringLiteral("Close"), this};

    std::atomic<bool> cancelRequested_{false};
    bool finished_ = false;
    // Declared last: joined first, after a cancel.
    std::jthread exportThread_;
};
