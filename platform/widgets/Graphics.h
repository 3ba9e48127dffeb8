// Colours, brush and pen as the original platform's drawing code names them. Plain C++ with no Qt,
// so that drawing code written against a canvas also runs on surfaces of tests and benchmarks.
#pragma once

#include <cstdint>

// A 24-bit colour in the original platform's byte order: 0x00BBGGRR.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
// What a canvas returns for a pixel outside its surface.
constexpr TColor clInvalid = 0xFFFFFFFF;

// Not the Windows names of these (macros there, where <windows.h> is included).
constexpr std::uint8_t redOf(TColor color) { return color & 0xFF; }
constexpr std::uint8_t greenOf(TColor color) { return (color >> 8) & 0xFF; }
constexpr std::uint8_t blueOf(TColor color) { return (color >> 16) & 0xFF; }
constexpr TColor colorOf(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

struct TBrush
{
    TColor Color = clWhite;
};

struct TPen
{
    TColor Color = clBlack;
};
