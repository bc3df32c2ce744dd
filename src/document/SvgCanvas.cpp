/*
 * Turns drawing calls into SVG elements appended to a growing body string, and wraps that body in
 * a standalone document on request. The pen state (font, colour, width, dash) set through the
 * setters shapes every later element. A clip rectangle opens a group that the next clip, clearClip
 * or the finished document closes. Text widths are summed from built-in per-character advance
 * tables rather than from a live font, so measure and the layout agree on any machine, and numbers
 * print the same in every locale with at most two decimals.
 */
#include "document/SvgCanvas.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "text/Cp1251.h"

namespace kv {

namespace {

// Advance widths of DejaVu Sans, thousandths of the font's size, regular and bold, for the
// characters a chart of this program writes: Latin, the Latin-1 signs (degree, guillemets),
// Cyrillic, dashes and the ellipsis.
struct Block {
    // The code point of the block's first entry; widths covers the next count code points in
    // order.
    char32_t first;
    const short* widths;
    std::size_t count;
};

constexpr short kLatin[] = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361, 318, 337, 636, 636, 636, 636, 636, 636, 636, 636,
    636, 636, 337, 337, 838, 838, 838, 531, 1000, 684, 686, 698, 770, 632, 575, 775, 752, 295, 295, 656, 557, 863, 748, 787,
    603, 787, 695, 635, 611, 732, 684, 989, 685, 611, 685, 390, 337, 390, 838, 500, 500, 613, 635, 550, 635, 615, 352, 635,
    634, 278, 278, 579, 278, 974, 634, 612, 635, 635, 411, 521, 392, 634, 592, 818, 592, 592, 525, 636, 337, 636, 838};
constexpr short kSigns[] = {318, 401, 636, 636, 636, 636, 337, 500, 500, 1000, 471, 612, 838, 361, 1000, 500,
                            500, 838, 401, 401, 500, 636, 636, 318, 500, 401, 471, 612, 969, 969, 969, 531};
constexpr short kCyrillic[] = {
    632, 632, 786, 610, 698, 635, 295, 295, 295, 1094, 1045, 786, 710, 748, 609, 752, 684, 686, 686, 610, 781, 632, 1077, 641,
    748, 748, 710, 752, 863, 752, 787, 752, 603, 698, 611, 609, 861, 685, 776, 686, 1069, 1094, 833, 882, 686, 698, 1080, 695,
    613, 617, 589, 525, 691, 615, 901, 532, 650, 650, 604, 639, 754, 654, 612, 654, 635, 550, 583, 592, 855, 592, 681, 591,
    915, 942, 707, 790, 589, 549, 842, 602, 615, 615, 625, 525, 549, 521, 278, 278, 278, 902, 898, 652, 604, 650, 592, 654};
constexpr short kPunctuation[] = {361, 361, 636, 500, 1000, 1000, 500, 500, 318, 318, 318, 318,
                                  518, 518, 518, 518, 500,  500,  590, 590, 334, 667, 1000};
constexpr short kLatinBold[] = {
    348, 456, 521, 838, 696, 1002, 872, 306, 457, 457, 523, 838, 380, 415, 380, 365, 696, 696, 696, 696, 696, 696, 696, 696,
    696, 696, 400, 400, 838, 838, 838, 580, 1000, 774, 762, 734, 830, 683, 683, 821, 837, 372, 372, 775, 637, 995, 837, 850,
    733, 850, 770, 720, 682, 812, 774, 1103, 771, 724, 725, 457, 365, 457, 838, 500, 500, 675, 716, 593, 716, 678, 435, 716,
    712, 343, 343, 665, 343, 1042, 712, 687, 716, 716, 493, 595, 478, 712, 652, 924, 645, 652, 582, 712, 365, 712, 838};
constexpr short kSignsBold[] = {348, 456, 696, 696, 636, 696, 365, 500, 500, 1000, 564, 646, 838, 415, 1000, 500,
                                500, 838, 438, 438, 500, 736, 636, 380, 500, 438, 564, 646, 1035, 1035, 1035, 580};
constexpr short kCyrillicBold[] = {
    683, 683, 878, 637, 734, 720, 372, 372, 372, 1154, 1130, 878, 817, 837, 771, 837, 774, 762, 762, 637, 891, 683, 1224, 710,
    837, 837, 817, 831, 995, 837, 850, 837, 733, 734, 682, 771, 992, 771, 928, 808, 1235, 1326, 939, 1036, 762, 734, 1174, 770,
    675, 698, 633, 522, 808, 678, 995, 581, 701, 701, 679, 732, 817, 691, 687, 691, 716, 593, 580, 652, 992, 645, 741, 687,
    1062, 1105, 751, 904, 632, 593, 972, 642, 678, 678, 714, 522, 593, 595, 343, 343, 343, 991, 956, 734, 679, 701, 652, 691};
constexpr short kPunctuationBold[] = {415, 415, 696, 500, 1000, 1000, 500, 500, 380, 380, 380, 380,
                                      657, 657, 657, 657, 500,  500,  639, 639, 333, 667, 1000};

// A code point in none of these blocks gets the fallback width in advance.
constexpr Block kRegular[] = {{0x20, kLatin, std::size(kLatin)},
                              {0xA0, kSigns, std::size(kSigns)},
                              {0x400, kCyrillic, std::size(kCyrillic)},
                              {0x2010, kPunctuation, std::size(kPunctuation)}};
constexpr Block kBold[] = {{0x20, kLatinBold, std::size(kLatinBold)},
                           {0xA0, kSignsBold, std::size(kSignsBold)},
                           {0x400, kCyrillicBold, std::size(kCyrillicBold)},
                           {0x2010, kPunctuationBold, std::size(kPunctuationBold)}};
// Both are fractions of the pixel font size: the ascent moves a top y down to the baseline, and
// the height is what measure reports.
constexpr double kAscent = 0.928;   // of the font's size, as DejaVu Sans has it
constexpr double kHeight = 1.164;

int advance(char32_t c, bool bold)
{
    // Checked before the blocks because it lies outside every one of them.
    if (c == 0x2116)
        return bold ? 1203 : 1040;   // the numero sign
    for (const Block& b : bold ? kBold : kRegular)
        if (c >= b.first && c < b.first + b.count)
            return b.widths[c - b.first];
    // Any other character, including the U+FFFD that stands for a malformed sequence, counts at
    // this default width.
    return bold ? 680 : 620;
}

// The characters of a UTF-8 text; a malformed sequence is one U+FFFD.
template <typename F>
void eachChar(std::string_view s, F f)
{
    // There is no increment here: the loop moves on only as decodeUtf8 advances i past each
    // sequence.
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = 0;
        f(text::decodeUtf8(s, i, c) ? c : char32_t(0xFFFD));
    }
}

// The text as XML character data or an attribute value: markup escaped, characters XML does
// not allow left out.
std::string escaped(std::string_view s)
{
    std::string out;
    eachChar(s, [&](char32_t c) {
        switch (c) {
        case '&': out += "&amp;"; return;
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        case '"': out += "&quot;"; return;
        case '\'': out += "&apos;"; return;
        default: break;
        }
        // Control characters other than tab are dropped, newline and carriage return among them,
        // as are the two noncharacters; everything else, U+FFFD included, is re-encoded.
        if ((c < 0x20 && c != '\t') || c == 0xFFFE || c == 0xFFFF)
            return;
        text::appendUtf8(out, c);
    });
    return out;
}

// A length with at most two decimals and no trailing zeros, the same on every machine
// whatever its locale.
std::string num(double v)
{
    if (!std::isfinite(v))
        v = 0;
    // Rounds to hundredths, half away from zero: 0.125 gives 12.5, which rounds to 13, so the
    // value becomes 0.13. Infinity and NaN were turned into 0 above.
    v = std::round(v * 100) / 100;
    // Negative values that round to zero, such as -0.001, become -0.0 here; assigning 0 drops the
    // sign.
    if (v == 0)
        v = 0;   // no "-0"
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string s(buf, r.ptr);
    // Fixed format with precision 2 always writes a point, so trimming zeros stops there: 3.10
    // becomes 3.1 and 4.00 becomes 4.
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

std::string colour(const CanvasColour& c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// The colour as an attribute (`fill` or `stroke`) with its opacity when it has one.
std::string paint(const char* what, const CanvasColour& c)
{
    std::string s = std::string(what) + "=\"" + colour(c) + "\"";
    // Opaque colours get no opacity attribute. Alpha 128 gives 0.502 after rounding to
    // thousandths, which num then prints as 0.5.
    if (c.a != 255)
        s += std::string(" ") + what + "-opacity=\"" + num(std::round(c.a / 255.0 * 1000) / 1000) + "\"";
    return s;
}

} // namespace

// pixels is the font size used whenever the current font gives none.
SvgCanvas::SvgCanvas(int width, int height, double pixels) : width_(width), height_(height), pixels_(pixels) {}

// Points convert at 96 pixels per 72 points, so 9 pt is 12 px; a size of zero or less falls back
// to the base size.
double SvgCanvas::fontPixels() const { return font_.size > 0 ? font_.size * 96.0 / 72.0 : pixels_; }

TextSize SvgCanvas::measure(std::string_view utf8) const
{
    long units = 0;
    eachChar(utf8, [&](char32_t c) { units += advance(c, font_.bold); });
    const double px = fontPixels();
    // Advances are thousandths of the size, so 1500 units at 12 px are 18 px wide; the height is
    // ceil(1.164 × 12) = 14. Both values round up.
    return {int(std::ceil(units * px / 1000.0)), int(std::ceil(kHeight * px))};
}

std::string SvgCanvas::stroke() const
{
    // A pen width below 1 is drawn as 1.
    std::string s = paint("stroke", colour_) + " stroke-width=\"" + num(std::max(penWidth_, 1)) + "\"";
    if (dashed_) {
        const double w = std::max(penWidth_, 1);
        // Dashes scale with the pen: a width of 2 gives 8 on and 4 off.
        s += " stroke-dasharray=\"" + num(4 * w) + "," + num(2 * w) + "\"";
    }
    return s;
}

void SvgCanvas::text(std::string_view utf8, const std::string& placement)
{
    // Every text element repeats the current font's size, weight, style and decoration, and takes
    // the current colour as its fill, so later font changes leave texts already written unchanged.
    body_ += "<text " + placement + " font-size=\"" + num(fontPixels()) + "\"";
    if (font_.bold)
        body_ += " font-weight=\"bold\"";
    if (font_.italic)
        body_ += " font-style=\"italic\"";
    if (font_.underline)
        body_ += " text-decoration=\"underline\"";
    body_ += " " + paint("fill", colour_) + ">" + escaped(utf8) + "</text>\n";
}

void SvgCanvas::drawText(int x, int y, std::string_view utf8)
{
    // y is the top of the text box; the baseline goes kAscent of the size lower, which is 11.14 px
    // at 12 px.
    text(utf8, "x=\"" + std::to_string(x) + "\" y=\"" + num(y + kAscent * fontPixels()) + "\"");
}

// The box runs right from x and down from y by the text's measured width. After rotate(-90) the
// local y axis points right, so the ascent offset pushes the glyphs to the right of x and the text
// reads upward.
void SvgCanvas::drawTextUp(int x, int y, std::string_view utf8)
{
    // Drawn level from the box's bottom-left corner, then turned about it.
    text(utf8, "transform=\"translate(" + std::to_string(x) + "," + std::to_string(y + measure(utf8).width) +
                   ") rotate(-90)\" x=\"0\" y=\"" + num(kAscent * fontPixels()) + "\"");
}

void SvgCanvas::drawFrame(int x, int y, int width, int height)
{
    // Draws the outline only, in the current stroke.
    body_ += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(width) +
             "\" height=\"" + std::to_string(height) + "\" fill=\"none\" " + stroke() + "/>\n";
}

void SvgCanvas::drawLine(int x1, int y1, int x2, int y2)
{
    body_ += "<line x1=\"" + std::to_string(x1) + "\" y1=\"" + std::to_string(y1) + "\" x2=\"" + std::to_string(x2) +
             "\" y2=\"" + std::to_string(y2) + "\" " + stroke() + "/>\n";
}

void SvgCanvas::drawPolyline(const std::vector<CanvasPoint>& points)
{
    if (points.empty())
        return;
    // Points are written with num, so fractional coordinates keep up to two decimals.
    std::string at;
    for (const CanvasPoint& p : points)
        at += (at.empty() ? "" : " ") + num(p.x) + "," + num(p.y);
    if (points.size() == 1)   // a line of no length: its round ends make a dot
        at += " " + num(points[0].x) + "," + num(points[0].y);
    body_ += "<polyline points=\"" + at + "\" fill=\"none\" " + stroke() +
             " stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
}

void SvgCanvas::fillRect(int x, int y, int width, int height, const CanvasColour& c)
{
    // Filled with the colour passed in, not the current colour, and drawn with no outline.
    body_ += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(width) +
             "\" height=\"" + std::to_string(height) + "\" " + paint("fill", c) + "/>\n";
}

void SvgCanvas::drawDot(CanvasPoint centre, double radius, const CanvasColour& fill)
{
    // The fill comes from the argument; the outline uses the current colour and pen width, and
    // dots are never dashed.
    body_ += "<circle cx=\"" + num(centre.x) + "\" cy=\"" + num(centre.y) + "\" r=\"" + num(radius) + "\" " +
             paint("fill", fill) + " " + paint("stroke", colour_) + " stroke-width=\"" + num(std::max(penWidth_, 1)) +
             "\"/>\n";
}

void SvgCanvas::setClip(int x, int y, int width, int height)
{
    // Clips never nest: any open clip group is closed before the new one opens.
    clearClip();
    // The counter gives each clipPath an id that is unique within this document.
    const std::string id = "clip" + std::to_string(++clips_);
    body_ += "<clipPath id=\"" + id + "\"><rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
             "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"/></clipPath>\n";
    body_ += "<g clip-path=\"url(#" + id + ")\">\n";
    clipped_ = true;
}

void SvgCanvas::clearClip()
{
    // With no clip open, nothing is written.
    if (clipped_)
        body_ += "</g>\n";
    clipped_ = false;
}

std::string SvgCanvas::document() const
{
    const std::string w = std::to_string(width_), h = std::to_string(height_);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" + h +
                      "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"DejaVu Sans, sans-serif\">\n";
    // A title and description, when set, become the document's title and desc elements ahead of
    // the drawing.
    if (!title_.empty())
        out += "<title>" + escaped(title_) + "</title>\n";
    if (!description_.empty())
        out += "<desc>" + escaped(description_) + "</desc>\n";
    out += body_;
    // The open clip group is closed only in the returned text and body_ is left unchanged, so
    // drawing may continue and document can be called again.
    if (clipped_)
        out += "</g>\n";
    out += "</svg>\n";
    return out;
}

} // namespace kv
