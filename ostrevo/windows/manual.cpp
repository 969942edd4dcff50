#include "ostrevo/windows/manual.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QString>
#include <QUrl>

namespace {

constexpr const char* kManualCaption = "Manual";

} // namespace

std::string ManualPath(const std::string& programPath)
{
    return programPath + ".html";
}

bool OpenManual(const std::string& programPath, UserMessages& messages)
{
    const std::string path = ManualPath(programPath);
    const QFileInfo manual(QString::fromStdString(path));
    if (!manual.isFile()) {
        messages.Show("The manual " + path + " is missing. It is installed beside the program; the sources "
                      "hold it as docs/manual.md.",
                      kManualCaption, MessageIcon::Warning);
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual.absoluteFilePath()))) {
        messages.Show("The manual " + path + " could not be opened: the desktop has no program for HTML files.",
                      kManualCaption, MessageIcon::Warning);
        return false;
    }
    return true;
}
