// The remote view's server through a real HTTPS client: what it serves behind its login,
// what it refuses, and how it keeps many viewers apart. A thread stands in for the image
// worker and publishes a slot's pictures.

#include "ostrevo/remote/remote_view_server.h"

#include "ostrevo/pipeline/jpeg_writer.h"
#include "ostrevo/remote/password_hash.h"
#include "ostrevo/remote/tls_identity.h"
#include "support/recording_display.h"
#include "support/remote_client.h"
#include "support/temp_dir.h"
#include "support/test_frames.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// Runs a RemoteViewServer over camera views the tests fill, and sends it requests through
// RunRemoteClient, which gives back the answer as JSON. SetUp prepares the TLS identity, the
// settings and a still picture in slot A; a test may then change settings or limits and start the
// publisher before it calls StartServer. Url and Get come after that, since they need the running
// server's port. The server asks the fixture for the time, so a test ends a lockout by moving now
// instead of waiting.
const RemoteLogin kLogin{"keeper", "correct horse battery"};

#ifdef __SANITIZE_ADDRESS__
// The address sanitizer keeps freed blocks in its quarantine, 256 MB unless told.
constexpr int64_t kSanitizerQuarantine = int64_t{256} << 20;
#else
// Added to the memory bound of the crowd test, which a build without the sanitizer must meet as it
// stands.
constexpr int64_t kSanitizerQuarantine = 0;
#endif

// The memory the test process holds now.
int64_t ResidentBytes()
{
    // The kernel gives the figure in kB, as in "VmRSS:   20480 kB". Cutting six characters drops
    // the label, stoll skips the blanks and stops at the unit, and 20480 times 1024 gives 20971520
    // bytes.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    // Reached where there is no such file or line, as on a system without /proc; the caller sees
    // 0, not an error.
    return 0;
}

// The server is handed the views, a pointer to the identity and callbacks that capture the
// fixture, so all of these must outlive it. It is the last member for that reason, and TearDown
// lets it go before anything else.
class RemoteViewServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string problem;
        const std::optional<TlsIdentity> made = StationTlsIdentity(files, problem);
        ASSERT_TRUE(made) << problem;
        identity = *made;
        settings.enabled = true;
        // Port 0 lets the system pick a free one, so test runs do not collide; Url asks the server
        // which it got.
        settings.port = 0;
        settings.userName = kLogin.user;
        settings.passwordHash = MakePasswordHash(kLogin.password).value_or("");
        // Slot A has a picture from the start, so tests that never publish still have something to
        // fetch.
        views[0].SetImage(test_frames::SolidFrame(320, 240, 24, 0x3366CC), false);
    }

    void TearDown() override
    {
        server.reset();
        // Ends the publisher's loop after its current round, at most about one 50 ms sleep away.
        // The join is needed because destroying a running std::thread ends the process, and
        // joinable is false in tests that never started it.
        publishing = false;
        if (publisher.joinable())
            publisher.join();
    }

    // Publishes a new picture of slot A every 50 ms while someone watches, as the image
    // worker does.
    void StartPublishing()
    {
        // Set before the thread starts; otherwise the loop could read false and end at once.
        publishing = true;
        publisher = std::thread([this] {
            // The fixed seed gives the same pictures each run. Random pixels compress badly, so
            // the JPEGs are large for 320x240.
            std::mt19937 random(7);
            while (publishing) {
                if (views[0].Live().Watched()) {
                    // A frame that fails to encode is passed over, and the next round tries
                    // another.
                    if (auto jpeg = EncodeFrameJpeg(test_frames::RandomFrame(320, 240, 24, random), 75))
                        views[0].Live().Publish(std::move(*jpeg));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }

    void StartServer(RemoteViewLimits limits = RemoteViewLimits{}, bool withTls = true)
    {
        std::string problem;
        // Without TLS the identity is null, which goes with settings.plainHttp. The status source
        // returns a fixed text that a test can compare whole.
        server = RemoteViewServer::Start(
            settings, withTls ? &identity : nullptr,
            RemoteViewServer::Sources{views, 1, [] { return std::string("{\"camera\":1}"); }},
            [this](const std::string& line) {
                // Lines arrive while the test's own thread waits for its client, so they are
                // written from another thread.
                std::lock_guard lock(logMutex);
                log.push_back(line);
            },
            problem, limits, [this] { return now; });
        ASSERT_TRUE(server) << problem;
    }

    std::string Url(const std::string& path, const char* scheme = "https") const
    {
        return std::string(scheme) + "://localhost:" + std::to_string(server->Port()) + path;
    }

    QJsonObject Get(const std::string& path, const std::vector<std::string>& extra = {})
    {
        // The certificate is the station's own, so the client is given the file to check the
        // server against.
        return RunRemoteClient(Joined({"get", Url(path), "--cafile", files.certificatePath}, extra));
    }

    TempDir dir;
    // Built from dir, which must stay declared above it because members are initialised in order
    // of declaration; views depends on display in the same way.
    TlsFiles files = StationTlsFiles(dir.File("registry.sqlite"), 1);
    TlsIdentity identity;
    RemoteViewSettings settings;
    RecordingDisplay display;
    CameraViews views{display};
    // Read once and then still, so time passes for the server only when a test adds to it.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::mutex logMutex;
    std::vector<std::string> log;
    std::atomic<bool> publishing{false};
    std::thread publisher;
    std::unique_ptr<RemoteViewServer> server;
};

TEST_F(RemoteViewServerTest, ServesThePageTheStreamTheSnapshotAndTheStatusBehindItsLogin)
{
    StartPublishing();
    StartServer();
    const std::vector<std::string> login = LoginArguments(kLogin);

    const QJsonObject page = Get("/", login);
    EXPECT_EQ(page["status"].toInt(), 200) << page["error"].toString().toStdString();
    EXPECT_TRUE(page["contentType"].toString().startsWith("text/html"));
    EXPECT_TRUE(page["text"].toString().contains("src=\"/stream/A\""));
    // The page holds no absolute web address at all, so its pictures and links lead back to this
    // server.
    EXPECT_FALSE(page["text"].toString().contains("http"));

    const QJsonObject stream =
        RunRemoteClient(Joined({"stream", Url("/stream/A"), "--cafile", files.certificatePath, "--parts", "4"}, login));
    EXPECT_EQ(stream["status"].toInt(), 200) << stream["error"].toString().toStdString();
    EXPECT_TRUE(stream["contentType"].toString().startsWith("multipart/x-mixed-replace"));
    EXPECT_EQ(stream["parts"].toInt(), 4);
    // The same number as the parts: no picture may arrive cut short.
    EXPECT_EQ(stream["whole"].toInt(), 4);

    const QJsonObject snapshot = Get("/snapshot/A", login);
    EXPECT_EQ(snapshot["status"].toInt(), 200);
    EXPECT_EQ(snapshot["contentType"].toString(), "image/jpeg");
    EXPECT_TRUE(snapshot["wholeJpeg"].toBool());

    const QJsonObject status = Get("/status.json", login);
    EXPECT_EQ(status["status"].toInt(), 200);
    EXPECT_EQ(status["contentType"].toString(), "application/json");
    EXPECT_EQ(status["text"].toString(), "{\"camera\":1}");
}

TEST_F(RemoteViewServerTest, MoreThanFourCamerasAreWatchedThroughTheGridStream)
{
    // Slot A was filled by SetUp, so these five make six, A to F, which is why the page must link
    // to a snapshot of F.
    for (int slot = 1; slot < 6; ++slot)
        views[slot].SetImage(test_frames::SolidFrame(320, 240, 24, 0x101010 * static_cast<uint32_t>(slot)), false);
    StartServer();
    const std::vector<std::string> login = LoginArguments(kLogin);
    const QString page = Get("/", login)["text"].toString();
    EXPECT_TRUE(page.contains("src=\"/stream/grid\""));
    EXPECT_FALSE(page.contains("src=\"/stream/A\""));
    EXPECT_TRUE(page.contains("href=\"/snapshot/F\""));

    // Nothing is published in this test, so both parts of the grid stream are made from the still
    // pictures the views hold.
    const QJsonObject grid =
        RunRemoteClient(Joined({"stream", Url("/stream/grid"), "--cafile", files.certificatePath, "--parts", "2"}, login));
    EXPECT_EQ(grid["status"].toInt(), 200);
    EXPECT_EQ(grid["whole"].toInt(), 2);
}

TEST_F(RemoteViewServerTest, ASlotThatPublishesNothingGivesTheViewsPictureAsItsSnapshot)
{
    StartServer();
    const QJsonObject shown = Get("/snapshot/A", LoginArguments(kLogin));
    EXPECT_EQ(shown["status"].toInt(), 200);
    EXPECT_TRUE(shown["wholeJpeg"].toBool());
    // Slot B exists but has no picture, hence 503; a slot that does not exist gets 404.
    const QJsonObject empty = Get("/snapshot/B", LoginArguments(kLogin));
    EXPECT_EQ(empty["status"].toInt(), 503);
}

// One request and the status it must get. The arguments are added to the client's command line, so
// an empty list sends no login.
struct Refusal {
    const char* name;
    std::string path;
    std::vector<std::string> arguments;
    int status;
};

TEST_F(RemoteViewServerTest, RefusesWhatItDoesNotServe)
{
    StartPublishing();
    StartServer();
    const std::vector<std::string> login = LoginArguments(kLogin);
    // Only two rows send a wrong login, and the limit is five: with three more, later rows would
    // get 429 instead of their own status. The five rows without a login do not count as failures,
    // or the limit would be passed here. An unknown path gets 404 even without a login, so the
    // path is judged first.
    const std::vector<Refusal> refusals = {
        {"no login", "/", {}, 401},
        {"no login for a snapshot", "/snapshot/A", {}, 401},
        {"no login for a stream", "/stream/A", {}, 401},
        {"no login for the status", "/status.json", {}, 401},
        {"wrong password", "/snapshot/A", {"--user", kLogin.user, "--password", "wrong"}, 401},
        {"wrong user", "/snapshot/A", {"--user", "admin", "--password", kLogin.password}, 401},
        {"dots", "/../../etc/passwd", login, 404},
        {"escaped dots", "/%2e%2e/%2e%2e/etc/passwd", login, 404},
        {"dots after a slot", "/snapshot/A/../../../etc/passwd", login, 404},
        {"escaped slash", "/snapshot%2F..%2F..%2Fetc%2Fpasswd", login, 404},
        {"a slot that does not exist", "/snapshot/I", login, 404},
        {"a lower-case slot", "/stream/a", login, 404},
        {"a query on the page", "/index.html", login, 404},
        {"no login on an unknown path", "/admin", {}, 404},
        {"a method to change things", "/", Joined(login, {"--method", "POST"}), 405},
        {"a method to delete", "/snapshot/A", Joined(login, {"--method", "DELETE"}), 405},
        {"a made-up method", "/status.json", Joined(login, {"--method", "BREW"}), 405},
        {"a long header", "/", Joined(login, {"--header", "X-Long: " + std::string(40000, 'x')}), 431},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const QJsonObject answer = Get(refusal.path, refusal.arguments);
        EXPECT_EQ(answer["status"].toInt(), refusal.status) << answer["error"].toString().toStdString();
        // A browser asks its user for a name and password only when a 401 carries this header.
        if (refusal.status == 401) {
            EXPECT_EQ(answer["authenticate"].toString(), "Basic realm=\"Ostrevo\"");
        }
    }
    // The two wrong logins are remembered, and the right one still gets in.
    EXPECT_EQ(Get("/status.json", login)["status"].toInt(), 200);
    // One row sent the right password under a wrong user name, so this also covers a failed login
    // with the real password in it.
    for (const std::string& line : log)
        EXPECT_EQ(line.find(kLogin.password), std::string::npos) << line;
}

TEST_F(RemoteViewServerTest, FiveWrongLoginsInAMinuteShutTheAddressOutForAWhile)
{
    StartServer();
    // The fifth wrong login is itself still answered 401; the refusal starts with the request
    // after it, and then holds even for the right password.
    for (int i = 0; i < LoginLimiter::kFailuresAllowed; ++i)
        EXPECT_EQ(Get("/", {"--user", kLogin.user, "--password", "guess" + std::to_string(i)})["status"].toInt(), 401);
    EXPECT_EQ(Get("/", LoginArguments(kLogin))["status"].toInt(), 429);
    {
        std::lock_guard lock(logMutex);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find("127.0.0.1"), std::string::npos) << log[0];
    }
    // Exactly the refusal period is enough, with no second to spare.
    now += LoginLimiter::kRefusedFor;
    EXPECT_EQ(Get("/", LoginArguments(kLogin))["status"].toInt(), 200);
}

TEST_F(RemoteViewServerTest, PlainHttpOnlyToThisMachineAndOnlyWhenChosen)
{
    std::string problem;
    RemoteViewServer::Sources sources{views, 1, [] { return std::string("{}"); }};
    settings.allInterfaces = true;
    settings.plainHttp = true;
    // Plain HTTP is chosen here, but on all interfaces, so the server must not start.
    EXPECT_FALSE(RemoteViewServer::Start(settings, nullptr, sources, [](const std::string&) {}, problem));
    settings.allInterfaces = false;
    settings.plainHttp = false;
    // Plain HTTP is not chosen and there is no identity to serve TLS with, so this start fails
    // too.
    EXPECT_FALSE(RemoteViewServer::Start(settings, nullptr, sources, [](const std::string&) {}, problem));

    // A TLS server does not answer plain HTTP.
    StartServer();
    // Only the absence of a 200 is checked, since a failed handshake need not yield any HTTP
    // status.
    const QJsonObject plain = RunRemoteClient(Joined({"get", Url("/", "http")}, LoginArguments(kLogin)));
    EXPECT_NE(plain["status"].toInt(), 200);
    server.reset();

    // Again no identity, but now plain HTTP is chosen and allInterfaces is still off: the one
    // combination without TLS that starts.
    settings.plainHttp = true;
    StartServer(RemoteViewLimits{}, false);
    EXPECT_EQ(RunRemoteClient(Joined({"get", Url("/", "http")}, LoginArguments(kLogin)))["status"].toInt(), 200);
}

TEST_F(RemoteViewServerTest, TwentyClientsWithOneReadingNothingTheOthersKeepReceiving)
{
    StartPublishing();
    RemoteViewLimits limits;
    // Short enough for the stalled client to be dropped within the five seconds the crowd runs.
    limits.stalledClientTimeout = std::chrono::seconds(2);
    StartServer(limits);
    // Taken once the server is up, so the difference below counts what the clients add and not the
    // server's start.
    const int64_t residentBefore = ResidentBytes();
    const QJsonObject crowd = RunRemoteClient(Joined(
        {"crowd", Url("/stream/A"), "--clients", "20", "--seconds", "5"}, LoginArguments(kLogin)));
    ASSERT_TRUE(crowd.contains("counts")) << crowd["error"].toString().toStdString();
    // At most sixteen connections: the stalled one and fifteen readers; the others are
    // refused.
    int receiving = 0;
    // Five seconds at one picture every 50 ms offer about 100, so asking for five tells a served
    // client from a refused one even on a slow machine.
    for (const QJsonValue count : crowd["counts"].toArray())
        receiving += count.toInt() >= 5 ? 1 : 0;
    EXPECT_EQ(receiving, 15);
    // Twenty clients less the sixteen connections allowed.
    EXPECT_EQ(crowd["errors"].toArray().size(), 4);
    EXPECT_TRUE(crowd["stalledDropped"].toBool());
    // Each client holds one shared picture and the library's bounded buffers: sixteen of
    // them take a few megabytes (their threads' stacks included), never a queue of
    // pictures for the one that reads nothing.
    EXPECT_LT(ResidentBytes() - residentBefore, (int64_t{64} << 20) + kSanitizerQuarantine);
}

} // namespace
