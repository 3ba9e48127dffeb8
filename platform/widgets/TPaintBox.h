// The paint area: a control without focus whose canvas is an image of its own size. Its paint event
// shows the canvas, so whatever was drawn stays on screen through repaints.
#pragma once

#include "TCanvas.h"

#include <QWidget>

#include <memory>

class TPaintBox : public QWidget
{
    Q_OBJECT

public:
    // Reads as the original platform's canvas pointer (PaintBox1->Canvas->Pixels(x, y)) and sizes
    // the canvas to the box on every access: a hidden box gets no resize events, yet handlers draw
    // on it before it is ever shown.
    class CanvasPointer
    {
    public:
        explicit CanvasPointer(TPaintBox &box) : m_box(box) {}
        TCanvas *operator->() const { return m_box.sizedCanvas(); }
        TCanvas &operator*() const { return *m_box.sizedCanvas(); }

    private:
        TPaintBox &m_box;
    };

    explicit TPaintBox(QWidget *parent);
    ~TPaintBox() override;

    const CanvasPointer Canvas{*this};

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TCanvas *sizedCanvas();

    std::unique_ptr<TCanvas> m_canvas;
};
