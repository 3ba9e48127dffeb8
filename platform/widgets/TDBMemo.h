// The data-bound memo: the same as the data-bound edit, over several lines.
#pragma once

#include "TFieldControl.h"

#include <QPlainTextEdit>

class TDBMemo : public QPlainTextEdit, public TFieldControl
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)

public:
    explicit TDBMemo(QWidget *parent);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // A text longer than this (UTF-16 units) goes into a document of its own, off the windows'
    // thread.
    static constexpr int LargeText = 256 * 1024;
    // The lines of such a text go into blocks of this many, joined by line separators: the text
    // edit takes a step for each block of a document it is given, and half a million blocks
    // would hold the windows a tenth of a second.
    static constexpr int JoinedLines = 64;

    void showValue(const QString &value);
    // Shows value in a document of its own; the text shown where it is cut, else null.
    QString showInNewDocument(const QString &value);
    // text with every line longer than LongestShownLine cut to its start; null where none is.
    static QString withLongLinesCut(const QString &text);
    // Shows document, which the memo takes, in place of the one shown.
    void replaceDocument(QTextDocument *document);
    void edited();
    // The text that the document holds, as the field takes it.
    QString shownText() const;
    // text with its lines joined in blocks of JoinedLines; null where it has line separators of
    // its own, which could not be told from the joins.
    static QString joinedLines(const QString &text);

    QString m_accepted; // the text as last shown or accepted
    bool m_typed = false; // typed into without a limit: the document holds the text, not m_accepted
    bool m_restoring = false;
    bool m_joined = false; // the document holds the text with its lines joined (joinedLines)
};
