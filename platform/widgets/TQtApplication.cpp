// TQtApplication: event delivery with exceptions handed to the application object.
#include "TQtApplication.h"

#include "TApplication.h"

TQtApplication::TQtApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TQtApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (!Application)
            std::terminate();
        Application->HandleException();
        return false;
    }
}
