// Network camera addresses: their parts, the texts shown without the password, and the
// addresses the station refuses.
#include "ostrevo/capture/network/network_camera_url.h"

#include <gtest/gtest.h>

TEST(NetworkCameraUrl, TextsShownNeverHoldThePassword)
{
    struct Case {
        const char* url;
        const char* withoutPassword;
        const char* withoutCredentials;
        const char* password;
    };
    const Case cases[] = {
        {"rtsp://192.168.1.20:554/stream1", "rtsp://192.168.1.20:554/stream1", "rtsp://192.168.1.20:554/stream1", ""},
        {"rtsp://admin:secret@cam/s", "rtsp://admin@cam/s", "rtsp://cam/s", "secret"},
        {"rtsp://admin:se@cret@cam/s", "rtsp://admin@cam/s", "rtsp://cam/s", "se@cret"},
        {"http://admin:p%2Fw@[::1]:8080/v.mjpg", "http://admin@[::1]:8080/v.mjpg", "http://[::1]:8080/v.mjpg", "p%2Fw"},
        {"rtsp://admin@cam/s", "rtsp://admin@cam/s", "rtsp://cam/s", ""},
        // A password typed with a plain "/": refused as typed, and never shown.
        {"rtsp://admin:ab/cd@cam/s", "rtsp://admin@cam/s", "rtsp://admin:ab/cd@cam/s", ""},
    };
    for (const Case& c : cases) {
        const std::optional<NetworkCameraUrl> parsed = NetworkCameraUrl::Parse(c.url);
        ASSERT_TRUE(parsed) << c.url;
        EXPECT_EQ(parsed->WithoutPassword(), c.withoutPassword) << c.url;
        EXPECT_EQ(UrlWithoutPassword(c.url), c.withoutPassword) << c.url;
        EXPECT_EQ(parsed->WithoutCredentials(), c.withoutCredentials) << c.url;
        EXPECT_EQ(parsed->password, c.password) << c.url;
    }
    EXPECT_EQ(NetworkCameraUrl::Parse("rtsp://a:p%40ss@cam/")->DecodedPassword(), "p@ss");
}

TEST(NetworkCameraUrl, AddressesTheStationCannotUseAreRefusedWithTheirReason)
{
    struct Case {
        const char* url;
        const char* problemStart; // nullptr: usable
    };
    const Case cases[] = {
        {"rtsp://192.168.1.20:554/stream1", nullptr},
        {"http://admin:secret@cam/video.mjpg", nullptr},
        {"", "Type the camera's address"},
        {"rtsp://cam/a b", "A camera address has no blanks"},
        {"cam/stream", "A camera address begins with"},
        {"ftp://cam/stream", "The station reads cameras over"},
        {"rtsp:///stream", "The camera address names no host"},
        {"rtsp://admin:ab/cd@cam/s", "An @ after the host"},
        {"rtsp://cam/live@1", "An @ after the host"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> problem = NetworkCameraUrlProblem(c.url);
        if (!c.problemStart)
            EXPECT_FALSE(problem) << c.url << ": " << problem.value_or("");
        else
            EXPECT_TRUE(problem && problem->rfind(c.problemStart, 0) == 0) << c.url << ": " << problem.value_or("");
    }
}
