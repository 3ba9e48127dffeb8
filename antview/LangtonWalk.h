// The walk of Langton's ant over any surface that offers a brush, a pen, Rectangle and Pixels the
// way a paint box's canvas does. The field's state is the surface's pixels themselves: a cell is red
// when it reads back exactly red. Free of widget code, so tests and benchmarks run it on surfaces of
// their own.
#pragma once

#include "Graphics.h"

struct AntWalkResult
{
    long Passes = 0;
    int X = 0;
    int Y = 0;
};

// Clears the width x height field (a red outline round a white interior) and walks the ant from
// (321, 240), heading right, until it steps past the bounds x 50..638, y 1..478.
template <class Canvas>
AntWalkResult WalkLangtonAnt(Canvas &canvas, int width, int height)
{
    canvas.Brush.Color = clWhite;
    canvas.Pen.Color = clRed;
    canvas.Rectangle(0, 0, width, height);

    // d is 1..4 between steps, so a left turn (d - 1) never wraps below 0.
    unsigned char d = 1;
    int x = 321;
    int y = 240;
    long passes = 0;
    do {
        if (canvas.Pixels(x, y) == clRed) {
            d = d - 1;
            canvas.Pixels(x, y) = clWhite;
        } else {
            d = (d + 1) % 4;
            canvas.Pixels(x, y) = clRed;
        }
        switch (d) {
        case 0: --y; break;
        case 1: ++x; break;
        case 2: ++y; break;
        case 3: --x; break;
        }
        if (d == 0)
            d = 4;
        ++passes;
    } while (!(x < 50 || y < 1 || x > 638 || y > 478));
    return {passes, x, y};
}
