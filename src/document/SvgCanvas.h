#pragma once
#include <string>
#include <string_view>

#include "document/Canvas.h"

// A canvas that writes a standalone SVG document (UTF-8): what a chart draws becomes a picture
// any browser or drawing program opens, made without a window system. One page; lengths are
// the document's pixels, its viewBox the page.
//
// Texts are measured with the advance widths of DejaVu Sans, the family the document asks
// for first: where a viewer has no such font it takes its own sans-serif, which is no wider,
// so a text laid out to fit still fits.

namespace kv {

class SvgCanvas final : public Canvas {
public:
    // `pixels`: the size of the base font.
    SvgCanvas(int width, int height, double pixels = 12);

    void setTitle(std::string_view utf8) { title_ = utf8; }
    void setDescription(std::string_view utf8) { description_ = utf8; }
    // The document as drawn so far, closed.
    std::string document() const;

    TextSize measure(std::string_view utf8) const override;
    int pageWidth() const override { return width_; }
    int pageHeight() const override { return height_; }
    void setFont(const CanvasFont& font) override { font_ = font; }
    void setPenWidth(int width) override { penWidth_ = width; }
    void setColour(const CanvasColour& colour) override { colour_ = colour; }
    void setDashed(bool dashed) override { dashed_ = dashed; }
    void drawText(int x, int y, std::string_view utf8) override;
    void drawTextUp(int x, int y, std::string_view utf8) override;
    void drawFrame(int x, int y, int width, int height) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    void drawPolyline(const std::vector<CanvasPoint>& points) override;
    void fillRect(int x, int y, int width, int height, const CanvasColour& colour) override;
    void drawDot(CanvasPoint centre, double radius, const CanvasColour& fill) override;
    void setClip(int x, int y, int width, int height) override;
    void clearClip() override;
    void newPage() override {}

private:
    double fontPixels() const;
    std::string stroke() const;
    void text(std::string_view utf8, const std::string& placement);

    int width_, height_;
    double pixels_;
    std::string title_, description_;
    std::string body_;
    CanvasFont font_{};
    int penWidth_ = 1;
    CanvasColour colour_{};
    bool dashed_ = false;
    int clips_ = 0;
    bool clipped_ = false;
};

} // namespace kv
