#pragma once
// A desktop's media session of the test's own, as a Linux desktop runs it for its user: a
// private runtime folder, a D-Bus session bus, the PipeWire server and its session
// manager (WirePlumber), and a virtual camera that offers "640x480 16 bit" (YUYV at 15
// frames a second) as a desktop's webcam does through PipeWire. The camera can be
// unplugged (its process ends) and plugged in again. This process and the programs the
// test starts reach the session through the environment it sets; everything started here
// ends with the object, and the environment is put back.
//
// GStreamer's PipeWire provider connects once per process, to the session that is there
// when the process first lists its devices, and stays connected: a test program makes
// one session at a time, before it lists any device.

#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/device/gst_setup.h"
#include "support/scoped_env.h"
#include "support/session_programs.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class PipeWireSession {
public:
    static constexpr int kLimitMs = 20000;
    static constexpr const char* kCameraName = "DeskCam";
    static constexpr const char* kCameraFormat = "640x480 16 bit";

    // The packages whose programs or GStreamer elements this machine lacks, or nothing.
    static QStringList MissingPackages()
    {
        QStringList missing;
        const std::pair<const char*, const char*> programs[] = {
            {"dbus-daemon", "dbus"}, {"pipewire", "pipewire"}, {"wireplumber", "wireplumber"},
            {"pw-cli", "pipewire"}, {"gst-launch-1.0", "gstreamer1.0-tools"}};
        for (const auto& [program, package] : programs) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty() && !missing.contains(package))
                missing << QString::fromLatin1(package);
        }
        const bool elements = EnsureGstInitialized() && GstObjectPtr<GstElementFactory>(gst_element_factory_find("pipewiresrc"))
                              && GstObjectPtr<GstElementFactory>(gst_element_factory_find("pipewiresink"));
        if (!elements)
            missing << QStringLiteral("gstreamer1.0-pipewire");
        return missing;
    }

    PipeWireSession()
    {
        for (const char* folder : {"run", "state", "config"})
            std::filesystem::create_directories(dir_.File(folder));
        std::filesystem::permissions(dir_.File("run"), std::filesystem::perms::owner_all);
        const std::string runtime = dir_.File("run");
        Prepare(bus_);
        const SessionBusStart bus =
            StartSessionBus(bus_, kLimitMs, QStringLiteral("unix:path=") + QString::fromStdString(dir_.File("run/bus")));
        if (bus.address.isEmpty()) {
            problem_ = bus.problem;
            return;
        }
        busAddress_ = bus.address;
        environment_ = {{QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime)},
                        {QStringLiteral("PIPEWIRE_RUNTIME_DIR"), QString::fromStdString(runtime)},
                        {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_}};
        for (const auto& [name, value] : environment_)
            env_.push_back(std::make_unique<ScopedEnv>(name.toLocal8Bit().constData(), value.toStdString()));

        Launch(server_, QStringLiteral("pipewire"), {});
        if (!WaitUntil([&] { return server_.state() != QProcess::Running || QFileInfo::exists(Runtime("pipewire-0")); },
                       kLimitMs)
            || server_.state() != QProcess::Running) {
            problem_ = QStringLiteral("pipewire did not start: ") + QString::fromLocal8Bit(server_.readAllStandardError());
            return;
        }
        Launch(sessionManager_, QStringLiteral("wireplumber"), {});
        // The session manager links a capture stream to its camera; until it is there a
        // stream waits for nothing.
        if (!WaitUntil([&] { return sessionManager_.state() != QProcess::Running || Clients().contains("WirePlumber"); },
                       kLimitMs)
            || sessionManager_.state() != QProcess::Running) {
            problem_ = QStringLiteral("wireplumber did not start: ") + QString::fromLocal8Bit(sessionManager_.readAllStandardError());
            return;
        }
        PlugCamera();
    }
    ~PipeWireSession()
    {
        for (QProcess* process : {&camera_, &sessionManager_, &server_, &bus_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(kLimitMs)) {
                    process->kill();
                    process->waitForFinished(kLimitMs);
                }
            }
        }
    }
    PipeWireSession(const PipeWireSession&) = delete;
    PipeWireSession& operator=(const PipeWireSession&) = delete;

    // What did not start, or nothing when the session and its camera run.
    const QString& Problem() const { return problem_; }
    // What a program needs in its environment to use the session. A station started with
    // it keeps its own runtime folder for its camera numbers: PipeWire is found by
    // PIPEWIRE_RUNTIME_DIR first.
    std::map<QString, QString> ProgramEnvironment() const
    {
        return {{QStringLiteral("PIPEWIRE_RUNTIME_DIR"), environment_.at(QStringLiteral("PIPEWIRE_RUNTIME_DIR"))},
                {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_}};
    }

    // Starts the camera's process; false when it does not run. Its node is in the server
    // once the device monitor lists it.
    bool PlugCamera()
    {
        if (camera_.state() != QProcess::NotRunning)
            return true;
        Launch(camera_, QStringLiteral("gst-launch-1.0"),
               {QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"), QStringLiteral("!"),
                QStringLiteral("video/x-raw,format=YUY2,width=640,height=480,framerate=15/1"), QStringLiteral("!"),
                QStringLiteral("pipewiresink"), QStringLiteral("mode=provide"),
                QStringLiteral("stream-properties=props,media.class=Video/Source,node.description=")
                    + QString::fromLatin1(kCameraName)});
        if (camera_.state() != QProcess::Running) {
            problem_ = QStringLiteral("the virtual camera did not start: ") + QString::fromLocal8Bit(camera_.readAllStandardError());
            return false;
        }
        return true;
    }
    // Ends the camera's process, as a camera is unplugged.
    void UnplugCamera()
    {
        if (camera_.state() == QProcess::NotRunning)
            return;
        camera_.kill();
        camera_.waitForFinished(kLimitMs);
    }
    bool CameraRunning() const { return camera_.state() == QProcess::Running; }

private:
    QString Runtime(const char* name) const { return QString::fromStdString(dir_.File(std::string("run/") + name)); }

    // The names of the programs connected to the server.
    QString Clients() const
    {
        QProcess list;
        Prepare(list);
        list.start(QStringLiteral("pw-cli"), {QStringLiteral("info"), QStringLiteral("all")});
        if (!list.waitForFinished(kLimitMs))
            return {};
        return QString::fromLocal8Bit(list.readAllStandardOutput());
    }
    void Prepare(QProcess& process) const
    {
        // A test process that dies (a crash, a sanitizer's stop) takes the session with it.
        process.setChildProcessModifier([parent = getpid()] {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
        });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment_)
            environment.insert(name, value);
        // The server and its session manager keep their state and read their settings
        // here, never in the user's own folders.
        environment.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString(dir_.File("state")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(dir_.File("config")));
        process.setProcessEnvironment(environment);
    }
    void Launch(QProcess& process, const QString& program, const QStringList& arguments)
    {
        Prepare(process);
        StartQuietly(process, program, arguments, kLimitMs);
    }

    TempDir dir_;
    QProcess bus_;
    QString busAddress_;
    std::map<QString, QString> environment_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    QProcess server_;
    QProcess sessionManager_;
    QProcess camera_;
    QString problem_;
};
