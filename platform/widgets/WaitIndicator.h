// What the windows do while an engine call takes long: after a moment (PaintAfterMs) the windows
// go on painting and Escape stops the call, and a moment later (CursorAfterMs) the wait cursor
// shows, so that a call of a tenth of a second does not make the cursor flicker. Nothing else the person
// does meanwhile reaches a window: a click or a key aimed at the screen as it was before the call
// is dropped, not replayed onto a screen that has changed since. A button held down when the
// wait began is let go, so that its repeat does not fire into the wait or after it. Where no
// window of the program is shown yet (a server that does not answer at start-up), a small window
// says that the program waits and takes the Escape.
#pragma once

#include "Waits.h"

#include <QObject>
#include <QPointer>

class QLabel;
class QTimer;

class WaitIndicator : public QObject, public TWaitHandler
{
    Q_OBJECT

public:
    explicit WaitIndicator(QObject *parent = nullptr);
    ~WaitIndicator() override;

    bool Waiting(qint64 elapsedMs) override;
    void Paused(bool paused) override;
    void Ended(qint64 heldMs) override;
    void Rested() override;
    void Explains(const QString &what) override;

    // For tests and the benchmark: whether the windows are being kept alive now.
    bool Shown() const { return m_shown; }

    // The windows stand still no longer than this plus one poll of the engine (10 ms).
    static constexpr int PaintAfterMs = 50;
    static constexpr int CursorAfterMs = 100;
    static constexpr int WindowAfterMs = 500;
    // After a call whose engine held the windows for PaintAfterMs or more without asking, input
    // that queued meanwhile is dropped for this long: it was aimed at the screen as it was.
    static constexpr int DrainMs = 20;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();
    void hide();
    // The filter that drops input, and the wait cursor once it shows: on, and off again.
    void takeInput();
    void giveInputBack();

    void showWaitWindow();
    QString waitText() const;
    // Drops the input queued during a call that held the windows, for DrainMs.
    void drain();

    // Shown while a long wait has no window of the program to show it, or says what it waits for.
    QPointer<QLabel> m_window;
    QString m_explained;
    bool m_shown = false;
    bool m_cursor = false;
    bool m_paused = false;
    bool m_stop = false;
    QTimer *m_drained = nullptr; // ends the dropping of queued input
};
