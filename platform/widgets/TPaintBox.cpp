// TPaintBox: keeps its canvas the size of the box and shows it.
#include "TPaintBox.h"

#include <QPaintEvent>
#include <QPainter>

// Shows an off-screen canvas: reaching it through Canvas first fits it to the box, and the paint
// event copies out just the exposed rectangle.
TPaintBox::TPaintBox(QWidget *parent)
    : QWidget(parent)
    , m_canvas(std::make_unique<TCanvas>([this] { update(); }))
{
    setFocusPolicy(Qt::NoFocus);
    // Qt skips erasing the background, so the image must cover the exposed area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TPaintBox::~TPaintBox() = default;

TCanvas *TPaintBox::sizedCanvas()
{
    m_canvas->Resize(width(), height(), fromQColor(palette().color(QPalette::Window)));
    return m_canvas.get();
}

void TPaintBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), Canvas->View(), event->rect());
    Canvas->MarkPainted();
}

void TPaintBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    sizedCanvas();
}
