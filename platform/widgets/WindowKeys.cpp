// WindowKeys: a shortcut for each key, and the controls of the window asked to leave the keys to
// them.
#include "WindowKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

WindowKeys::WindowKeys(QWidget *owner, const QList<QKeySequence> &keys,
                       std::function<void(const QKeySequence &)> pressed)
    : QObject(owner)
    , m_owner(owner)
    , m_keys(keys)
{
    for (const QKeySequence &key : keys) {
        auto *shortcut = new QShortcut(key, owner);
        shortcut->setContext(Qt::WindowShortcut);
        m_shortcuts.emplace_back(shortcut);
        connect(shortcut, &QShortcut::activated, this, [pressed, key] { pressed(key); });
    }
    // A control asks for a key before the shortcuts see it: it is told the window takes it.
    if (qApp)
        qApp->installEventFilter(this);
}

// The shortcuts belong to the owner's widget tree; keys given anew (a button's Keys set twice) must
// not leave the old ones behind, where they would make the new ones ambiguous.
WindowKeys::~WindowKeys()
{
    if (qApp)
        qApp->removeEventFilter(this);
    for (const QPointer<QShortcut> &shortcut : m_shortcuts)
        delete shortcut;
}

bool WindowKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == m_owner->window() && m_owner->window() != m_owner) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        if (m_keys.contains(pressed))
            return true;
    }
    return QObject::eventFilter(watched, event);
}
