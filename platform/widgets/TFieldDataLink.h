// The tie of a one-field control (edit, memo) to its field: it shows the field of the current
// record, starts editing a browsing record when the user types, and puts the control's text into
// the field when the record is posted or the control is left.
#pragma once

#include "TDataSource.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class TFieldDataLink : public TDataLink
{
public:
    // text reads the control's text, setText shows a value, changed tells the control that the
    // field, its record or the data set's state changed (for read-only state and limits).
    TFieldDataLink(std::function<QString()> text, std::function<void(const QString &)> setText,
                   std::function<void()> changed);
    ~TFieldDataLink() override;

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name);
    TField *Field() const;
    bool CanModify() const;
    bool Modified() const { return m_modified; }

    // Shows the field's value again, dropping what was typed; a control already showing it is
    // left alone.
    void Reset();
    // The user changed the text: a browsing record goes into edit state.
    void Edited();
    // Puts what was typed into the field; throws where the field refuses it.
    void UpdateRecord();

    // How many characters typing may reach, given the control's own MaxLength (0: none): the
    // field's size, but never less than the value shown, so that a longer value stored by another
    // program is shown and kept whole (the field check refuses it when it is posted changed).
    // 0 where nothing limits it.
    int TypingLimit(int maxLength) const;
    // Characters as the engine counts them: code points, not UTF-16 units.
    static int CharacterCount(const QString &text);

    // The control the link serves, for whether the person sees it.
    void SetControl(QWidget *control) { m_control = control; }

private:
    void ActiveChanged() override;
    void DataSetChanged() override { Reset(); }
    void RecordChanged(TField *field) override;
    void StateChanged() override;
    void UpdateData() override { UpdateRecord(); }
    bool Shown(bool active) const override;

    std::function<QString()> m_text;
    std::function<void(const QString &)> m_setText;
    std::function<void()> m_changed;
    QPointer<QWidget> m_control;
    QString m_fieldName;
    bool m_modified = false;
    bool m_resetting = false;
    bool m_entering = false; // the typed text puts the record into edit state
    QString m_shown;              // the value last shown
    mutable int m_shownLength = 0; // its characters; -1 until counted
};
