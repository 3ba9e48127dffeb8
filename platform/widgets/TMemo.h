// The memo: plain text over several lines, wrapped at the memo's width where asked. Lines are
// the text's own lines, however many rows each takes on screen.
#pragma once

#include <QPlainTextEdit>

class TMemo : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
    explicit TMemo(QWidget *parent);

    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    // Replaces line index (adding it where the memo has fewer lines); the others stay.
    void SetLine(int index, const QString &text);
    bool WordWrap() const { return lineWrapMode() != NoWrap; }
    void SetWordWrap(bool wrap) { setLineWrapMode(wrap ? WidgetWidth : NoWrap); }

signals:
    void OnChange();
};
