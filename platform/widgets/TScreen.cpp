// TScreen: the primary screen's geometry.
#include "TScreen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
// Asks Qt for the primary screen at each call and caches nothing; where there is no screen, both
// sizes are 0.
TScreen screen;
}

TScreen *Screen = &screen;

int TScreen::Width() const
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().width() : 0;
}

int TScreen::Height() const
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().height() : 0;
}
