// Saves a picture of one window of an X display as PNG, as the X server holds it: the
// tests of what a person sees run the programs in a real server and look at them from
// outside. Usage: window_grab <window id> <file.png> (window id 0: the whole screen).

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_grab <window id> <file.png>\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const WId window = std::strtoull(argv[1], nullptr, 0);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    if (picture.isNull() || !picture.toImage().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "window_grab: no picture of window %s\n", argv[1]);
        return 1;
    }
    return 0;
}
