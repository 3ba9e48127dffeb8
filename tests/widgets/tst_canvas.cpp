// The paint box's canvas: rectangles with exclusive right and bottom edges, exact 24-bit pixels,
// and a drawing that survives repaints and resizing.
#include "PlatformTestMain.h"
#include "TPaintBox.h"

#include <QImage>

namespace {

// Draws on a canvas and compares the result pixel by pixel with what the drawing rules demand,
// first on bare TCanvas objects and then on one inside a paint box on screen. The bare canvases
// need a Resize to get a surface and a background before anything is drawn. For the paint box,
// this helper grabs what the widget paints and converts it to 32-bit RGB, so that it can be
// compared as a whole with the canvas's own image.
QImage shown(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class tst_Canvas : public QObject
{
    Q_OBJECT

private slots:
    void rectangle_data()
    {
        // QRect serves only as a carrier here: built from two points, its right() and bottom()
        // return the second point unchanged, even when the corners are swapped.
        QTest::addColumn<QRect>("corners"); // x1, y1, x2, y2 as given to Rectangle
        QTest::addColumn<QRect>("outline"); // the pixels it covers, inclusive
        QTest::newRow("rect-1 field") << QRect(QPoint(0, 0), QPoint(697, 561)) << QRect(QPoint(0, 0), QPoint(696, 560));
        QTest::newRow("rect-2 inner") << QRect(QPoint(10, 20), QPoint(15, 24)) << QRect(QPoint(10, 20), QPoint(14, 23));
        QTest::newRow("rect-3 swapped corners") << QRect(QPoint(15, 24), QPoint(10, 20))
                                                << QRect(QPoint(10, 20), QPoint(14, 23));
        // Columns and rows 5 and 6 are covered; shrinking that by one on each side leaves an empty
        // rectangle, so no pixel is expected in the brush colour.
        QTest::newRow("rect-4 two by two, all outline") << QRect(QPoint(5, 5), QPoint(7, 7))
                                                        << QRect(QPoint(5, 5), QPoint(6, 6));
        // The surface ends at column 696 and row 560, so only the left and top lines are visible,
        // and no outline is drawn along the surface's edge.
        QTest::newRow("rect-5 clipped at the edge") << QRect(QPoint(690, 550), QPoint(800, 700))
                                                    << QRect(QPoint(690, 550), QPoint(799, 699));
    }

    void rectangle()
    {
        QFETCH(QRect, corners);
        QFETCH(QRect, outline);
        TCanvas canvas;
        canvas.Resize(697, 561, clBlack);
        canvas.Brush.Color = clWhite;
        canvas.Pen.Color = clRed;
        canvas.Rectangle(corners.left(), corners.top(), corners.right(), corners.bottom());
        const QRect inside = outline.adjusted(1, 1, -1, -1);
        for (int y = 0; y < canvas.Height(); ++y) {
            for (int x = 0; x < canvas.Width(); ++x) {
                // The inside is tested first because the outline rectangle contains it as well.
                const TColor expected = inside.contains(x, y) ? clWhite : outline.contains(x, y) ? clRed : clBlack;
                if (canvas.Pixels(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(canvas.Pixel(x, y), 6, 16)));
            }
        }
    }

    void pixelsKeepEveryColour_data()
    {
        QTest::addColumn<uint>("colour");
        QTest::newRow("pixel-1 red") << uint(clRed);
        QTest::newRow("pixel-2 white") << uint(clWhite);
        QTest::newRow("pixel-3 black") << uint(clBlack);
        // Three different bytes, so that exchanged colour channels would show.
        QTest::newRow("pixel-4 odd") << uint(0x123456);
        QTest::newRow("pixel-5 almost red") << uint(0x0000FE);
    }

    void pixelsKeepEveryColour()
    {
        QFETCH(uint, colour);
        TCanvas canvas;
        canvas.Resize(4, 3, clWhite);
        canvas.Pixels(3, 2) = colour;
        QCOMPARE(uint(canvas.Pixels(3, 2)), colour);
        QCOMPARE(canvas.Pixels(2, 2), clWhite);
        // Reads the image directly, since a mistake made alike in writing and reading would cancel
        // out in the checks above.
        QCOMPARE(canvas.Image().pixelColor(3, 2), toQColor(colour));
    }

    void pixelsOutsideTheSurface()
    {
        TCanvas canvas;
        canvas.Resize(4, 3, clWhite);
        // One past the right edge, one before the left and one below the last row. The sweep over
        // the whole surface catches a write that wrapped into a neighbouring row.
        canvas.Pixels(4, 0) = clRed;
        canvas.Pixels(-1, 1) = clRed;
        canvas.Pixels(0, 3) = clRed;
        QCOMPARE(canvas.Pixels(4, 0), clInvalid);
        QCOMPARE(canvas.Pixels(0, -1), clInvalid);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                QCOMPARE(canvas.Pixels(x, y), clWhite);
    }

    void drawingSurvivesRepaintAndResize()
    {
        QWidget window;
        window.resize(200, 150);
        auto *box = new TPaintBox(&window);
        box->setGeometry(10, 10, 100, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(box->Canvas->Width(), 100);

        box->Canvas->Brush.Color = clWhite;
        box->Canvas->Pen.Color = clRed;
        box->Canvas->Rectangle(0, 0, 100, 80);
        box->Canvas->Pixels(50, 40) = colorOf(1, 2, 3);
        box->repaint();
        QCOMPARE(shown(*box), box->Canvas->Image());

        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(shown(*box), box->Canvas->Image());

        // Wider but shorter, from 100 by 80 to 120 by 60: old pixels inside both sizes stay, and
        // the new strip from column 100 on takes the window's background colour.
        box->resize(120, 60);
        QCOMPARE(box->Canvas->Width(), 120);
        QCOMPARE(box->Canvas->Height(), 60);
        QCOMPARE(box->Canvas->Pixels(50, 40), colorOf(1, 2, 3));
        QCOMPARE(box->Canvas->Pixels(0, 59), clRed);
        QCOMPARE(box->Canvas->Pixels(110, 10), fromQColor(box->palette().color(QPalette::Window)));
        QCOMPARE(shown(*box), box->Canvas->Image());
    }
};

PLATFORM_TEST_MAIN(tst_Canvas)
#include "tst_canvas.moc"
