// TQtApplication: event delivery with exceptions handed to the application object.
#include "TQtApplication.h"

#include "TApplication.h"

TQtApplication::TQtApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TQtApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
