// The drawing surface of a paint box: an image of the box's size that keeps every pixel it was
// given, so the drawing survives being covered, resized or restored. Pixel access is inline because
// drawing code such as the ant's walk reads and writes one pixel at a time.
#pragma once

#include "Graphics.h"

#include <QImage>

#include <functional>
#include <vector>

class TCanvas
{
public:
    // Reads as a colour and assigns one, so that drawing code can write Pixels(x, y) = clRed.
    class PixelRef
    {
    public:
        PixelRef(TCanvas &canvas, int x, int y) : m_canvas(canvas), m_x(x), m_y(y) {}
        operator TColor() const { return m_canvas.Pixel(m_x, m_y); }
        PixelRef &operator=(TColor color)
        {
            m_canvas.SetPixel(m_x, m_y, color);
            return *this;
        }

    private:
        TCanvas &m_canvas;
        int m_x;
        int m_y;
    };

    // onChange is called once after the first change following MarkPainted(), so that the owner
    // asks for one repaint however many pixels a handler writes.
    explicit TCanvas(std::function<void()> onChange = {});

    TBrush Brush;
    TPen Pen;

    PixelRef Pixels(int x, int y) { return PixelRef(*this, x, y); }
    TColor Pixels(int x, int y) const { return Pixel(x, y); }

    TColor Pixel(int x, int y) const
    {
        if (!contains(x, y))
            return clInvalid;
        const QRgb rgb = m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)];
        return colorOf(qRed(rgb), qGreen(rgb), qBlue(rgb));
    }

    void SetPixel(int x, int y, TColor color)
    {
        if (!contains(x, y))
            return;
        m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] =
            qRgb(redOf(color), greenOf(color), blueOf(color));
        changed();
    }

    // The outline in the pen colour on the outermost pixels of [x1, x2) x [y1, y2), the interior in
    // the brush colour; right and bottom edges are exclusive.
    void Rectangle(int x1, int y1, int x2, int y2);
    void FillRect(int x1, int y1, int x2, int y2, TColor color);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // A copy of the pixels as they are now.
    QImage Image() const { return View().copy(); }
    // The pixels without a copy, valid until the canvas next changes size; for painting them.
    QImage View() const;

    // Keeps the pixels that the old and the new size share; new pixels get the background colour.
    void Resize(int width, int height, TColor background);
    void MarkPainted() { m_changePending = false; }

private:
    bool contains(int x, int y) const
    {
        return unsigned(x) < unsigned(m_width) && unsigned(y) < unsigned(m_height);
    }
    void changed()
    {
        if (!m_changePending) {
            m_changePending = true;
            if (m_onChange)
                m_onChange();
        }
    }

    // Our own buffer rather than a QImage's, whose copies would share the pixels that Pixels writes.
    std::vector<QRgb> m_pixels;
    int m_width = 0;
    int m_height = 0;
    std::function<void()> m_onChange;
    bool m_changePending = false;
};

QColor toQColor(TColor color);
TColor fromQColor(const QColor &color);
