// TPanel: bevels drawn in the window's light and shadow colours.
#include "TPanel.h"

#include <QPainter>

namespace {

// Paints a panel as nested frames: outer bevel, border, inner bevel, then the caption. A drawn
// bevel shrinks the rectangle passed by reference, so the next one lands inside it. AlignRect()
// adds up the same widths without painting, so the two must agree. Setters that alter these widths
// go through changed(), while a new caption only needs a repaint.
void drawBevel(QPainter &painter, QRect &rect, TPanel::TBevelCut cut, const QPalette &palette)
{
    if (cut == TPanel::bvNone)
        return;
    const QColor topLeft = palette.color(cut == TPanel::bvRaised ? QPalette::Light : QPalette::Dark);
    const QColor bottomRight = palette.color(cut == TPanel::bvRaised ? QPalette::Dark : QPalette::Light);
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    rect.adjust(1, 1, -1, -1);
}

} // namespace

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
}

void TPanel::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TPanel::SetBevelInner(TBevelCut cut)
{
    m_bevelInner = cut;
    changed();
}

void TPanel::SetBevelOuter(TBevelCut cut)
{
    m_bevelOuter = cut;
    changed();
}

void TPanel::SetBorderWidth(int width)
{
    m_borderWidth = std::max(0, width);
    changed();
}

void TPanel::changed()
{
    alignControls(this);
    update();
}

QRect TPanel::AlignRect() const
{
    // A drawn bevel counts as one pixel: a raised outer bevel, border 2 and no inner bevel give 1
    // + 2 + 0 = 3 on each side.
    const int inset = (m_bevelOuter != bvNone) + m_borderWidth + (m_bevelInner != bvNone);
    return rect().adjusted(inset, inset, -inset, -inset);
}

void TPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QRect area = rect();
    drawBevel(painter, area, m_bevelOuter, palette());
    area.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    drawBevel(painter, area, m_bevelInner, palette());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, m_caption);
}
