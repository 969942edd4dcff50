// Writes the fuzz targets' seed inputs, shaped like what cameras send: JPEG pictures as
// webcams, IP cameras and the RTP JPEG depayloader make them, raw video in the formats
// capture devices deliver, and camera addresses as people type them. The output depends
// only on this file and the JPEG library, so the committed seeds can be made again:
//   cmake --build build-fuzz --target make_fuzz_seeds && build-fuzz/make_fuzz_seeds fuzz/seeds

#include "fuzz/camera_jpeg_input.h"
#include "fuzz/frame_decoder_input.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The JPEG library's header needs FILE declared first.
#include <jpeglib.h>

namespace {

namespace fs = std::filesystem;

struct JpegShape {
    const char* name;
    int width;
    int height;
    int quality;
    // The luma's sampling factors against the chroma's 1 x 1: 2 x 2 is 4:2:0, 2 x 1 is 4:2:2.
    int lumaHorizontal = 2;
    int lumaVertical = 2;
    bool grey = false;
    bool progressive = false;
    // MJPEG webcams leave the Huffman tables out and decoders use the standard ones.
    bool huffmanTables = true;
    bool jfifHeader = true;
    // The RTP JPEG depayloader numbers the components 0, 1, 2 instead of 1, 2, 3.
    bool zeroBasedComponentIds = false;
    unsigned restartInterval = 0;
    std::vector<std::pair<int, std::string>> markers; // application segments and comments
};

const std::vector<JpegShape>& JpegShapes()
{
    static const std::vector<JpegShape> shapes{
        {.name = "jfif_420_16x16", .width = 16, .height = 16, .quality = 75},
        {.name = "jfif_422_32x16", .width = 32, .height = 16, .quality = 75, .lumaVertical = 1},
        {.name = "progressive_420_24x16", .width = 24, .height = 16, .quality = 75, .progressive = true},
        {.name = "mjpeg_no_huffman_420_32x24",
         .width = 32,
         .height = 24,
         .quality = 80,
         .huffmanTables = false,
         .jfifHeader = false,
         .markers = {{JPEG_APP0, std::string("AVI1\0\0\0\0\0\0\0\0\0\0", 14)}}},
        {.name = "mjpeg_no_huffman_422_32x16",
         .width = 32,
         .height = 16,
         .quality = 85,
         .lumaVertical = 1,
         .huffmanTables = false,
         .jfifHeader = false},
        {.name = "exif_comment_420_16x16",
         .width = 16,
         .height = 16,
         .quality = 70,
         .markers = {{JPEG_APP0 + 1, std::string("Exif\0\0MM\0\x2a\0\0\0\x08\0\0", 16)},
                     {JPEG_COM, "Camera 1 2024-01-01 12:00:00"}}},
        {.name = "rtp_ids_012_420_64x48",
         .width = 64,
         .height = 48,
         .quality = 50,
         .jfifHeader = false,
         .zeroBasedComponentIds = true},
        {.name = "restart_420_32x32", .width = 32, .height = 32, .quality = 75, .restartInterval = 2},
        {.name = "grey_16x16", .width = 16, .height = 16, .quality = 75, .grey = true},
    };
    return shapes;
}

// A compressor whose errors end the generator with the library's message.
struct Compressor {
    Compressor()
    {
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_compress(&cinfo);
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_error_mgr error{};
    jpeg_compress_struct cinfo{};
};

struct MallocFree {
    void operator()(unsigned char* memory) const { std::free(memory); }
};

// A picture with gradients and edges, so that every block has detail to encode.
std::vector<uint8_t> Pattern(int width, int height, int components)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t rgb[3] = {static_cast<uint8_t>(255 * x / width), static_cast<uint8_t>(255 * y / height),
                                    static_cast<uint8_t>((x / 4 + y / 4) % 2 * 200)};
            pixels.insert(pixels.end(), rgb, rgb + components);
        }
    return pixels;
}

std::vector<uint8_t> Encode(const JpegShape& shape)
{
    Compressor compressor;
    jpeg_compress_struct& cinfo = compressor.cinfo;
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &memory, &size);
    cinfo.image_width = static_cast<JDIMENSION>(shape.width);
    cinfo.image_height = static_cast<JDIMENSION>(shape.height);
    cinfo.input_components = shape.grey ? 1 : 3;
    cinfo.in_color_space = shape.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, shape.quality, TRUE);
    cinfo.write_JFIF_header = shape.jfifHeader;
    cinfo.restart_interval = shape.restartInterval;
    if (!shape.grey) {
        cinfo.comp_info[0].h_samp_factor = shape.lumaHorizontal;
        cinfo.comp_info[0].v_samp_factor = shape.lumaVertical;
        for (int c = 0; c < 3; ++c) {
            if (c > 0)
                cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
            if (shape.zeroBasedComponentIds)
                cinfo.comp_info[c].component_id = c;
        }
    }
    if (shape.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Tables marked as sent are left out of the file.
    if (!shape.huffmanTables)
        for (int t = 0; t < NUM_HUFF_TBLS; ++t)
            for (JHUFF_TBL* table : {cinfo.dc_huff_tbl_ptrs[t], cinfo.ac_huff_tbl_ptrs[t]})
                if (table)
                    table->sent_table = TRUE;
    for (const auto& [marker, body] : shape.markers)
        jpeg_write_marker(&cinfo, marker, reinterpret_cast<const JOCTET*>(body.data()),
                          static_cast<unsigned>(body.size()));
    std::vector<uint8_t> pixels = Pattern(shape.width, shape.height, cinfo.input_components);
    const size_t stride = static_cast<size_t>(shape.width) * static_cast<size_t>(cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = pixels.data() + cinfo.next_scanline * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    const std::unique_ptr<unsigned char, MallocFree> owned(memory);
    return {owned.get(), owned.get() + size};
}

struct RawShape {
    const char* name;
    const char* format;
    int width;
    int height;
    int depth;
    const char* interlaceMode = "progressive";
};

const std::vector<RawShape>& RawShapes()
{
    static const std::vector<RawShape> shapes{
        {"raw_bgr_16x16_24bit", "BGR", 16, 16, 24},
        {"raw_bgr_16x16_9bit", "BGR", 16, 16, 9},
        {"raw_bgrx_8x8_32bit", "BGRx", 8, 8, 32},
        {"raw_gray8_16x16_8bit", "GRAY8", 16, 16, 8},
        {"raw_rgb15_8x8_16bit", "RGB15", 8, 8, 16},
        {"raw_yuy2_16x16_24bit", "YUY2", 16, 16, 24},
        {"raw_yuy2_16x16_alternate_16bit", "YUY2", 16, 16, 16, "alternate"},
        {"raw_uyvy_16x8_interleaved_24bit", "UYVY", 16, 8, 24, "interleaved"},
        {"raw_i420_17x9_24bit", "I420", 17, 9, 24},
        {"raw_i420_16x16_8bit", "I420", 16, 16, 8},
        {"raw_nv12_16x16_32bit", "NV12", 16, 16, 32},
    };
    return shapes;
}

bool Same(int a, int b)
{
    return a == b;
}

bool Same(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

template <typename List, typename Value>
uint8_t IndexIn(const List& list, Value value)
{
    const auto found = std::find_if(list.begin(), list.end(), [&](auto item) { return Same(item, value); });
    if (found == list.end()) {
        std::cerr << "not in the fuzz input's lists: " << value << '\n';
        std::exit(1);
    }
    return static_cast<uint8_t>(found - list.begin());
}

// A buffer as large as GStreamer expects for this format and size (one field when the
// fields come one per buffer), with varied bytes.
std::vector<uint8_t> RawBuffer(const RawShape& shape)
{
    GstVideoInfo info;
    const GstVideoInterlaceMode mode = gst_video_interlace_mode_from_string(shape.interlaceMode);
    if (!gst_video_info_set_interlaced_format(&info, gst_video_format_from_string(shape.format), mode,
                                              static_cast<guint>(shape.width), static_cast<guint>(shape.height))) {
        std::cerr << "GStreamer has no size for " << shape.name << '\n';
        std::exit(1);
    }
    std::vector<uint8_t> bytes(GST_VIDEO_INFO_SIZE(&info));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 64 * 31);
    return bytes;
}

void WriteFile(const fs::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) {
        std::cerr << "cannot write " << path << '\n';
        std::exit(1);
    }
}

std::span<const uint8_t> Bytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void WriteJpegSeeds(const fs::path& seeds)
{
    using namespace frame_decoder_input;
    for (const JpegShape& shape : JpegShapes()) {
        const std::vector<uint8_t> jpeg = Encode(shape);
        const auto width = static_cast<uint16_t>(shape.width);
        const auto height = static_cast<uint16_t>(shape.height);
        const std::string name = shape.name;
        WriteFile(seeds / "load_jpeg_file" / ("camera_" + name + ".jpg"), jpeg);
        WriteFile(seeds / "frame_decoder" / ("jpeg_sized_" + name + ".bin"),
                  Write(KindByte(Kind::kJpegWithSize), 0, 0, width, height, jpeg));
        WriteFile(seeds / "frame_decoder" / ("jpeg_unsized_" + name + ".bin"),
                  Write(KindByte(Kind::kJpegWithoutSize), 0, 0, 0, 0, jpeg));
        WriteFile(seeds / "camera_jpeg" / (name + "_slot_quality_75.bin"),
                  camera_jpeg_input::Write(75, width, height, jpeg));
    }
    // A camera picture finer than the slot keeps (encoded again) and coarser (stored as it came).
    const std::vector<uint8_t> jpeg = Encode(JpegShapes().front());
    WriteFile(seeds / "camera_jpeg" / "jfif_420_16x16_slot_quality_50.bin", camera_jpeg_input::Write(50, 16, 16, jpeg));
    WriteFile(seeds / "camera_jpeg" / "jfif_420_16x16_slot_quality_90.bin", camera_jpeg_input::Write(90, 16, 16, jpeg));
}

void WriteRawSeeds(const fs::path& seeds)
{
    using namespace frame_decoder_input;
    for (const RawShape& shape : RawShapes())
        WriteFile(seeds / "frame_decoder" / (std::string(shape.name) + ".bin"),
                  Write(KindByte(Kind::kRaw, IndexIn(kRawFormats, shape.format)), IndexIn(kRawDepths, shape.depth),
                        IndexIn(kInterlaceModes, shape.interlaceMode), static_cast<uint16_t>(shape.width),
                        static_cast<uint16_t>(shape.height), RawBuffer(shape)));
}

void WriteAddressSeeds(const fs::path& seeds)
{
    const std::pair<const char*, std::string_view> addresses[] = {
        {"rtsp_user_password", "rtsp://admin:secret@192.168.1.20:554/stream1"},
        {"rtsp_ipv6_percent", "rtsp://viewer:p%40ss%3Aword@[fe80::1%25eth0]:8554/live?profile=2"},
        {"rtsps_plain_at_in_password", "rtsps://admin:p@ss@10.0.0.5/Streaming/Channels/101"},
        {"rtsp_upper_case", "RTSP://Admin:Pa%20ss@Cam-3:554/h264"},
        {"rtsp_empty_password", "rtsp://user:@camera.local/"},
        {"http_mjpeg", "http://camera.local/mjpg/video.mjpg"},
        {"http_ipv6", "http://[2001:db8::7]/snapshot.jpg"},
        {"https_user_query_fragment", "https://guest@cam.example.org:8443/axis-cgi/mjpg/video.cgi?resolution=640x480#view"},
        {"no_scheme", "192.168.1.20:554/stream1"},
    };
    for (const auto& [name, address] : addresses)
        WriteFile(seeds / "network_camera_url" / (std::string(name) + ".txt"), Bytes(address));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds <seeds folder>\n";
        return 2;
    }
    const fs::path seeds = argv[1];
    for (const char* target : {"load_jpeg_file", "frame_decoder", "camera_jpeg", "network_camera_url"})
        fs::create_directories(seeds / target);
    WriteJpegSeeds(seeds);
    WriteRawSeeds(seeds);
    WriteAddressSeeds(seeds);
    return 0;
}
