// The archive viewer: one window that lists the cameras with archives and plays them.

#include "viewer/viewer_program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ViewerProgram program;
    return program.Run();
}
