/*
 * Runs one export through a GStreamer pipeline built from text. ExportClip turns away an empty
 * range, starts GStreamer and hands over to Export::Run, which chooses the container and size,
 * creates the file, builds the pipeline, pushes the images in and waits for the end of stream.
 * Feed and AwaitEnd both watch the cancel flag and the pipeline's bus, so either can end the run
 * early. The pipeline has to be back in the NULL state before the file is published or dropped.
 */
#include "viewer/clip_export.h"

#include "common/unique_handles.h"
#include "viewer/export_file.h"
#include "viewer/jpeg_reader.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {

// A unique_ptr does not call its deleter on null, so these three need no test for it.
struct GstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct GstMessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GstElementPtr = std::unique_ptr<GstElement, GstObjectUnref>;
using GstBusPtr = std::unique_ptr<GstBus, GstObjectUnref>;
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// A file the exporter reads: an archive image, possibly deleted since it was listed.
constexpr int64_t kMaxImageBytes = int64_t{64} << 20;
// How much the encoder may have waiting before the next image is read.
constexpr guint64 kMaxQueuedBytes = guint64{16} << 20;
// The longest a wait on the bus lasts before the cancel flag is looked at again.
constexpr GstClockTime kBusWait = 50 * GST_MSECOND;

// Gives the whole file or none; for Feed, none means that this image is skipped, not that the
// export fails.
std::optional<std::vector<uint8_t>> ReadImageBytes(const std::string& path)
{
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    // The lower bound also makes sure that the two bytes tested at the end exist.
    if (!fd || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 4
        || status.st_size > kMaxImageBytes)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
        // read may give less than asked, hence the loop; 0 here means the file became shorter
        // after fstat, and part of an image is not used.
        if (n <= 0)
            return std::nullopt;
        got += static_cast<size_t>(n);
    }
    if (bytes[0] != 0xFF || bytes[1] != 0xD8)
        return std::nullopt; // not a JPEG: the decoder would stop the whole export
    return bytes;
}

// The size of the first image that decodes; the clip takes it (even, as H.264 needs).
std::optional<std::pair<int, int>> ClipSize(const std::vector<ClipFrame>& frames)
{
    for (const ClipFrame& frame : frames) {
        const DecodedImage image = LoadJpegFile(frame.path);
        // Clearing the lowest bit turns 641 x 481 into 640 x 480; a side of 1 would become 0, so
        // such images are passed over.
        if (image.status == JpegLoadStatus::Loaded && image.width >= 2 && image.height >= 2)
            return std::pair(image.width & ~1, image.height & ~1);
    }
    return std::nullopt;
}

std::string ErrorText(GstMessage* message)
{
    GError* raw = nullptr;
    // The parsed GError belongs to the caller. Its text is copied into the returned string before
    // the guard frees it.
    gst_message_parse_error(message, &raw, nullptr);
    const GErrorPtr error(raw);
    return error ? error->message : "unknown error";
}

// The state of one run. It keeps a reference to the hooks, which must therefore outlive it.
class Export {
public:
    Export(const ClipExportHooks& hooks) : hooks_(hooks) {}

    ClipExportResult Run(const std::vector<ClipFrame>& frames, const std::string& chosenPath)
    {
        ClipExportResult result;
        // Decided first, because the extension of the path depends on it. The available hook must
        // be set: calling an empty std::function throws.
        result.matroska = !hooks_.available("x264enc");
        result.path = ExportedPath(chosenPath, !result.matroska);
        const std::optional<std::pair<int, int>> size = ClipSize(frames);
        if (!size)
            return Failed(result, "None of the images of the range can be read.");
        std::optional<ExportFile> file = ExportFile::CreateFor(result.path);
        if (!file)
            return Failed(result, "The file " + result.path + " cannot be created.");
        if (!Build(result.matroska, *size, file->TempPath()))
            return Failed(result, "The video elements cannot be set up.");
        gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);

        std::string error;
        const bool fed = Feed(frames, error);
        // The end of stream makes the muxer write its closing parts, such as the MP4 index;
        // without it AwaitEnd would wait for a message that does not come.
        if (fed)
            gst_app_src_end_of_stream(GST_APP_SRC(source_.get()));
        const bool ended = fed && AwaitEnd(error);
        // Stops the streaming threads and makes filesink close the file, on success and failure
        // alike, before the file is published or dropped below.
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        // Tested before the outcome, so a cancel that comes after the end of stream still prevents
        // publishing; one set after this test has no effect.
        if (Cancelled()) {
            result.outcome = ClipExportResult::Outcome::kCancelled;
            result.message = "The export was cancelled; no file was written.";
            return result;
        }
        if (!ended)
            return Failed(result, "The export failed (" + error + "); no file was written.");
        if (!file->Publish())
            return Failed(result, "The file " + result.path + " cannot be completed; no file was written.");
        result.outcome = ClipExportResult::Outcome::kDone;
        result.message = "Exported " + std::to_string(frames.size()) + " images to " + result.path
                         + ", with its SHA-256 in " + result.path + ".sha256.";
        if (result.matroska)
            result.message = "The H.264 encoder (x264enc, in gstreamer1.0-plugins-ugly) is not installed: the "
                             "images were exported as they are (JPEG) in Matroska instead of MP4.\n"
                             + result.message;
        return result;
    }

private:
    bool Cancelled() const { return hooks_.cancel && hooks_.cancel->load(); }

    // The result comes in by value, so the path and matroska set so far reach the caller along
    // with the message.
    static ClipExportResult Failed(ClipExportResult result, std::string message)
    {
        result.outcome = ClipExportResult::Outcome::kFailed;
        result.message = std::move(message);
        return result;
    }

    // H.264 at a constant quality (x264's CRF 20) rather than a bitrate, so every image
    // keeps its detail however the saves are spaced; without B-frames each frame is
    // stored in the order and at the time it was saved.
    bool Build(bool matroska, std::pair<int, int> size, const std::string& location)
    {
        // The names source, size and sink are how the elements are found again below. format=time
        // lets the buffers carry the times that Feed gives them. The Matroska branch has no
        // decoder, so its images are neither scaled nor compressed again.
        const std::string description = matroska
            ? "appsrc name=source format=time ! matroskamux ! filesink name=sink"
            : "appsrc name=source format=time ! jpegdec ! videoconvert ! videoscale ! capsfilter name=size ! "
              "x264enc pass=qual quantizer=20 bframes=0 ! mp4mux ! filesink name=sink";
        GError* raw = nullptr;
        pipeline_.reset(gst_parse_launch(description.c_str(), &raw));
        const GErrorPtr error(raw);
        // gst_parse_launch can return a pipeline together with an error when it could recover;
        // that counts as a failure too.
        if (!pipeline_ || error)
            return false;
        if (g_object_is_floating(pipeline_.get()))
            gst_object_ref_sink(pipeline_.get()); // the floating reference becomes ours
        // gst_bin_get_by_name adds a reference, which the owning pointer gives back.
        source_.reset(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "source"));
        const GstElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "sink"));
        if (!source_ || !sink)
            return false;
        // A framerate of 0/1 means a variable rate: the times come from each buffer alone. appsrc
        // keeps its own hold on the caps, so ours is dropped right after.
        GstCaps* caps = gst_caps_new_simple("image/jpeg", "width", G_TYPE_INT, size.first, "height", G_TYPE_INT,
                                            size.second, "framerate", GST_TYPE_FRACTION, 0, 1, "parsed",
                                            G_TYPE_BOOLEAN, TRUE, nullptr);
        gst_app_src_set_caps(GST_APP_SRC(source_.get()), caps);
        gst_caps_unref(caps);
        if (!matroska) {
            const GstElementPtr filter(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "size"));
            // Images of another size (the camera's size changed within the range) are scaled
            // to the first one's: the stream keeps one size from start to end.
            GstCaps* scaled = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, size.first, "height",
                                                  G_TYPE_INT, size.second, "pixel-aspect-ratio", GST_TYPE_FRACTION,
                                                  1, 1, nullptr);
            g_object_set(filter.get(), "caps", scaled, nullptr);
            gst_caps_unref(scaled);
        }
        // filesink opens the file when the pipeline starts, so the location must be set before Run
        // sets it playing.
        g_object_set(sink.get(), "location", location.c_str(), nullptr);
        bus_.reset(gst_element_get_bus(pipeline_.get()));
        return bus_ != nullptr;
    }

    // An error on the bus, waiting up to `wait`; false when one came.
    bool NoError(GstClockTime wait, std::string& error)
    {
        // Messages of other types are thrown away while looking, an end of stream among them, so
        // this is for the time before Run signals the end.
        const GstMessagePtr message(gst_bus_timed_pop_filtered(bus_.get(), wait, GST_MESSAGE_ERROR));
        if (!message)
            return true;
        error = ErrorText(message.get());
        return false;
    }

    // Pushes the images one at a time, in order. On a cancel it returns false with error left
    // empty.
    bool Feed(const std::vector<ClipFrame>& frames, std::string& error)
    {
        GstAppSrc* source = GST_APP_SRC(source_.get());
        const int total = static_cast<int>(frames.size());
        for (int i = 0; i < total; ++i) {
            // appsrc queues without blocking here, so this wait keeps a long range from filling
            // the memory. The level is tested before the read, so the queue can pass 16 MiB by one
            // image. NoError doubles as the pause between tests.
            while (gst_app_src_get_current_level_bytes(source) > kMaxQueuedBytes) {
                if (Cancelled() || !NoError(kBusWait, error))
                    return false;
            }
            // While the queue is short the loop above does not run, so the cancel flag and the bus
            // are looked at here once per image, without waiting.
            if (Cancelled() || !NoError(0, error))
                return false;
            const ClipFrame& frame = frames[static_cast<size_t>(i)];
            // An image deleted since the listing (the station keeps its archive's length) is left out.
            if (std::optional<std::vector<uint8_t>> bytes = ReadImageBytes(frame.path)) {
                // Taken before the move, which leaves the source vector empty. The bytes then live
                // on the heap, because the pipeline may use them long after this round of the
                // loop.
                const gsize length = bytes->size();
                auto owned = std::make_unique<std::vector<uint8_t>>(std::move(*bytes));
                GstBuffer* buffer = gst_buffer_new_wrapped_full(
                    GST_MEMORY_FLAG_READONLY, owned->data(), length, 0, length, owned.get(),
                    [](gpointer data) { std::unique_ptr<std::vector<uint8_t>>(static_cast<std::vector<uint8_t>*>(data)); });
                owned.release(); // the buffer frees it
                // Each image is stored in the order it is shown, so decoding time and showing time
                // are the same.
                GST_BUFFER_PTS(buffer) = frame.ptsNs;
                GST_BUFFER_DTS(buffer) = frame.ptsNs;
                GST_BUFFER_DURATION(buffer) = frame.durationNs;
                // The push takes the buffer over even when it fails, so it is not freed here. The
                // reason for a refusal may reach the bus a little later, hence the wait for it.
                if (gst_app_src_push_buffer(source, buffer) != GST_FLOW_OK) {
                    NoError(kBusWait, error);
                    if (error.empty())
                        error = "the encoder stopped";
                    return false;
                }
            }
            // Skipped images count too, so the last call reports total of total.
            if (hooks_.progress)
                hooks_.progress(i + 1, total);
        }
        return true;
    }

    // Has no overall time limit, as the queued images may take long to encode; it waits in slices
    // so that a cancel is noticed between them.
    bool AwaitEnd(std::string& error)
    {
        while (!Cancelled()) {
            const GstMessagePtr message(gst_bus_timed_pop_filtered(
                bus_.get(), kBusWait, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
            if (!message)
                continue;
            if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS)
                return true;
            error = ErrorText(message.get());
            return false;
        }
        return false;
    }

    const ClipExportHooks& hooks_;
    // Released in reverse order: the bus and source references first, the pipeline last. GStreamer
    // wants an element in the NULL state by then, which Run sees to once it has started it.
    GstElementPtr pipeline_;
    GstElementPtr source_;
    GstBusPtr bus_;
};

} // namespace

bool InstalledElement(const char* factory)
{
    // The factories are known only after GStreamer is initialised; ExportClip does that before Run
    // asks.
    GstElementFactory* found = gst_element_factory_find(factory);
    if (!found)
        return false;
    gst_object_unref(found);
    return true;
}

std::string ExportedPath(const std::string& chosenPath, bool h264)
{
    if (h264)
        return chosenPath;
    const size_t slash = chosenPath.rfind('/');
    const size_t dot = chosenPath.rfind('.');
    // In a path with a slash, a dot counts only after the first character of the name:
    // "/a/clip.mp4" gives "/a/clip.mkv", "/a.b/clip" gives "/a.b/clip.mkv" and "/a/.clip" gives
    // "/a/.clip.mkv".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? chosenPath.substr(0, dot) : chosenPath) + ".mkv";
}

ClipExportResult ExportClip(const std::vector<ClipFrame>& frames, const std::string& chosenPath,
                            const ClipExportHooks& hooks)
{
    // In both early returns the outcome keeps its default, kFailed, and the path stays empty.
    if (frames.empty()) {
        ClipExportResult result;
        result.message = "There are no images in the range chosen; nothing was exported.";
        return result;
    }
    // Repeated initialisation does nothing more, so each export can ask for it.
    if (!gst_init_check(nullptr, nullptr, nullptr)) {
        ClipExportResult result;
        result.message = "GStreamer cannot be started; nothing was exported.";
        return result;
    }
    Export exportRun(hooks);
    return exportRun.Run(frames, chosenPath);
}
