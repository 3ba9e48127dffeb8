// The scroll box: a container whose controls scroll within it. With automatic ranges off, the
// ranges are fixed by its settings, and scroll bars show where a range exceeds the visible part.
#pragma once

#include "Alignment.h"

#include <QScrollArea>
#include <QVariantMap>

class TScrollBox : public QScrollArea, public TContainer
{
    Q_OBJECT
    Q_PROPERTY(Layout::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(bool AutoScroll READ AutoScroll WRITE SetAutoScroll)
    Q_PROPERTY(QVariantMap HorzScrollBar READ HorzScrollBar WRITE SetHorzScrollBar)
    Q_PROPERTY(QVariantMap VertScrollBar READ VertScrollBar WRITE SetVertScrollBar)

public:
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)

    explicit TScrollBox(QWidget *parent);

    Layout::TAlign Align() const { return ::alignmentOf(this); }
    void SetAlign(Layout::TAlign align) { ::setAlignment(this, align); }
    TBorderStyle BorderStyle() const { return frameShape() == QFrame::NoFrame ? bsNone : bsSingle; }
    void SetBorderStyle(TBorderStyle style);
    bool AutoScroll() const { return m_autoScroll; }
    void SetAutoScroll(bool autoScroll);
    // {"Range": n, "Margin": n}
    QVariantMap HorzScrollBar() const;
    void SetHorzScrollBar(const QVariantMap &settings);
    QVariantMap VertScrollBar() const;
    void SetVertScrollBar(const QVariantMap &settings);

    QWidget *ClientWidget() override { return widget(); }
    QRect AlignRect() const override { return widget()->rect(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyRanges();

    bool m_autoScroll = true;
    int m_horzRange = 0;
    int m_horzMargin = 0;
    int m_vertRange = 0;
    int m_vertMargin = 0;
};
