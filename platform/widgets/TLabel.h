// The label: a caption in a fixed box, aligned within it, that hands the focus to its focus
// control when its accelerator is pressed.
#pragma once

#include <QLabel>

class TLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(QWidget *FocusControl READ buddy WRITE setBuddy)

public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TLabel(QWidget *parent);

    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool autoSize);

private:
    TAlignment m_alignment = taLeftJustify;
    bool m_autoSize = true;
};
