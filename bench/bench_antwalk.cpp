// The ant's walk on a paint box's canvas against the same walk on a plain byte array.
#include "LangtonWalk.h"
#include "RatioReporter.h"
#include "TCanvas.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int FieldWidth = 697;
constexpr int FieldHeight = 561;

// The least a surface can be: one byte a cell, red or not.
struct ByteArraySurface
{
    struct Cell
    {
        std::uint8_t &byte;
        operator TColor() const { return byte ? clRed : clWhite; }
        Cell &operator=(TColor colour)
        {
            // Any colour but red is stored as 0 and reads back as white, which is enough for a
            // two-coloured walk.
            byte = colour == clRed;
            return *this;
        }
    };

    // Row by row: (321, 240) is byte 240 * 697 + 321 = 167601. Nothing checks the range; the walk
    // stops at its bounds before it reads a cell beyond them.
    Cell Pixels(int x, int y) { return {cells[std::size_t(y) * FieldWidth + std::size_t(x)]}; }
    void Rectangle(int x1, int y1, int x2, int y2)
    {
        const std::uint8_t pen = Pen.Color == clRed;
        const std::uint8_t brush = Brush.Color == clRed;
        for (int y = y1; y < y2; ++y) {
            std::uint8_t *row = &cells[std::size_t(y) * FieldWidth];
            const bool edge = y == y1 || y == y2 - 1;
            std::memset(row + x1, edge ? pen : brush, std::size_t(x2 - x1));
            // x2 and y2 are exclusive, so the right edge is column x2 - 1; x2 must be greater than
            // x1.
            row[x1] = row[x2 - 1] = pen;
        }
    }

    TBrush Brush;
    TPen Pen;
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(std::size_t(FieldWidth) * FieldHeight);
};

void BM_WalkOnCanvas(benchmark::State &state)
{
    TCanvas canvas;
    canvas.Resize(FieldWidth, FieldHeight, clWhite);
    for (auto _ : state) {
        const AntWalkResult result = WalkLangtonAnt(canvas, FieldWidth, FieldHeight);
        benchmark::DoNotOptimize(result);
    }
    // One more walk outside the timed loop; Rectangle resets the field each time, so its count
    // holds for the timed walks too.
    state.counters["passes"] = double(WalkLangtonAnt(canvas, FieldWidth, FieldHeight).Passes);
}

void BM_WalkOnByteArray(benchmark::State &state)
{
    ByteArraySurface surface;
    for (auto _ : state) {
        const AntWalkResult result = WalkLangtonAnt(surface, FieldWidth, FieldHeight);
        benchmark::DoNotOptimize(result);
    }
    state.counters["passes"] = double(WalkLangtonAnt(surface, FieldWidth, FieldHeight).Passes);
}

} // namespace

BENCHMARK(BM_WalkOnCanvas);
BENCHMARK(BM_WalkOnByteArray);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The canvas may take at most three times the byte array's time; a filter that leaves out
    // either benchmark skips the ratio, and the exit code is 0.
    RatioReporter reporter({{"BM_WalkOnCanvas", "BM_WalkOnByteArray", 3.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.PrintRatios() ? 0 : 1;
}
