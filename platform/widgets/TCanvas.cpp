// TCanvas: rectangles, fills and resizing on the paint box's image.
#include "TCanvas.h"

#include <QColor>

#include <algorithm>
#include <utility>

TCanvas::TCanvas(std::function<void()> onChange)
    : m_onChange(std::move(onChange))
{
}

void TCanvas::FillRect(int x1, int y1, int x2, int y2, TColor color)
{
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, m_width);
    y2 = std::min(y2, m_height);
    // Corners are not swapped here, so reversed ones draw nothing; a fill clipped away entirely
    // returns without calling changed().
    if (x1 >= x2 || y1 >= y2)
        return;
    const QRgb rgb = qRgb(redOf(color), greenOf(color), blueOf(color));
    for (int y = y1; y < y2; ++y) {
        QRgb *line = &m_pixels[std::size_t(y) * std::size_t(m_width)];
        std::fill(line + x1, line + x2, rgb);
    }
    changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    // With a side of 2 or less the border leaves no interior: x from 4 to 6 covers just columns 4
    // and 5, both border.
    if (x2 - x1 <= 2 || y2 - y1 <= 2) {
        FillRect(x1, y1, x2, y2, Pen.Color);
        return;
    }
    FillRect(x1, y1, x2, y1 + 1, Pen.Color);
    FillRect(x1, y2 - 1, x2, y2, Pen.Color);
    // The sides skip the rows already drawn, so no pixel is painted twice; for (0, 0, 4, 3) the
    // brush gets columns 1 and 2 of row 1.
    FillRect(x1, y1 + 1, x1 + 1, y2 - 1, Pen.Color);
    FillRect(x2 - 1, y1 + 1, x2, y2 - 1, Pen.Color);
    FillRect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, Brush.Color);
}

void TCanvas::Resize(int width, int height, TColor background)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size keeps every pixel and ignores background.
    if (width == m_width && height == m_height)
        return;
    const QRgb fill = qRgb(redOf(background), greenOf(background), blueOf(background));
    std::vector<QRgb> pixels(std::size_t(width) * std::size_t(height), fill);
    const int keptWidth = std::min(width, m_width);
    // Rows are copied singly because the row length changes with the width; the top left part
    // survives and the rest shows background.
    for (int y = 0; y < std::min(height, m_height); ++y) {
        const QRgb *from = &m_pixels[std::size_t(y) * std::size_t(m_width)];
        std::copy(from, from + keptWidth, &pixels[std::size_t(y) * std::size_t(width)]);
    }
    m_pixels = std::move(pixels);
    m_width = width;
    m_height = height;
}

QImage TCanvas::View() const
{
    if (m_pixels.empty())
        return QImage();
    // The image borrows m_pixels without copying, so it must not be used after Resize replaces the
    // buffer or the canvas is destroyed.
    return QImage(reinterpret_cast<const uchar *>(m_pixels.data()), m_width, m_height,
                  qsizetype(m_width) * qsizetype(sizeof(QRgb)), QImage::Format_RGB32);
}

QColor toQColor(TColor color)
{
    return QColor(redOf(color), greenOf(color), blueOf(color));
}

TColor fromQColor(const QColor &color)
{
    // Alpha is dropped, as TColor has no place for it.
    return colorOf(std::uint8_t(color.red()), std::uint8_t(color.green()), std::uint8_t(color.blue()));
}
