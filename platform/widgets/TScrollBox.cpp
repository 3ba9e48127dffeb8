// TScrollBox: the fixed ranges as the size of the scrolled client widget.
#include "TScrollBox.h"

#include "FormLoader.h"

// Scrolls a plain client widget whose size alone decides whether scroll bars appear. The setters
// for the ranges and for automatic scrolling store their values and call applyRanges(), as does a
// resize of the box, so the client follows both.
TScrollBox::TScrollBox(QWidget *parent)
    : QScrollArea(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(false);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    // Has to come before applyRanges(), which uses widget() without checking it.
    setWidget(client);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    applyRanges();
}

void TScrollBox::SetBorderStyle(TBorderStyle style)
{
    setFrameShape(style == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TScrollBox::SetAutoScroll(bool autoScroll)
{
    m_autoScroll = autoScroll;
    applyRanges();
}

namespace {

QVariantMap scrollBar(int range, int margin)
{
    return {{QStringLiteral("Range"), range}, {QStringLiteral("Margin"), margin}};
}

void readScrollBar(const QVariantMap &settings, int &range, int &margin)
{
    // A key left out keeps its present value, so {"Range": 800} leaves the margin alone; an
    // unknown key throws.
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (it.key() == QLatin1String("Range"))
            range = it.value().toInt();
        else if (it.key() == QLatin1String("Margin"))
            margin = it.value().toInt();
        else
            throw ESettingsError(QStringLiteral("Unbekannte Bildlaufleisten-Angabe '%1'").arg(it.key()));
    }
}

} // namespace

QVariantMap TScrollBox::HorzScrollBar() const
{
    return scrollBar(m_horzRange, m_horzMargin);
}

void TScrollBox::SetHorzScrollBar(const QVariantMap &settings)
{
    readScrollBar(settings, m_horzRange, m_horzMargin);
    applyRanges();
}

QVariantMap TScrollBox::VertScrollBar() const
{
    return scrollBar(m_vertRange, m_vertMargin);
}

void TScrollBox::SetVertScrollBar(const QVariantMap &settings)
{
    readScrollBar(settings, m_vertRange, m_vertMargin);
    applyRanges();
}

void TScrollBox::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    applyRanges();
}

// The client widget spans the fixed range, or the visible part where that is larger.
void TScrollBox::applyRanges()
{
    // This is the viewport's size as if no scroll bars were shown, so the result does not depend
    // on bars now visible.
    const QSize visible = maximumViewportSize();
    // With automatic scrolling off, range 800 in a visible width of 500 gives 800 and a scroll
    // bar, while range 300 gives 500.
    const int width = m_autoScroll ? visible.width() : std::max(m_horzRange, visible.width());
    const int height = m_autoScroll ? visible.height() : std::max(m_vertRange, visible.height());
    if (widget()->size() != QSize(width, height))
        widget()->resize(width, height);
}
