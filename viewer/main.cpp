// The archive viewer: one window that lists the cameras with archives and plays them.

#include "common/version_option.h"
#include "viewer/viewer_program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (PrintedVersion(argc, argv, "viewer", OSTREVO_VERSION))
        return 0;
    QApplication app(argc, argv);
    ViewerProgram program;
    return program.Run();
}
