#pragma once
// The station program as child processes on the simulated devices, with the store,
// archives and lock files of every copy in one temporary folder; what a copy writes to
// its error stream is collected whole, however it arrives.

#include "common/registry_store.h"
#include "ostrevo/settings/settings_persistence.h"
#include "support/scoped_env.h"
#include "support/seeded_store.h"
#include "support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class StationProcesses {
public:
    static constexpr const char* kStationPath = OSTREVO_BINARY_DIR "/bin/ostrevo";

    StationProcesses() = default;
    ~StationProcesses()
    {
        for (auto& process : processes_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }
    StationProcesses(const StationProcesses&) = delete;
    StationProcesses& operator=(const StationProcesses&) = delete;

    std::string File(const std::string& name) const { return dir_.File(name); }
    std::string Cameras() const { return dir_.File("cameras"); }
    std::string StorePath() const { return storePath_.empty() ? dir_.File("registry.sqlite") : storePath_; }
    // The copies started from now on use this store file.
    void UseStore(const std::string& path) { storePath_ = path; }
    std::string LockFolder() const { return dir_.File("run") + "/ostrevo"; }
    std::string Archive(int camera, char letter) const
    {
        return Cameras() + "/Camera" + std::to_string(camera) + letter + "/";
    }

    // Writes the settings another run would have saved, and makes the archive folders.
    void SeedStore(int camera, const StoreChange& change)
    {
        const ScopedEnv cameras("OSTREVO_CAMERAS_DIR", Cameras());
        std::vector<std::string> archives;
        ASSERT_TRUE(SeedStationStore(StorePath(), camera, [&](StationSettings& settings, StationPersistentState& state) {
            change(settings, state);
            for (const CameraSettings& slot : settings.Cameras)
                archives.push_back(slot.ArchivePath);
        }));
        for (const std::string& archive : archives)
            std::filesystem::create_directories(archive);
    }

    int32_t StoredValue(const std::string& key, const std::string& name) const
    {
        CRegistryStore store(StorePath(), CRegistryStore::Access::ReadOnly);
        store.SetRootKey(CRegistryStore::kLocalMachine);
        store.OpenKey(key, false);
        return store.ReadDWORD(name, -1);
    }

    // Starts a copy; environment entries given replace the prepared ones.
    QProcess& Start(const QStringList& arguments = {}, const std::map<QString, QString>& environmentChanges = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        environment.insert("OSTREVO_REGISTRY", QString::fromStdString(StorePath()));
        environment.insert("OSTREVO_CAMERAS_DIR", QString::fromStdString(Cameras()));
        environment.insert("OSTREVO_SIMULATED_DEVICES", "1");
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.File("run")));
        std::filesystem::create_directories(dir_.File("run"));
        for (const auto& [name, value] : environmentChanges)
            environment.insert(name, value);
        process->setProcessEnvironment(environment);
        process->start(kStationPath, arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        processes_.push_back(std::move(process));
        return *processes_.back();
    }

    // Everything the copy has written to its error stream so far.
    const std::string& Errors(QProcess& process)
    {
        std::string& collected = errors_[&process];
        collected += process.readAllStandardError().toStdString();
        return collected;
    }

    // Occurrences of text in the copy's error stream so far.
    int ErrorCount(QProcess& process, const std::string& text)
    {
        const std::string& errors = Errors(process);
        int count = 0;
        for (size_t at = errors.find(text); at != std::string::npos; at = errors.find(text, at + text.size()))
            ++count;
        return count;
    }

    // SIGTERM, then the exit status of a clean stop.
    static int Stop(QProcess& process)
    {
        process.terminate();
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }

private:
    TempDir dir_;
    std::string storePath_;
    std::vector<std::unique_ptr<QProcess>> processes_;
    std::map<QProcess*, std::string> errors_;
};
