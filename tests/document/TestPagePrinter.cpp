#include <gtest/gtest.h>

#include "document/PagePrinter.h"
#include "RecordingCanvas.h"

using namespace kv;
using kv::testing::RecordingCanvas;

namespace {

// Three one-word columns; row r holds "r", "a<r>", "b<r>". On the virtual page itself every
// unit is one device unit, so positions can be worked out by hand: rows are 60 apart
// (40 + a line of 20), the header band is 40 + (5 + 20) = 65.
ReportTable numbered(int rows)
{
    ReportTable t;
    t.title = "Отчет";
    t.setShape({"N", "A", "B"}, rows);
    for (int r = 0; r < rows; ++r) {
        t.setCell(0, r, std::to_string(r));
        t.setCell(1, r, "a" + std::to_string(r));
        t.setCell(2, r, "b" + std::to_string(r));
    }
    return t;
}

int pageOf(const RecordingCanvas& canvas, const std::string& text)
{
    const auto* op = canvas.findText(text);
    return op ? op->page : 0;
}

} // namespace

// Page 1: the title at 100, then 2 x 20; "Страница 1" at 140; the header at 140 + 20 + 20 + 40
// = 220; rows from 285. A row starts a new page when its bottom reaches 6752 - 5 x 60 minus the
// signature's height: without a signature row 102 (bottom 6465) is the first one there.
TEST(PagePrinter, LastTwoRowsStayOnThePageOnlyWithoutASignature)
{
    struct Case {
        const char* name;
        int rows;
        std::vector<std::string> signature;
        int pages;
        int pageOfRow102;
    };
    const std::vector<Case> cases = {
        {"twoLeftStay", 104, {}, 1, 1},
        {"threeLeftMove", 105, {}, 2, 2},
        // A one-line signature takes 20 + 12 off every page; row 102 is still the first
        // beyond, and with a signature the last two rows move to the next page.
        {"signatureMovesThem", 104, {"Подпись ____"}, 2, 2},
    };
    for (const Case& c : cases) {
        ReportTable t = numbered(c.rows);
        RecordingCanvas canvas;
        const PrintResult r = printTable(t, canvas, PrintTexts{{}, false, c.signature}, CellPlacement::Centred);
        EXPECT_EQ(r.pages, c.pages) << c.name;
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(canvas.page, c.pages) << c.name;
        EXPECT_EQ(pageOf(canvas, "a101"), 1) << c.name;
        EXPECT_EQ(pageOf(canvas, "a102"), c.pageOfRow102) << c.name;
        EXPECT_EQ(pageOf(canvas, "a" + std::to_string(c.rows - 1)), c.pages) << c.name;
        EXPECT_EQ(canvas.findText("a101")->y, 285 + 101 * 60 + 20) << c.name;
    }
}

TEST(PagePrinter, EveryPageHasItsNumberAndTheHeaderAndTheSignatureFollowsTheLastRow)
{
    ReportTable t = numbered(105);
    RecordingCanvas canvas;
    printTable(t, canvas, PrintTexts{{}, false, {"Начальник ____", "Инженер ____"}}, CellPlacement::Centred);
    ASSERT_EQ(canvas.page, 2);
    for (int p = 1; p <= 2; ++p) {
        int headers = 0;
        for (const auto* o : canvas.textsOn(p))
            headers += o->text == "N" || o->text == "A" || o->text == "B";
        EXPECT_EQ(headers, 3) << p;
    }
    // Right-aligned to the table's right edge: columns 110, 120, 120 wide (padding 80),
    // centred on the page.
    const int left = (4672 - 350) / 2;
    const auto* number = canvas.findText("Страница 2");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->page, 2);
    EXPECT_EQ(number->x, left + 350 - 100);
    EXPECT_EQ(number->y, 100);
    // Page 2: header at 100 + 80, rows from 245.
    const auto* first = canvas.findText("a101");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->page, 2);   // the signature takes 64 off the page: row 101 already moves
    EXPECT_EQ(first->y, 245 + 20);
    const auto* last = canvas.findText("b104");
    const int lastBottom = 245 + 3 * 60 + 60;
    const auto* sig = canvas.findText("Начальник ____");
    ASSERT_TRUE(sig && last);
    EXPECT_EQ(sig->page, 2);
    EXPECT_EQ(sig->y, lastBottom + 200);
    EXPECT_EQ(canvas.findText("Инженер ____")->y, lastBottom + 200 + 20 + 12);
    EXPECT_EQ(sig->font, (CanvasFont{10, false, false, false}));
    EXPECT_EQ(sig->x, (4672 - 140) / 2);
}

TEST(PagePrinter, FirstPageHeadStacksTitleHeadingAndSubtitle)
{
    ReportTable t = numbered(1);
    t.subtitle = "за 12.12.2026";
    RecordingCanvas canvas;
    printTable(t, canvas, PrintTexts{customerHeadingLines(), true, {}}, CellPlacement::Centred);

    const auto* title = canvas.findText("Отчет");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font, (CanvasFont{15, true, true, true}));
    EXPECT_EQ(title->x, (4672 - 50) / 2);
    EXPECT_EQ(title->y, 100);

    // The customer block starts every line where its first line is centred.
    const auto& lines = customerHeadingLines();
    const int x = (4672 - static_cast<int>(text::charCount(lines[0])) * 10) / 2;
    int y = 140;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto* op = canvas.findText(lines[i]);
        ASSERT_TRUE(op) << i;
        EXPECT_EQ(op->x, x);
        EXPECT_EQ(op->y, y);
        EXPECT_EQ(op->font.size, 10);
        y += 20 + (i + 1 == lines.size() ? 50 : 12);
    }
    const auto* sub = canvas.findText("за 12.12.2026");
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->font.underline);
    EXPECT_EQ(sub->y, y);
    EXPECT_EQ(canvas.findText("Страница 1")->y, y + 20 + 100 + 12);
    EXPECT_EQ(canvas.findText("Страница 1")->font, CanvasFont{});
}

TEST(PagePrinter, TitleEntryHeadingCentresItsWidestLine)
{
    ReportTable t = numbered(1);
    RecordingCanvas canvas;
    printTable(t, canvas, PrintTexts{{"ООО Тепло", "Котельная № 3 на улице Садовой"}, false, {}},
               CellPlacement::Centred);
    EXPECT_EQ(canvas.findText("ООО Тепло")->x, (4672 - 300) / 2);
    EXPECT_EQ(canvas.findText("Котельная № 3 на улице Садовой")->x, (4672 - 300) / 2);
}

TEST(PagePrinter, CellsAreCentredForTheViewOrIndentedForDirectPrintingInScaledUnits)
{
    // Half the virtual page both ways: padding 80 -> 40, 20 -> 10, row pitch 20 + 20.
    for (CellPlacement placement : {CellPlacement::Centred, CellPlacement::LeftIndent}) {
        ReportTable t;
        t.setShape({"Значение"}, 2);
        t.setCell(0, 0, "1");
        t.setCell(0, 1, "22");
        RecordingCanvas canvas(2336, 3376);
        printTable(t, canvas, PrintTexts{}, placement);
        const int width = 80 + 40;
        const int left = (2336 - width) / 2;
        const auto* one = canvas.findText("1");
        const auto* two = canvas.findText("22");
        ASSERT_TRUE(one && two);
        EXPECT_EQ(two->y - one->y, 40);
        if (placement == CellPlacement::Centred)
            EXPECT_EQ(one->x, left + (width - 10) / 2);
        else
            EXPECT_EQ(one->x, left + 10);
        // Each cell framed, the pen one unit wide.
        EXPECT_EQ(canvas.pen, 1);
        int cellFrames = 0;
        for (const auto* f : canvas.framesOn(1))
            cellFrames += f->h == 40 && f->w == width;
        EXPECT_EQ(cellFrames, 2);
    }
}

TEST(PagePrinter, LeavingTheViewStopsAtTheNextPage)
{
    ReportTable t = numbered(400);
    RecordingCanvas canvas;
    int asked = 0;
    canvas.onEvents = [&] {
        ++asked;
        t.stop = true;   // the operator chose "Выход" while page 1 printed
    };
    const PrintResult r = printTable(t, canvas, PrintTexts{{}, false, {"Подпись"}}, CellPlacement::Centred);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.pages, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(canvas.page, 1);
    EXPECT_TRUE(canvas.findText("a99"));
    EXPECT_FALSE(canvas.findText("a399"));
    EXPECT_FALSE(canvas.findText("Подпись"));
}

TEST(PagePrinter, EmptyTablePrintsTheHeadAndSignatureWithoutHeaderOrPageNumber)
{
    ReportTable t = numbered(0);
    RecordingCanvas canvas;
    const PrintResult r = printTable(t, canvas, PrintTexts{{}, false, {"Подпись"}}, CellPlacement::Centred);
    EXPECT_EQ(r.pages, 1);
    EXPECT_FALSE(canvas.findText("Страница 1"));
    EXPECT_FALSE(canvas.findText("N"));
    EXPECT_TRUE(canvas.framesOn(1).empty());
    ASSERT_TRUE(canvas.findText("Отчет"));
    EXPECT_EQ(canvas.findText("Подпись")->y, 140 + 200);
}

TEST(PagePrinter, ViewChoosesLandscapeWhenTheShownTableIsTooWideForThePage)
{
    struct Case {
        int page, view, table;
        bool landscape;
    };
    for (const Case& c : std::vector<Case>{{4800, 1000, 1201, true},   // 4 x 1201 > 4800
                                           {4800, 1000, 1200, false},  // not wider than the page
                                           {4999, 1000, 1249, false},  // 4999 / 1000 counts 4 whole
                                           {4999, 1000, 1250, true},
                                           {4800, 0, 1200, false}}) {
        EXPECT_EQ(landscapeForView(c.page, c.view, c.table), c.landscape) << c.page << " " << c.table;
    }
}

TEST(PagePrinter, ATableFilledWrongNeverReadsPastItsColumnsOrCells)
{
    ReportTable t = numbered(3);
    t.columnCount = 25;          // more than the table holds
    t.cells.resize(4);           // fewer cells than columns x rows
    t.merged = {{"Вне", 2, 30}}; // reaches beyond the columns
    RecordingCanvas canvas;
    const PrintResult r = printTable(t, canvas, PrintTexts{}, CellPlacement::Centred);
    EXPECT_EQ(r.pages, 1);
    EXPECT_FALSE(canvas.findText("Вне"));
    EXPECT_TRUE(canvas.findText("1"));
}
