#pragma once
#include <QByteArray>
#include <QFont>

#include <functional>
#include <string>

#include "document/Canvas.h"
#include "document/PagePrinter.h"

class QPainter;
class QPagedPaintDevice;

namespace kv {

// The canvas over a QPainter: on a printer or a PDF writer (which turn pages), on a screen
// image or a window (one page). The base font is the font of the window that prints or shows.
class QtCanvas final : public Canvas {
public:
    QtCanvas(QPainter& painter, QPagedPaintDevice* pages, const QFont& base);

    TextSize measure(std::string_view utf8) const override;
    int pageWidth() const override;
    int pageHeight() const override;
    void setFont(const CanvasFont& font) override;
    void setPenWidth(int width) override;
    void setColour(const CanvasColour& colour) override;
    void setDashed(bool dashed) override;
    void drawText(int x, int y, std::string_view utf8) override;
    void drawTextUp(int x, int y, std::string_view utf8) override;
    void drawFrame(int x, int y, int width, int height) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    void drawPolyline(const std::vector<CanvasPoint>& points) override;
    void fillRect(int x, int y, int width, int height, const CanvasColour& colour) override;
    void drawDot(CanvasPoint centre, double radius, const CanvasColour& fill) override;
    void setClip(int x, int y, int width, int height) override;
    void clearClip() override;
    void newPage() override;
    void processEvents() override;

private:
    QPainter& painter_;
    QPagedPaintDevice* pages_;
    QFont base_;
};

// One print job on a printer or PDF writer that is set up and not yet painted on: `draw`
// draws the pages on its canvas. False when the device cannot be painted on.
bool drawPagesOn(QPagedPaintDevice& device, const QFont& base, const std::function<void(Canvas&)>& draw);

// The pages that `draw` draws as a PDF document (A4, portrait or landscape), built in memory.
QByteArray pagesAsPdf(const std::string& title, const QFont& base, bool landscape,
                      const std::function<void(Canvas&)>& draw);

// Prints the table as one job on a printer or PDF writer that is set up (page size,
// orientation) and not yet painted on. False when the device cannot be painted on.
bool printTableOn(QPagedPaintDevice& device, ReportTable& table, const PrintTexts& texts, CellPlacement placement,
                  const QFont& base, PrintResult* result = nullptr);

// The table's width as the page printer lays it out on `device` (set up, not yet painted on)
// in the font `base`.
int printedTableWidth(ReportTable& table, QPagedPaintDevice& device, const QFont& base);

// The printed pages as a PDF document (A4, portrait or landscape), built in memory.
QByteArray tableAsPdf(ReportTable& table, const PrintTexts& texts, CellPlacement placement,
                      const QFont& base, bool landscape, PrintResult* result = nullptr);

} // namespace kv
