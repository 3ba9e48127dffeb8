// Keys of a window that act from any control of it, before the control's own use of them: a memo
// would take Ctrl+Enter for a line break and Ctrl+Home for its start, an edit Ctrl+Delete for a
// word. The navigator's keys and a speed button's keys are such keys.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QShortcut>

#include <functional>
#include <vector>

class QWidget;

class WindowKeys : public QObject
{
    Q_OBJECT

public:
    // pressed gets the key that was pressed, while owner's window is the active one.
    WindowKeys(QWidget *owner, const QList<QKeySequence> &keys, std::function<void(const QKeySequence &)> pressed);
    ~WindowKeys() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_owner;
    QList<QKeySequence> m_keys;
    std::vector<QPointer<QShortcut>> m_shortcuts;
};
