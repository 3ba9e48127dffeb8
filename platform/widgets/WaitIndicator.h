// What the windows do while an engine call takes long: after a moment (VisibleAfterMs) the wait
// cursor shows, the windows go on painting, and Escape stops the call. Nothing else the person
// does meanwhile reaches a window: a click or a key aimed at the screen as it was before the call
// is dropped, not replayed onto a screen that has changed since. A button held down when the
// wait began is let go, so that its repeat does not fire into the wait or after it.
#pragma once

#include "Waits.h"

#include <QObject>

class WaitIndicator : public QObject, public TWaitHandler
{
    Q_OBJECT

public:
    explicit WaitIndicator(QObject *parent = nullptr);
    ~WaitIndicator() override;

    bool Waiting(qint64 elapsedMs) override;
    void Paused(bool paused) override;
    void Ended() override;

    // For tests and the benchmark: whether the windows are being kept alive now.
    bool Shown() const { return m_shown; }

    static constexpr int VisibleAfterMs = 100;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();
    void hide();

    bool m_shown = false;
    bool m_paused = false;
    bool m_stop = false;
};
