#pragma once
// A test suite on a desktop's media session (pipewire_session.h): one session for the
// suite, made before anything in the process lists devices and ended after its last test,
// with its virtual camera plugged in afresh at the start of every test. A machine without
// the session's packages skips the tests, naming the packages.

#include "ostrevo/capture/monitored_devices.h"
#include "support/pipewire_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

template <typename Base = ::testing::Test>
class PipeWireSuite : public Base {
protected:
    static void SetUpTestSuite()
    {
        missing_ = PipeWireSession::MissingPackages();
        if (missing_.isEmpty())
            session_ = std::make_unique<PipeWireSession>();
    }
    static void TearDownTestSuite() { session_.reset(); }

    void SetUp() override
    {
        if (!missing_.isEmpty())
            GTEST_SKIP() << "needs the packages " << missing_.join(QStringLiteral(", ")).toStdString();
        ASSERT_TRUE(session_->Problem().isEmpty()) << session_->Problem().toStdString();
        // Every test gets a camera process of its own: one that a program watched may end
        // when that program leaves, which an earlier test's station did.
        session_->UnplugCamera();
        ASSERT_TRUE(WaitUntil([] { return CameraPosition() < 0; }, PipeWireSession::kLimitMs));
        ASSERT_TRUE(session_->PlugCamera()) << session_->Problem().toStdString();
        ASSERT_TRUE(WaitUntil([] { return CameraPosition() >= 0; }, PipeWireSession::kLimitMs))
            << "the virtual camera was never listed";
    }

    static PipeWireSession& Session() { return *session_; }

    // The virtual camera's position in the device list, or -1 while it is not listed.
    static int CameraPosition()
    {
        const auto devices = EnumerateMonitoredDevices();
        for (size_t i = 0; i < devices.size(); ++i) {
            if (devices[i]->FriendlyName() == std::string(PipeWireSession::kCameraName))
                return static_cast<int>(i);
        }
        return -1;
    }

private:
    static inline QStringList missing_;
    static inline std::unique_ptr<PipeWireSession> session_;
};
