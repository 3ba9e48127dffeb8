// For the tests of datbrowser's windows: the start-up the program itself runs, and a control of
// a window found by its name.
#pragma once

#include "Windows.h"

#include <QLatin1String>
#include <QWidget>

template <class T>
T *control(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}
