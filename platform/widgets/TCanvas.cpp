// TCanvas: rectangles, fills and resizing on the paint box's image.
#include "TCanvas.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <utility>

TCanvas::TCanvas(std::function<void()> onChange)
    : m_image(0, 0, QImage::Format_RGB32)
    , m_onChange(std::move(onChange))
{
}

void TCanvas::FillRect(int x1, int y1, int x2, int y2, TColor color)
{
    const QRect area = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)).intersected(m_image.rect());
    if (area.isEmpty())
        return;
    const QRgb rgb = qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        std::fill(line + area.left(), line + area.right() + 1, rgb);
    }
    changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    FillRect(x1, y1, x2, y2, Pen.Color);
    FillRect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, Brush.Color);
}

void TCanvas::Resize(int width, int height, TColor background)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == m_image.width() && height == m_image.height())
        return;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(toQColor(background));
    if (!m_image.isNull()) {
        QPainter painter(&image);
        painter.drawImage(0, 0, m_image);
    }
    m_image = std::move(image);
}

QColor toQColor(TColor color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

TColor fromQColor(const QColor &color)
{
    return RGB(std::uint8_t(color.red()), std::uint8_t(color.green()), std::uint8_t(color.blue()));
}
