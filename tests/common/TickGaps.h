// The longest gap between two ticks of a 10 ms timer in the windows' thread: how long the windows
// stood still. Where nothing runs during a wait, it is the whole wait. For the tests and the
// benchmark of waits.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class TickGaps : public QObject
{
public:
    TickGaps()
    {
        m_clock.start();
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    // In milliseconds, up to now.
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
