#pragma once
// An RTSP server on 127.0.0.1 for tests of network cameras: one live stream at "/camera",
// a moving ball as JPEG or H.264 over RTP, optionally behind a user and password. It can
// be stopped (every session closed, the port shut) and started again on the same port,
// as a camera that loses power does. A JPEG server can also keep each picture it sends as
// a file, so that a test can tell its own pictures in what a client stored.

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <memory>
#include <string>
#include <thread>

class LocalRtspServer {
public:
    enum class Encoding { Jpeg, H264 };

    struct Options {
        Encoding encoding = Encoding::Jpeg;
        int width = 320;
        int height = 240;
        std::string user;     // empty: no authentication
        std::string password;
        std::string pattern = "ball"; // a videotestsrc pattern
        int jpegQuality = 85;         // of the JPEG pictures; the encoder's own default
        int port = 0;                 // 0: a free one
        int framesPerSecond = 15;
        std::string pictureFolder = {}; // JPEG only: each picture sent, also as a numbered file here
    };

    explicit LocalRtspServer(Options options) : options_(std::move(options)), port_(options_.port) { Start(); }
    ~LocalRtspServer() { Stop(); }
    LocalRtspServer(const LocalRtspServer&) = delete;
    LocalRtspServer& operator=(const LocalRtspServer&) = delete;

    // Whether the encoder the stream needs is installed.
    static bool CanEncode(Encoding encoding)
    {
        gst_init(nullptr, nullptr);
        const char* factory = encoding == Encoding::Jpeg ? "jpegenc" : "x264enc";
        GstElementFactory* found = gst_element_factory_find(factory);
        if (found)
            gst_object_unref(found);
        return found != nullptr;
    }

    int Port() const { return port_; }
    // The stream's address, with the credentials given (not necessarily the server's).
    std::string Url(const std::string& credentials = {}) const
    {
        return "rtsp://" + (credentials.empty() ? std::string() : credentials + "@") + "127.0.0.1:"
            + std::to_string(port_) + "/camera";
    }
    bool Running() const { return loop_ != nullptr; }
    // The pattern the next Start serves: a camera that comes back showing another picture.
    void SetPattern(const std::string& pattern) { options_.pattern = pattern; }

    // Serves on the port it had before, or on a free one the first time.
    void Start()
    {
        if (loop_)
            return;
        gst_init(nullptr, nullptr);
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        server_ = gst_rtsp_server_new();
        gst_rtsp_server_set_address(server_, "127.0.0.1");
        gst_rtsp_server_set_service(server_, std::to_string(port_).c_str());

        GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(factory, LaunchLine().c_str());
        gst_rtsp_media_factory_set_shared(factory, TRUE);
        if (!options_.user.empty()) {
            GstRTSPAuth* auth = gst_rtsp_auth_new();
            GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "camera", nullptr);
            gchar* basic = gst_rtsp_auth_make_basic(options_.user.c_str(), options_.password.c_str());
            gst_rtsp_auth_add_basic(auth, basic, token);
            g_free(basic);
            gst_rtsp_token_unref(token);
            gst_rtsp_server_set_auth(server_, auth);
            g_object_unref(auth);
            gst_rtsp_media_factory_add_role(factory, "camera", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                            GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
        }
        GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server_);
        gst_rtsp_mount_points_add_factory(mounts, "/camera", factory);
        g_object_unref(mounts);

        source_ = gst_rtsp_server_create_source(server_, nullptr, nullptr);
        if (source_) {
            g_source_attach(source_, context_);
            port_ = gst_rtsp_server_get_bound_port(server_);
        }
        thread_ = std::thread([loop = loop_, context = context_] {
            g_main_context_push_thread_default(context);
            g_main_loop_run(loop);
            g_main_context_pop_thread_default(context);
        });
    }

    // Closes every session and the port, as a camera that goes off does.
    void Stop()
    {
        if (!loop_)
            return;
        gst_rtsp_server_client_filter(
            server_, [](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; }, nullptr);
        // The sessions outlive their connections (a client may come back for them); a
        // camera that goes off ends its streams.
        GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server_);
        GList* none = gst_rtsp_session_pool_filter(
            pool, [](GstRTSPSessionPool*, GstRTSPSession*, gpointer) { return GST_RTSP_FILTER_REMOVE; }, nullptr);
        g_list_free(none);
        g_object_unref(pool);
        if (source_) {
            g_source_destroy(source_);
            g_source_unref(source_);
            source_ = nullptr;
        }
        // Quit from inside the loop: a quit before the loop runs would be lost.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_, nullptr);
        g_source_attach(quit, context_);
        g_source_unref(quit);
        thread_.join();
        g_object_unref(server_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        server_ = nullptr;
        loop_ = nullptr;
        context_ = nullptr;
    }

private:
    std::string LaunchLine() const
    {
        const std::string raw = "videotestsrc is-live=true pattern=" + options_.pattern + " ! video/x-raw,format=I420,width=" + std::to_string(options_.width)
            + ",height=" + std::to_string(options_.height) + ",framerate=" + std::to_string(options_.framesPerSecond) + "/1";
        if (options_.encoding == Encoding::Jpeg && !options_.pictureFolder.empty())
            return "( " + raw + " ! jpegenc quality=" + std::to_string(options_.jpegQuality)
                + " ! tee name=sent ! queue ! rtpjpegpay name=pay0 pt=96 sent. ! queue ! multifilesink async=false"
                  " location=" + options_.pictureFolder + "/%06d.jpg )";
        if (options_.encoding == Encoding::Jpeg)
            return "( " + raw + " ! jpegenc quality=" + std::to_string(options_.jpegQuality)
                + " ! rtpjpegpay name=pay0 pt=96 )";
        return "( " + raw
            + " ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=15 ! rtph264pay name=pay0 pt=96 "
              "config-interval=1 )";
    }

    Options options_;
    int port_ = 0;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GstRTSPServer* server_ = nullptr;
    GSource* source_ = nullptr;
    std::thread thread_;
};
