/*
 * A Canvas for tests that draws nothing. Each drawing call is appended to ops as an Op stamped
 * with the current page and with the font, colour and dash state last set, and tests then query
 * those ops. The setters change only what later ops record. newPage advances page, which starts at
 * 1, and processEvents runs onEvents when one is set.
 */
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "document/Canvas.h"
#include "text/Cp1251.h"

namespace kv::testing {

// Fixed metrics: every character is 10 units wide; a line is 20 high in the base font and
// twice the point size in a sized font. Records what is drawn, page by page.
class RecordingCanvas : public Canvas {
public:
    // One recorded call; the fields a kind does not use keep their zero or empty values.
    struct Op {
        enum Kind { Text, TextUp, Frame, Line, Polyline, Fill, Dot, Clip, NoClip } kind;
        int page;
        int x, y, w, h;   // a line: x, y to w, h; a dot: its centre, rounded
        std::string text;
        CanvasFont font;
        CanvasColour colour;   // the pen's; a fill's own colour; a dot's fill
        bool dashed = false;
        std::vector<CanvasPoint> points;   // a polyline's
        double radius = 0;                 // a dot's
    };

    RecordingCanvas(int width = 4672, int height = 6752) : width_(width), height_(height) {}

    // Worked: five characters in a font of size 12 measure 50 by 24, and with size 0 they measure
    // 50 by 20.
    TextSize measure(std::string_view utf8) const override
    {
        return {static_cast<int>(text::charCount(utf8)) * 10, font_.size == 0 ? 20 : 2 * font_.size};
    }
    int pageWidth() const override { return width_; }
    int pageHeight() const override { return height_; }
    void setFont(const CanvasFont& font) override { font_ = font; }
    // The width is kept in the public pen but never copied into an Op.
    void setPenWidth(int width) override { pen = width; }
    void setColour(const CanvasColour& colour) override { colour_ = colour; }
    void setDashed(bool dashed) override { dashed_ = dashed; }
    void drawText(int x, int y, std::string_view utf8) override { record(Op::Text, x, y, 0, 0).text = utf8; }
    void drawTextUp(int x, int y, std::string_view utf8) override { record(Op::TextUp, x, y, 0, 0).text = utf8; }
    void drawFrame(int x, int y, int w, int h) override { record(Op::Frame, x, y, w, h); }
    void drawLine(int x1, int y1, int x2, int y2) override { record(Op::Line, x1, y1, x2, y2); }
    void drawPolyline(const std::vector<CanvasPoint>& points) override { record(Op::Polyline, 0, 0, 0, 0).points = points; }
    void fillRect(int x, int y, int w, int h, const CanvasColour& colour) override
    {
        record(Op::Fill, x, y, w, h).colour = colour;
    }
    void drawDot(CanvasPoint centre, double radius, const CanvasColour& fill) override
    {
        // x and y hold the centre converted to int, so points keeps the exact centre.
        Op& o = record(Op::Dot, int(centre.x), int(centre.y), 0, 0);
        o.colour = fill;
        o.points = {centre};
        o.radius = radius;
    }
    void setClip(int x, int y, int w, int h) override { record(Op::Clip, x, y, w, h); }
    void clearClip() override { record(Op::NoClip, 0, 0, 0, 0); }
    void newPage() override { ++page; }
    void processEvents() override
    {
        if (onEvents)
            onEvents();
    }

    // The first text op with this text, or nullptr.
    const Op* findText(const std::string& t) const
    {
        for (const Op& o : ops)
            if ((o.kind == Op::Text || o.kind == Op::TextUp) && o.text == t)
                return &o;
        return nullptr;
    }
    // Only Text ops count here, unlike findText, which also matches TextUp.
    std::vector<const Op*> textsOn(int p) const
    {
        std::vector<const Op*> out;
        for (const Op& o : ops)
            if (o.kind == Op::Text && o.page == p)
                out.push_back(&o);
        return out;
    }
    std::vector<const Op*> framesOn(int p) const
    {
        std::vector<const Op*> out;
        for (const Op& o : ops)
            if (o.kind == Op::Frame && o.page == p)
                out.push_back(&o);
        return out;
    }
    // The pointers point into ops and stay valid only until a later recorded call grows the
    // vector.
    std::vector<const Op*> all(Op::Kind kind) const
    {
        std::vector<const Op*> out;
        for (const Op& o : ops)
            if (o.kind == kind)
                out.push_back(&o);
        return out;
    }

    std::vector<Op> ops;
    int page = 1;
    int pen = 0;
    std::function<void()> onEvents;

private:
    // The caller fills in the returned reference at once, before another push_back can move the
    // element.
    Op& record(Op::Kind kind, int x, int y, int w, int h)
    {
        // The values follow the order of Op's fields; text, points and radius start empty for the
        // caller to fill.
        ops.push_back({kind, page, x, y, w, h, {}, font_, colour_, dashed_, {}, 0});
        return ops.back();
    }

    int width_, height_;
    CanvasFont font_{};
    CanvasColour colour_{};
    bool dashed_ = false;
};

} // namespace kv::testing
