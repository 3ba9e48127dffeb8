// What the data-bound edit and memo share over their field link, as a second base of theirs: the
// DataSource, DataField and MaxLength properties, the typing limit, Escape bringing back the
// field's value, what was typed going to the field when the focus moves on (and the focus staying
// where the field refuses it), and the read-only state that follows the field.
#pragma once

#include "TFieldDataLink.h"

#include <functional>

class QFocusEvent;
class QKeyEvent;
class QWidget;

class TFieldControl
{
public:
    // control is the edit or memo; text reads its text, setText shows a value, setReadOnly
    // follows whether the field can be changed.
    TFieldControl(QWidget *control, std::function<QString()> text, std::function<void(const QString &)> setText,
                  std::function<void(bool)> setReadOnly);

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name) { m_link.SetFieldName(name); }
    // 0: the field's own size limits input.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length) { m_maxLength = std::max(0, length); }
    TField *Field() const { return m_link.Field(); }

protected:
    // Characters (UTF-16 units) of one line that a control shows at most: laying out a longer one
    // would hold the windows for seconds (a memo's wrapping, for minutes), and nobody types in it.
    // A value with such a line (megabytes that another tool stored) is shown cut, read-only, and
    // kept whole.
    static constexpr qsizetype LongestShownLine = 32768;
    // The start of text of at most units, ending between two characters as a person sees them,
    // and "…" after it.
    static QString StartOf(const QString &text, qsizetype units);
    // The control shows whole cut (read-only, no context menu, its text the whole value to the
    // link), or, for a null whole, shows its value as it is.
    void ShowsCut(const QString &whole);
    // Ctrl+C (Ctrl+Insert) in a control that shows a value cut copies the whole value: true where
    // it did (the key is then used up).
    bool CopyWhole(QKeyEvent *event) const;

    TFieldDataLink &Link() { return m_link; }
    int TypingLimit() const { return m_link.TypingLimit(m_maxLength); }

    // The user typed: a browsing record goes into edit state.
    void Edited();
    // Escape over a changed value shows the field's value again; true where it did (the key is
    // then used up).
    bool Escape(QKeyEvent *event);
    // The focus moved on within the window: what was typed goes to the field. Where the field
    // refuses it, the control takes the focus back, refused runs (to select the text, say) and
    // the box says why. A box or another window taking the focus checks nothing (the box would
    // otherwise check it again, and show itself twice).
    void FocusLeft(QFocusEvent *event, const std::function<void()> &refused = {});

private:
    void followReadOnly();

    QWidget *m_control;
    std::function<void(bool)> m_setReadOnly;
    QString m_whole; // the value shown cut; null where it is shown as it is
    int m_maxLength = 0;
    TFieldDataLink m_link;
};
