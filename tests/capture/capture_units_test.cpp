// The capture layer's pure parts: format texts, connector names, V4L2 input types,
// device caps read as formats, and how a format list is filled and preselected.

#include "ostrevo/capture/device/connector_types.h"
#include "ostrevo/capture/device/format_text.h"
#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/device/media_types.h"
#include "ostrevo/capture/format_listing.h"
#include "ostrevo/capture/samples/sample_frame.h"
#include "ostrevo/capture/v4l2/v4l2_inputs.h"
#include "support/memory_choice_list.h"

#include <linux/videodev2.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Runs helpers of the capture layer over small tables of inputs and expected results, streaming
// the input or row number so that a failing row can be told from the others. The format tests
// follow a format from its text through the accepted depths to the layout the grabber delivers.
// The later ones go from a device's caps to the entries and the selection of a choice list. Tests
// that build caps or elements must initialise GStreamer first; the others need no setup.
TEST(VideoFormatText, ParsesThreeNumbersFromTheDelimiterSet)
{
    struct Case {
        const char* text;
        std::optional<VideoFormat> expected;
    };
    // Fewer than three tokens give no format, so "320x240" fails with two. A number too large for
    // an int is clamped and does not fail the parse: 99999999999 becomes 2147483647.
    const Case cases[] = {
        {"320x240 24 bit", VideoFormat{320, 240, 24}},
        {"640x480 12 bit", VideoFormat{640, 480, 12}},
        {"320x240", std::nullopt},
        {"", std::nullopt},
        {"hello", std::nullopt}, // none of the delimiters: one token
        {"1234", std::nullopt},
        {"  xx320x240xx16", VideoFormat{320, 240, 16}}, // leading and repeated delimiters
        {"320x-240 24 bit", VideoFormat{320, -240, 24}}, // a top-down format
        {"320xfoo 8 bit", VideoFormat{320, 0, 8}},      // a token without digits reads as 0
        {"1x2x3x4", VideoFormat{1, 2, 3}},              // further tokens are ignored
        {"99999999999x1 8 bit", VideoFormat{2147483647, 1, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseFormat(c.text), c.expected) << c.text;
}

TEST(VideoFormatText, BuildsTheTextItParses)
{
    EXPECT_EQ(VideoFormatText(320, 240, 24), "320x240 24 bit");
    EXPECT_EQ(VideoFormatText(320, -240, 8), "320x-240 8 bit");
    // The round trip matters because a format is chosen from a list as text and handed back as
    // text: 640, 480 and 12 must survive both directions unchanged.
    EXPECT_EQ(ParseFormat(VideoFormatText(640, 480, 12)), (VideoFormat{640, 480, 12}));
}

TEST(VideoFormatText, AcceptsOnlyTheStationsDepths)
{
    // Walking all values from 0 to 40 also covers the neighbours of accepted depths, so 15 must be
    // refused although 16 is accepted.
    for (int bits = 0; bits <= 40; ++bits) {
        const bool accepted = bits == 8 || bits == 9 || bits == 12 || bits == 16 || bits == 24 || bits == 32;
        EXPECT_EQ(IsAcceptedDepth(bits), accepted) << bits;
    }
}

TEST(GrabberFormat, EachAcceptedDepthHasAGrabbedFormat)
{
    struct Case {
        int deviceBits;
        const char* format; // null: no grabber, the build fails at the grabber step
        int grabbedBits;
    };
    // The grabbed depth can differ from the device's: 9 and 12 bit formats are both delivered as
    // 24 bit BGR. Code that sizes a buffer must use the grabbed depth, since a row of 320 pixels
    // takes 480 bytes at 12 bits but 960 at 24.
    const Case cases[] = {{8, "GRAY8", 8},  {9, "BGR", 24},  {12, "BGR", 24},   {16, "RGB15", 16},
                          {24, "BGR", 24},  {32, "BGRx", 32}, {15, nullptr, 0}, {0, nullptr, 0}};
    for (const Case& c : cases) {
        const char* format = GrabberFormatForDepth(c.deviceBits);
        // A std::string must not be built from a null pointer, so null becomes an empty string on
        // both sides. For depth 15 the two empty strings then compare equal.
        EXPECT_EQ(format ? std::string(format) : std::string(), c.format ? std::string(c.format) : std::string())
            << c.deviceBits;
        EXPECT_EQ(GrabbedBitCount(c.deviceBits), c.grabbedBits) << c.deviceBits;
    }
}

TEST(ConnectorTypes, NamesTheWholeTable)
{
    struct Case {
        int type;
        const char* name;
    };
    // Video types run from 1 to 13 and audio types from 4096 to 4105. The rows at the end probe
    // just outside both ranges, with 0, 14, 4095 and 4106, and a negative value.
    const Case cases[] = {
        {1, "Video Tuner"},        {2, "Video Composite"},       {3, "S-Video"},
        {4, "Video RGB"},          {5, "Video YRYBY"},           {6, "Video Serial Digital"},
        {7, "Video Parallel Digital"}, {8, "Video SCSI"},        {9, "Video AUX"},
        {10, "Video 1394"},        {11, "Video USB"},            {12, "Video Decoder"},
        {13, "Video Encoder"},     {4096, "Audio Tuner"},        {4097, "Audio Line"},
        {4098, "Audio Microphone"}, {4099, "Audio AES/EBU Digital"}, {4100, "Audio S/PDIF"},
        {4101, "Audio SCSI"},      {4102, "Audio AUX"},          {4103, "Audio 1394"},
        {4104, "Audio USB"},       {4105, "Audio Decoder"},      {0, "Unknown Type"},
        {14, "Unknown Type"},      {15, "Unknown Type"},         {4095, "Unknown Type"},
        {4106, "Unknown Type"},    {-1, "Unknown Type"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectorTypeName(c.type), c.name) << c.type;
    // Being a video connector does not depend on having a name: 14 is "Unknown Type" above and
    // still counts as video, while 4096, the first audio type, does not.
    EXPECT_TRUE(IsVideoConnector(14));
    EXPECT_FALSE(IsVideoConnector(4096));
}

TEST(V4l2Inputs, ConnectorTypeFromInputTypeAndName)
{
    struct Case {
        uint32_t type;
        const char* name;
        int connector;
    };
    // The input's type is decided before its name, so a tuner called "S-Video" stays a tuner. For
    // a camera input the name decides, with or without the hyphen, and a name that matches
    // nothing, such as "Camera 1", falls back to composite.
    const Case cases[] = {
        {V4L2_INPUT_TYPE_TUNER, "Television", ConnectorType::kVideoTuner},
        {V4L2_INPUT_TYPE_TUNER, "S-Video", ConnectorType::kVideoTuner},
        {V4L2_INPUT_TYPE_CAMERA, "S-Video", ConnectorType::kVideoSVideo},
        {V4L2_INPUT_TYPE_CAMERA, "SVideo 1", ConnectorType::kVideoSVideo},
        {V4L2_INPUT_TYPE_CAMERA, "Composite1", ConnectorType::kVideoComposite},
        {V4L2_INPUT_TYPE_CAMERA, "Component", ConnectorType::kVideoYRYBY},
        {V4L2_INPUT_TYPE_CAMERA, "Camera 1", ConnectorType::kVideoComposite},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectorTypeOfInput(c.type, c.name), c.connector) << c.name;
}

TEST(V4l2Inputs, OnlySeveralInputsOrATunerMakeACrossbar)
{
    // One camera input leaves nothing to switch, but a single tuner is enough. Two inputs make a
    // crossbar even when they are identical, so it is their count that matters there.
    const V4l2Input camera{0, V4L2_INPUT_TYPE_CAMERA, "Camera 1"};
    const V4l2Input tuner{0, V4L2_INPUT_TYPE_TUNER, "Television"};
    EXPECT_FALSE(InputsFormCrossbar({}));
    EXPECT_FALSE(InputsFormCrossbar({camera}));
    EXPECT_TRUE(InputsFormCrossbar({tuner}));
    EXPECT_TRUE(InputsFormCrossbar({camera, camera}));
}

TEST(V4l2Inputs, AFileThatIsNoDeviceHasNoInputs)
{
    UniqueFd fd(open("/dev/null", O_RDWR | O_CLOEXEC));
    // The descriptor must be checked before it is moved into the device, which takes over its
    // ownership. /dev/null opens normally but does not answer video requests, so the enumeration
    // has to end with an empty list.
    ASSERT_TRUE(fd);
    V4l2DescriptorDevice device(std::move(fd));
    EXPECT_TRUE(EnumerateV4l2Inputs(device).empty());
}

TEST(V4l2Inputs, OtherSourcesAreNeitherBusyNorCrossbars)
{
    ASSERT_TRUE(EnsureGstInitialized());
    const GstElementPtr source = MakeElement("videotestsrc", nullptr);
    ASSERT_TRUE(source);
    EXPECT_FALSE(V4l2CaptureBusy(source.get()));
    EXPECT_FALSE(OpenV4l2Crossbar(source.get()));
    EXPECT_FALSE(V4l2CaptureBusy(nullptr));
    EXPECT_FALSE(OpenV4l2Crossbar(nullptr));
}

TEST(MediaTypes, ReadsFormatsAndSizesFromDeviceCaps)
{
    ASSERT_TRUE(EnsureGstInitialized());
    // Each structure tries one rule. The list of two formats yields two types, JPEG yields one
    // with a decoder, and the NV12 range yields four sizes, which makes seven. The H.264, DMABuf
    // and P010_10LE structures yield nothing.
    GstCapsPtr caps(gst_caps_from_string("video/x-raw, format={YUY2,UYVY}, width=640, height=480, framerate=30/1; "
                                         "image/jpeg, width=1280, height=720; "
                                         "video/x-raw, format=NV12, width=[300,700], height=[200,500]; "
                                         "video/x-h264, width=640, height=480; "
                                         "video/x-raw(memory:DMABuf), format=NV12, width=640, height=480; "
                                         "video/x-raw, format=P010_10LE, width=640, height=480"));
    ASSERT_TRUE(caps);
    const std::vector<MediaType> types = MediaTypesFromCaps(caps.get());

    struct Expected {
        int width;
        int height;
        int bits;
        const char* decoder;
    };
    // The order follows the caps, and the bit count follows the pixel format: 16 for YUY2 and
    // UYVY, 12 for NV12. JPEG has no raw depth of its own and is listed as 24.
    const Expected expected[] = {
        {640, 480, 16, ""}, {640, 480, 16, ""}, {1280, 720, 24, "jpegdec"},
        // The common sizes inside the range.
        {320, 240, 12, ""}, {352, 288, 12, ""}, {640, 360, 12, ""}, {640, 480, 12, ""},
    };
    // This has to stop the test on a mismatch, because the loop indexes the expected table by the
    // number of types found.
    ASSERT_EQ(types.size(), std::size(expected));
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i].width, expected[i].width) << i;
        EXPECT_EQ(types[i].height, expected[i].height) << i;
        EXPECT_EQ(types[i].bitCount, expected[i].bits) << i;
        EXPECT_EQ(types[i].decoder, expected[i].decoder) << i;
        GstCapsPtr fixed(gst_caps_from_string(types[i].capsText.c_str()));
        ASSERT_TRUE(fixed) << types[i].capsText;
        // The text of each type must pin down one exact format, even where the device offered a
        // list or a range, and must still be something the device can deliver.
        EXPECT_TRUE(gst_caps_is_fixed(fixed.get())) << types[i].capsText;
        EXPECT_TRUE(gst_caps_can_intersect(fixed.get(), caps.get())) << types[i].capsText;
    }
    // The first two types agree in size, depth and decoder, so only the caps text tells YUY2 from
    // UYVY.
    EXPECT_NE(types[1].capsText.find("UYVY"), std::string::npos);
}

TEST(FormatListing, ListsEachTextOnceAndCountsEveryAcceptedFormat)
{
    const std::vector<MediaType> types = {
        {640, 480, 16, "a", ""}, {640, 480, 16, "b", ""}, // two subtypes of one size and depth
        {320, 240, 24, "c", ""}, {320, 240, 15, "d", ""}, // 15 bit is not offered
    };
    MemoryChoiceList list;
    // The count covers a, b and c, while the list gets two entries because a and b share the text
    // "640x480 16 bit". The result is therefore not the number of entries in the list.
    EXPECT_EQ(FillFormatList(types, &list), 3);
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"640x480 16 bit", "320x240 24 bit"}));
    // Without a list the formats are still counted.
    EXPECT_EQ(FillFormatList(types, nullptr), 3);
}

TEST(FormatListing, PreselectsTheStationsDefaultSize)
{
    struct Case {
        std::vector<std::string> entries;
        const char* selected;
    };
    // The rows go down the order of preference: 320x240 at 24 bit, then 320x240 at another depth,
    // here the 16 bit entry standing before the 32 bit one, then the first entry of the list.
    const Case cases[] = {
        {{"640x480 24 bit", "320x240 16 bit", "320x240 24 bit", "320x240 32 bit"}, "320x240 24 bit"},
        {{"640x480 24 bit", "320x240 16 bit", "320x240 32 bit"}, "320x240 16 bit"},
        {{"640x480 24 bit", "1280x720 24 bit"}, "640x480 24 bit"},
    };
    for (const Case& c : cases) {
        MemoryChoiceList list;
        for (const std::string& entry : c.entries)
            list.AddText(entry);
        SelectPreferredFormat(list);
        EXPECT_EQ(list.SelectedText(), c.selected);
    }
}
