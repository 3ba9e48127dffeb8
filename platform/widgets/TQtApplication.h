// The Qt application under TApplication. Its notify() is the message loop's last line: whatever
// an event handler throws stops here and goes to the application's exception handler instead of
// unwinding through Qt.
#pragma once

#include <QApplication>

class TQtApplication : public QApplication
{
    Q_OBJECT

public:
    TQtApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
