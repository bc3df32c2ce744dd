#pragma once
#include <string_view>

#include "document/TextMeasure.h"

// What the page printer draws on: a printer, a PDF writer, a screen image, or a recording
// canvas in tests. Lengths are device units, y grows downwards, texts are UTF-8.

namespace kv {

struct CanvasFont {
    int size = 0;          // point size; 0 keeps the base font's own size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const CanvasFont&) const = default;
};

class Canvas : public TextMeasure {
public:
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;
    // The base font is the font of the window that prints; a font is the base font changed.
    virtual void setFont(const CanvasFont& font) = 0;
    virtual void setPenWidth(int width) = 0;
    // The text's top-left corner at (x, y).
    virtual void drawText(int x, int y, std::string_view utf8) = 0;
    virtual void drawFrame(int x, int y, int width, int height) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2) = 0;
    // Ends the current page and starts the next one.
    virtual void newPage() = 0;
    // Lets the user interface handle pending input between pages (the operator may leave).
    virtual void processEvents() {}
};

} // namespace kv
