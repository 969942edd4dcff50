/*
 * Expands device caps into a flat list of concrete formats. MediaTypesFromCaps walks the caps
 * structure by structure, collects the pixel formats it can count in bits and the sizes the
 * structure allows, and adds one entry for each pair. Each entry carries caps text made from a
 * copy of its own structure, so the other fields, such as the rate, stay as the device gave them.
 * A structure without a usable format or size adds nothing.
 */
#include "ostrevo/capture/device/media_types.h"

#include "ostrevo/capture/device/gst_handles.h"

#include <array>
#include <utility>

// The comparison is exact and case-sensitive. The result 0 doubles as "not taken", which
// MediaTypesFromCaps uses to drop a format.
int BitsOfRawFormat(std::string_view format)
{
    static constexpr std::array<std::pair<std::string_view, int>, 25> kBits{{
        {"BGR", 24},  {"RGB", 24},  {"BGRx", 32}, {"xRGB", 32}, {"RGBx", 32},
        {"xBGR", 32}, {"BGRA", 32}, {"ARGB", 32}, {"RGBA", 32}, {"ABGR", 32},
        {"RGB15", 16}, {"BGR15", 16}, {"RGB16", 16}, {"BGR16", 16}, {"YUY2", 16},
        {"UYVY", 16}, {"YVYU", 16}, {"I420", 12}, {"YV12", 12}, {"NV12", 12},
        {"NV21", 12}, {"YVU9", 9},  {"YUV9", 9},  {"GRAY8", 8}, {"Y41B", 12},
    }};
    for (const auto& [name, bits] : kBits)
        if (name == format)
            return bits;
    return 0;
}

namespace {

struct Size {
    int width;
    int height;
};

// Sizes offered from a range of sizes: the ones capture devices commonly produce.
constexpr std::array<Size, 12> kCommonSizes{{
    {160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 360}, {640, 480},
    {720, 480}, {720, 576}, {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080},
}};

// Two plain integers are one fixed size and are returned as they are, common or not. Otherwise
// each common size is tested against the structure: width 160 to 640 with height 120 to 480 gives
// six sizes, from 160x120 to 640x480. A range that holds no common size gives an empty list.
std::vector<Size> SizesOf(const GstStructure* structure)
{
    int width = 0;
    int height = 0;
    if (gst_structure_get_int(structure, "width", &width) && gst_structure_get_int(structure, "height", &height))
        return {{width, height}};
    std::vector<Size> sizes;
    for (const Size& size : kCommonSizes) {
        // The candidate holds only the name, width and height, because fields absent from one side
        // do not hinder an intersection; rate and format therefore play no part.
        GstStructurePtr candidate(gst_structure_new(gst_structure_get_name(structure), "width", G_TYPE_INT,
                                                    size.width, "height", G_TYPE_INT, size.height, nullptr));
        if (gst_structure_can_intersect(structure, candidate.get()))
            sizes.push_back(size);
    }
    return sizes;
}

// Reads the format field as a single string or as a list of strings. A missing field or another
// kind of value gives an empty list, and raw video is then skipped.
std::vector<std::string> FormatsOf(const GstStructure* structure)
{
    const GValue* value = gst_structure_get_value(structure, "format");
    if (!value)
        return {};
    if (G_VALUE_HOLDS_STRING(value))
        return {g_value_get_string(value)};
    std::vector<std::string> formats;
    if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const GValue* item = gst_value_list_get_value(value, i);
            if (G_VALUE_HOLDS_STRING(item))
                formats.emplace_back(g_value_get_string(item));
        }
    }
    return formats;
}

std::string FixedCapsText(const GstStructure* structure, const std::string& format, const Size& size)
{
    // The caps own the structure and it is read-only here, so the fixed values go into a copy.
    GstStructurePtr fixed(gst_structure_copy(structure));
    if (!format.empty())
        gst_structure_set(fixed.get(), "format", G_TYPE_STRING, format.c_str(), nullptr);
    gst_structure_set(fixed.get(), "width", G_TYPE_INT, size.width, "height", G_TYPE_INT, size.height, nullptr);
    GCharPtr text(gst_structure_to_string(fixed.get()));
    return text.get();
}

} // namespace

std::vector<MediaType> MediaTypesFromCaps(const GstCaps* caps)
{
    std::vector<MediaType> types;
    if (!caps)
        return types;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        // Frames in other memory (DMA buffers and the like) would need another path to
        // the grabber; only plain system memory is offered.
        const GstCapsFeatures* features = gst_caps_get_features(caps, i);
        if (features && !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY))
            continue;
        const GstStructure* structure = gst_caps_get_structure(caps, i);
        const std::string_view name = gst_structure_get_name(structure);
        std::vector<std::pair<std::string, int>> formats; // (format field, bits)
        std::string decoder;
        if (name == "video/x-raw") {
            for (const std::string& format : FormatsOf(structure))
                if (const int bits = BitsOfRawFormat(format))
                    formats.emplace_back(format, bits);
        } else if (name == "image/jpeg") {
            // JPEG is listed without a pixel format; the empty string makes FixedCapsText leave
            // that field alone.
            formats.emplace_back(std::string(), 24);
            decoder = "jpegdec";
        }
        if (formats.empty())
            continue;
        // Sizes run outside and formats inside: two sizes in two formats give the first size in
        // both formats, then the second.
        for (const Size& size : SizesOf(structure))
            for (const auto& [format, bits] : formats)
                types.push_back({size.width, size.height, bits, FixedCapsText(structure, format, size), decoder});
    }
    return types;
}
