// The panel: a container with an outer and an inner bevel and a border between them, and a
// caption in its middle that its controls may cover.
#pragma once

#include "Alignment.h"

#include <QWidget>

class TPanel : public QWidget, public TContainer
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(Layout::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(TBevelCut BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)

public:
    enum TBevelCut { bvNone, bvLowered, bvRaised };
    Q_ENUM(TBevelCut)

    explicit TPanel(QWidget *parent);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    Layout::TAlign Align() const { return ::alignmentOf(this); }
    void SetAlign(Layout::TAlign align) { ::setAlignment(this, align); }
    TBevelCut BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TBevelCut cut);
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut cut);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);

    QWidget *ClientWidget() override { return this; }
    // Inside both bevels and the border.
    QRect AlignRect() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed();

    QString m_caption;
    TBevelCut m_bevelInner = bvNone;
    TBevelCut m_bevelOuter = bvRaised;
    int m_borderWidth = 0;
};
