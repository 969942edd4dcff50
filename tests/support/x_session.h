#pragma once
// A desktop for the tests of what a person does with the windows: an X server (Xvfb), a
// window manager (openbox) and a tray host (trayer) on it; xdotool moves the pointer and
// presses keys as a person would, and window_grab takes pictures of what the server
// shows. Everything started here ends with the object.

#include "support/screenshot_file.h"
#include "support/session_programs.h"
#include "support/wait_until.h"
#include "support/xvfb_server.h"

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

class XSession {
public:
    static constexpr int kLimitMs = XvfbServer::kLimitMs;

    // The programs a desktop needs that this machine lacks, or nothing.
    static QStringList MissingPrograms()
    {
        QStringList missing;
        for (const char* program : {"Xvfb", "openbox", "trayer", "xdotool", "xprop"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                missing << QString::fromLatin1(program);
        }
        return missing;
    }

    XSession()
    {
        if (server_.Display().isEmpty()) {
            problem_ = QStringLiteral("the X server did not start");
            return;
        }
        // The tray host docks itself through the window manager, so it starts after it. A
        // window manager started as the server comes up may find no display yet, and ends.
        bool managed = false;
        for (int attempt = 0; attempt < 5 && !managed; ++attempt) {
            Launch(windowManager_, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            managed = WaitUntil([&] {
                return windowManager_.state() == QProcess::NotRunning || Xdotool({QStringLiteral("get_desktop")}).has_value();
            }, kLimitMs) && windowManager_.state() == QProcess::Running;
        }
        if (!managed) {
            problem_ = QStringLiteral("the window manager did not start on %1: ").arg(server_.Display())
                       + QString::fromLocal8Bit(windowManager_.readAllStandardError());
            return;
        }
        Launch(trayHost_, QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
        if (!WaitUntil([&] { return !Windows(QStringLiteral("^panel$")).isEmpty(); }, kLimitMs))
            problem_ = QStringLiteral("the tray host did not start: ") + QString::fromLocal8Bit(trayHost_.readAllStandardError());
    }
    ~XSession()
    {
        for (QProcess* process : {&trayHost_, &windowManager_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(kLimitMs);
            }
        }
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // What did not start, or nothing when the desktop is ready.
    const QString& Problem() const { return problem_; }
    // What a program needs in its environment to show its windows here.
    std::map<QString, QString> ProgramEnvironment() const
    {
        return {{QStringLiteral("DISPLAY"), server_.Display()}, {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}};
    }

    // The first shown window whose title matches the pattern, once there is one; empty
    // when none comes.
    QString WaitForWindow(const QString& titlePattern) const
    {
        QString window;
        WaitUntil([&] {
            const QStringList found = Windows(titlePattern);
            window = found.isEmpty() ? QString() : found.front();
            return !window.isEmpty();
        }, kLimitMs);
        return window;
    }
    // The shown windows whose title matches the pattern (case is ignored), by id.
    QStringList Windows(const QString& titlePattern) const
    {
        return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern})
            .value_or(QString())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The shown windows of a program no larger than this: its icons in the tray.
    QStringList SmallWindowsOf(const QString& program, int largest = 64) const
    {
        QStringList small;
        const QString found =
            Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"), program})
                .value_or(QString());
        for (const QString& window : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRect place = Geometry(window);
            if (place.isValid() && place.width() <= largest && place.height() <= largest)
                small << window;
        }
        return small;
    }
    // Where the window's inside begins on the screen.
    std::optional<QPoint> InsideTopLeft(const QString& window) const
    {
        const QRect inside = Geometry(window);
        const std::optional<QMargins> frame = FrameExtents(window);
        if (!inside.isValid() || !frame)
            return std::nullopt;
        // xdotool counts a framed window's offset in its frame twice.
        return inside.topLeft() - QPoint(frame->left(), frame->top());
    }
    // A point in the middle of the window's caption, drawn by the window manager above it.
    std::optional<QPoint> CaptionPoint(const QString& window) const
    {
        const std::optional<QPoint> inside = InsideTopLeft(window);
        const std::optional<QMargins> frame = FrameExtents(window);
        if (!inside || !frame)
            return std::nullopt;
        return *inside + QPoint(Geometry(window).width() / 2, -frame->top() / 2);
    }
    // The size of the window with the frame the window manager put around it.
    std::optional<QSize> OuterSize(const QString& window) const
    {
        const QRect inside = Geometry(window);
        const std::optional<QMargins> frame = FrameExtents(window);
        if (!inside.isValid() || !frame)
            return std::nullopt;
        return inside.marginsAdded(*frame).size();
    }
    // Where the window's inside is on the screen, as xdotool reports it (the difference of
    // two framed windows' places is exact); empty when the window is gone.
    QRect Geometry(const QString& window) const
    {
        const std::optional<QString> shell =
            Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        if (!shell)
            return {};
        std::map<QString, int> values;
        for (const QString& line : shell->split(QLatin1Char('\n'))) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals > 0)
                values[line.left(equals)] = line.mid(equals + 1).toInt();
        }
        return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
    }

    // Gives the window the keyboard, then presses the keys (xdotool's names: "F2", "alt+F4").
    bool PressKeys(const QString& window, const QStringList& keys) const
    {
        return Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}).has_value()
               && Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys).has_value();
    }
    bool Click(QPoint at) const
    {
        return Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                        QStringLiteral("click"), QStringLiteral("1")})
            .has_value();
    }
    bool DoubleClick(QPoint at) const
    {
        return Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                        QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                        QStringLiteral("80"), QStringLiteral("1")})
            .has_value();
    }

    // A picture of the window as the server shows it, also kept in the file; null when none.
    QImage Grab(const QString& window, const std::string& file) const
    {
        QProcess grab;
        Prepare(grab);
        grab.start(QStringLiteral(WINDOW_GRAB_PROGRAM), {window, QString::fromStdString(file)});
        if (!grab.waitForFinished(kLimitMs) || grab.exitStatus() != QProcess::NormalExit || grab.exitCode() != 0)
            return {};
        return QImage(QString::fromStdString(file));
    }

    // Runs xdotool; what it printed, or nothing when it failed.
    std::optional<QString> Xdotool(const QStringList& arguments) const
    {
        return Run(QStringLiteral("xdotool"), arguments);
    }

private:
    // The widths of the frame the window manager put around the window.
    std::optional<QMargins> FrameExtents(const QString& window) const
    {
        // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
        const std::optional<QString> property =
            Run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
        if (!property || !property->contains(QLatin1Char('=')))
            return std::nullopt;
        const QStringList widths = property->section(QLatin1Char('='), 1).split(QLatin1Char(','));
        if (widths.size() != 4)
            return std::nullopt;
        return QMargins(widths[0].trimmed().toInt(), widths[2].trimmed().toInt(), widths[1].trimmed().toInt(),
                        widths[3].trimmed().toInt());
    }
    std::optional<QString> Run(const QString& program, const QStringList& arguments) const
    {
        QProcess tool;
        Prepare(tool);
        tool.start(program, arguments);
        if (!tool.waitForFinished(kLimitMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    void Prepare(QProcess& process) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : ProgramEnvironment())
            environment.insert(name, value);
        process.setProcessEnvironment(environment);
    }
    void Launch(QProcess& process, const QString& program, const QStringList& arguments)
    {
        Prepare(process);
        StartQuietly(process, program, arguments, kLimitMs);
    }

    XvfbServer server_;
    QProcess windowManager_;
    QProcess trayHost_;
    QString problem_;
};
