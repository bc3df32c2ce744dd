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
    struct Op {
        enum Kind { Text, Frame, Line } kind;
        int page;
        int x, y, w, h;
        std::string text;
        CanvasFont font;
    };

    RecordingCanvas(int width = 4672, int height = 6752) : width_(width), height_(height) {}

    TextSize measure(std::string_view utf8) const override
    {
        return {static_cast<int>(text::charCount(utf8)) * 10, font_.size == 0 ? 20 : 2 * font_.size};
    }
    int pageWidth() const override { return width_; }
    int pageHeight() const override { return height_; }
    void setFont(const CanvasFont& font) override { font_ = font; }
    void setPenWidth(int width) override { pen = width; }
    void drawText(int x, int y, std::string_view utf8) override
    {
        ops.push_back({Op::Text, page, x, y, 0, 0, std::string(utf8), font_});
    }
    void drawFrame(int x, int y, int w, int h) override { ops.push_back({Op::Frame, page, x, y, w, h, {}, font_}); }
    void drawLine(int x1, int y1, int x2, int y2) override
    {
        ops.push_back({Op::Line, page, x1, y1, x2, y2, {}, font_});
    }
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
            if (o.kind == Op::Text && o.text == t)
                return &o;
        return nullptr;
    }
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

    std::vector<Op> ops;
    int page = 1;
    int pen = 0;
    std::function<void()> onEvents;

private:
    int width_, height_;
    CanvasFont font_{};
};

} // namespace kv::testing
