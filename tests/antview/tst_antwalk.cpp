// antwalk: the window as its settings lay it out, and the walk's figures on the paint box.
#include "BoxRecorder.h"
#include "LangtonWalk.h"
#include "PlatformTestMain.h"
#include "TApplication.h"
#include "ulangton.h"

#include <QSignalSpy>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// A canvas that records every pixel read and written after the field is cleared.
struct RecordingCanvas
{
    struct Access
    {
        bool write;
        int x;
        int y;
        TColor colour;
    };

    explicit RecordingCanvas(TCanvas &canvas) : target(canvas) {}

    struct Pixel
    {
        RecordingCanvas &owner;
        int x;
        int y;
        operator TColor() const
        {
            const TColor colour = owner.target.Pixel(x, y);
            owner.accesses.push_back({false, x, y, colour});
            return colour;
        }
        Pixel &operator=(TColor colour)
        {
            owner.accesses.push_back({true, x, y, colour});
            owner.target.SetPixel(x, y, colour);
            return *this;
        }
    };

    Pixel Pixels(int x, int y) { return {*this, x, y}; }
    void Rectangle(int x1, int y1, int x2, int y2)
    {
        target.Brush = Brush;
        target.Pen = Pen;
        target.Rectangle(x1, y1, x2, y2);
    }

    TCanvas &target;
    TBrush Brush;
    TPen Pen;
    std::vector<Access> accesses;
};

int redCellsInside(const TCanvas &canvas)
{
    int count = 0;
    for (int y = 1; y < canvas.Height() - 1; ++y)
        for (int x = 1; x < canvas.Width() - 1; ++x)
            count += canvas.Pixel(x, y) == clRed;
    return count;
}

} // namespace

class tst_Antwalk : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_application = std::make_unique<TApplication>();
        m_boxes = std::make_unique<BoxRecorder>(*m_application);
        m_application->CreateForm(Form1);
    }

    void cleanup()
    {
        QVERIFY(m_boxes->boxes.empty());
        m_boxes.reset();
        m_application.reset();
    }

    void layoutFromSettings()
    {
        QCOMPARE(m_application->MainForm(), Form1);
        QCOMPARE(Form1->Caption(), QStringLiteral("Form1"));
        QCOMPARE(QRect(Form1->Left(), Form1->Top(), Form1->Width(), Form1->Height()), QRect(200, 108, 601, 300));
        QCOMPARE(Form1->size(), QSize(593, 273));
        QCOMPARE(Form1->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(Form1->font().pixelSize(), 11);
        QCOMPARE(Form1->PaintBox1->geometry(), QRect(16, 8, 697, 561));
        QCOMPARE(Form1->Button1->geometry(), QRect(720, 8, 75, 25));
        QCOMPARE(Form1->Button1->text(), QStringLiteral("Button1"));
        QCOMPARE(Form1->PaintBox1->focusPolicy(), Qt::NoFocus);
        // At the initial size the button lies outside the client area and about 577x265 pixels of
        // the field show.
        QVERIFY(!Form1->rect().intersects(Form1->Button1->geometry()));
        QCOMPARE(Form1->rect().intersected(Form1->PaintBox1->geometry()).size(), QSize(577, 265));
    }

    // The figures of the walk over the whole field, each cell reading back what was painted.
    void walkFigures()
    {
        const AntWalkResult result = WalkLangtonAnt(*Form1->PaintBox1->Canvas, 697, 561);
        QCOMPARE(result.Passes, 21535L);
        QCOMPARE(result.X, 108);
        QCOMPARE(result.Y, 0);
        QCOMPARE(redCellsInside(*Form1->PaintBox1->Canvas), 2047);
        const TCanvas &canvas = *Form1->PaintBox1->Canvas;
        QCOMPARE(canvas.Pixel(0, 0), clRed);
        QCOMPARE(canvas.Pixel(696, 560), clRed);
        QCOMPARE(canvas.Pixel(108, 0), clRed);
    }

    void firstPassesAndTouchedCells()
    {
        RecordingCanvas canvas(*Form1->PaintBox1->Canvas);
        WalkLangtonAnt(canvas, 697, 561);

        // Each pass reads its cell, then paints it: the first five passes of the walk.
        const std::vector<RecordingCanvas::Access> firstFive = {
            {false, 321, 240, clWhite}, {true, 321, 240, clRed},   //
            {false, 321, 241, clWhite}, {true, 321, 241, clRed},   //
            {false, 320, 241, clWhite}, {true, 320, 241, clRed},   //
            {false, 320, 240, clWhite}, {true, 320, 240, clRed},   //
            {false, 321, 240, clRed},   {true, 321, 240, clWhite}, //
        };
        QVERIFY(canvas.accesses.size() >= firstFive.size());
        for (std::size_t i = 0; i < firstFive.size(); ++i) {
            const auto &seen = canvas.accesses[i];
            const auto &expected = firstFive[i];
            QCOMPARE(seen.write, expected.write);
            QCOMPARE(QPoint(seen.x, seen.y), QPoint(expected.x, expected.y));
            QCOMPARE(seen.colour, expected.colour);
        }
        // The fifth pass moved up to (321, 239): that is where the sixth reads.
        QCOMPARE(QPoint(canvas.accesses[10].x, canvas.accesses[10].y), QPoint(321, 239));

        QCOMPARE(canvas.accesses.size(), std::size_t(2 * 21535));
        int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
        for (const auto &access : canvas.accesses) {
            left = std::min(left, access.x);
            right = std::max(right, access.x);
            top = std::min(top, access.y);
            bottom = std::max(bottom, access.y);
        }
        QCOMPARE(QRect(QPoint(left, top), QPoint(right, bottom)), QRect(QPoint(103, 1), QPoint(343, 269)));
    }

    void clickDrawsTheWalkAgainAndAgain()
    {
        Form1->PaintBox1->Canvas->FillRect(0, 0, 697, 561, clRed);
        Form1->Button1->click();
        const QImage first = Form1->PaintBox1->Canvas->Image().copy();
        QCOMPARE(redCellsInside(*Form1->PaintBox1->Canvas), 2047);

        Form1->Button1->click();
        QCOMPARE(Form1->PaintBox1->Canvas->Image(), first);
    }

    // The drawing stays through repaints and through hiding and showing the window.
    void drawingSurvivesRepaint()
    {
        Form1->SetWidth(820);
        Form1->SetHeight(620);
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Form1->Button1->click();
        const QImage drawn = Form1->PaintBox1->Canvas->Image();

        Form1->repaint();
        QCOMPARE(Form1->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32), drawn);
        Form1->showMinimized();
        Form1->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QCOMPARE(Form1->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32), drawn);
    }

    // The button is the only control that takes the focus: it holds it once the window is active,
    // and Enter presses it even where it lies outside the client area.
    void enterPressesTheFocusedButton()
    {
        QSignalSpy clicks(Form1->Button1, &TButton::OnClick);
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QCOMPARE(QApplication::focusWidget(), Form1->Button1);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(redCellsInside(*Form1->PaintBox1->Canvas), 2047);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(clicks.count(), 2);
    }

private:
    std::unique_ptr<TApplication> m_application;
    std::unique_ptr<BoxRecorder> m_boxes;
};

PLATFORM_TEST_MAIN(tst_Antwalk)
#include "tst_antwalk.moc"
