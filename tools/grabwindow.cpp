// grabwindow WINDOW-ID FILE.png: saves what an X11 window shows to a PNG file. Used by tools/run
// to show that a program works on a machine without a display, where it runs under Xvfb.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    QTextStream err(stderr);
    bool ok = false;
    const WId window = arguments.size() == 3 ? arguments.at(1).toULongLong(&ok, 0) : 0;
    if (!ok) {
        err << "usage: grabwindow WINDOW-ID FILE.png\n";
        return 2;
    }
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    if (picture.isNull() || !picture.save(arguments.at(2), "PNG")) {
        err << "grabwindow: cannot save the picture of window " << arguments.at(1) << " to "
            << arguments.at(2) << "\n";
        return 1;
    }
    return 0;
}
