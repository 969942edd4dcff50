// A network camera for the benchmark scripts: serves a test pattern (a moving ball unless
// told, of JPEG quality 85 unless told) as RTSP (JPEG over RTP) at
// rtsp://127.0.0.1:<port>/camera, on the port given or a free one, prints the port on its
// output and runs until SIGTERM or SIGINT.
// Usage: rtsp_camera_server [width height [videotestsrc-pattern [jpeg-quality [port
// [frames-per-second]]]]] (15 frames a second unless told)

#include "support/local_rtsp_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char** argv)
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    LocalRtspServer::Options options;
    if (argc >= 3) {
        options.width = std::atoi(argv[1]);
        options.height = std::atoi(argv[2]);
    }
    if (argc >= 4)
        options.pattern = argv[3];
    if (argc >= 5)
        options.jpegQuality = std::atoi(argv[4]);
    if (argc >= 6)
        options.port = std::atoi(argv[5]);
    if (argc >= 7)
        options.framesPerSecond = std::atoi(argv[6]);
    LocalRtspServer server(options);
    std::printf("%d\n", server.Port());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stops, &received);
    return 0;
}
