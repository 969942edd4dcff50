// The viewer program as the smoke test runs it: the real program with the smoke hook,
// which takes its screenshot to the file named by the only argument.

#include "smoke_hook.h"
#include "viewer/viewer_program.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SCREENSHOT.png\n", argv[0]);
        return 2;
    }
    ViewerProgram program;
    InstallSmokeHook(program.Window(), QString::fromLocal8Bit(argv[1]));
    return program.Run();
}
