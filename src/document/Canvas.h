#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/TextMeasure.h"

// What the page printer and the charts draw on: a printer, a PDF writer, a screen image or a
// window, an SVG document, or a recording canvas in tests. Lengths are device units, y grows
// downwards, texts are UTF-8.

namespace kv {

struct CanvasFont {
    int size = 0;          // point size; 0 keeps the base font's own size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const CanvasFont&) const = default;
};

struct CanvasColour {
    std::uint8_t r = 0, g = 0, b = 0;
    std::uint8_t a = 255;   // 0 transparent .. 255 opaque
    bool operator==(const CanvasColour&) const = default;
};

// A point of a line or a dot: charts place them between device units.
struct CanvasPoint {
    double x = 0;
    double y = 0;
    bool operator==(const CanvasPoint&) const = default;
};

class Canvas : public TextMeasure {
public:
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;
    // The base font is the font of the window that prints; a font is the base font changed.
    virtual void setFont(const CanvasFont& font) = 0;
    virtual void setPenWidth(int width) = 0;
    // The colour of the lines, outlines and texts drawn from now on; black at the start.
    virtual void setColour(const CanvasColour& colour) = 0;
    // Lines drawn from now on are dashed, or solid again.
    virtual void setDashed(bool dashed) = 0;
    // The text's top-left corner at (x, y).
    virtual void drawText(int x, int y, std::string_view utf8) = 0;
    // The text turned a quarter to the left, reading upwards; (x, y) is the top-left corner of
    // the box it covers (as wide as the text is high).
    virtual void drawTextUp(int x, int y, std::string_view utf8) = 0;
    virtual void drawFrame(int x, int y, int width, int height) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2) = 0;
    // One line through the points, with round joins and ends.
    virtual void drawPolyline(const std::vector<CanvasPoint>& points) = 0;
    // A rectangle filled with the colour, without an outline.
    virtual void fillRect(int x, int y, int width, int height, const CanvasColour& colour) = 0;
    // A disc of the radius filled with `fill` and outlined with the pen.
    virtual void drawDot(CanvasPoint centre, double radius, const CanvasColour& fill) = 0;
    // Nothing is drawn outside the rectangle until clearClip.
    virtual void setClip(int x, int y, int width, int height) = 0;
    virtual void clearClip() = 0;
    // Ends the current page and starts the next one.
    virtual void newPage() = 0;
    // Lets the user interface handle pending input between pages (the operator may leave).
    virtual void processEvents() {}
};

} // namespace kv
