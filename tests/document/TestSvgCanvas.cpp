// A chart drawn on the SVG canvas is a standalone document an XML parser reads back whole
// (texts escaped, Cyrillic as UTF-8, the viewBox of the page), and the same chart gives the
// same bytes every time: a golden copy is kept beside this test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SourceDir.h"
#include "TempFolder.h"
#include "document/Chart.h"
#include "document/SvgCanvas.h"
#include "text/DateTime.h"

using namespace kv;

namespace {

double at(int h, int m, int s) { return text::encodeDate(2026, 12, 11) + text::encodeTime(h, m, s); }

// A small trend: two curves, one broken by a gap with two polls out of its band.
std::string smallChart()
{
    Chart c;
    c.title = "Котельная <1> & \"ввод\"";
    c.subtitle = "за 11.12.2026";
    c.x.kind = ChartXAxis::Time;
    c.x.title = "Время контроллера";
    c.x.from = at(10, 30, 0);
    c.x.to = at(10, 31, 0);
    c.x.step = 10.0 / 86400;
    c.values.push_back({"°С", true, 48.5, 115});
    c.decimal = ',';
    c.bands.push_back({60, 100, 0, {0, 90, 181, 40}, {0, 90, 181, 110}});
    ChartSeries supply;
    supply.name = "Температура подачи, °С";
    supply.colour = {0, 90, 181};
    supply.pieces = {{{at(10, 30, 0), 80}, {at(10, 30, 10), 80.5}, {at(10, 30, 20), 101.25}},
                     {{at(10, 30, 40), 105}, {at(10, 30, 50), 99}}};
    supply.marks = {{at(10, 30, 20), 101.25}, {at(10, 30, 40), 105}};
    ChartSeries back;
    back.name = "Температура обратной воды, °С";
    back.colour = {220, 50, 32};
    back.pieces = {{{at(10, 30, 0), 55}, {at(10, 30, 30), 56}, {at(10, 30, 50), 55.5}}};
    c.series = {supply, back};
    c.legend = ChartLegend::Below;
    SvgCanvas svg(480, 300);
    svg.setTitle(c.title);
    ChartStyle style;
    style.textSize = 9;
    drawChart(c, layoutChart(c, svg, {0, 0, 480, 300}, style), svg, style);
    return svg.document();
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace

TEST(SvgCanvas, AChartIsAStandaloneDocumentAParserReadsBack)
{
    const test::TempFolder dir("svg_canvas");
    const std::filesystem::path file = dir / "chart.svg";
    const std::string svg = smallChart();
    std::ofstream(file, std::ios::binary) << svg;
    // The distribution's own XML parser lists what it finds: the root's size, every element's
    // name with its colour, and the texts.
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "root = E.parse(sys.argv[1]).getroot()\n"
        "ns = '{http://www.w3.org/2000/svg}'\n"
        "print('root', root.tag == ns + 'svg', root.get('viewBox'), root.get('width'), root.get('height'))\n"
        "for e in root.iter():\n"
        "    tag = e.tag.replace(ns, '')\n"
        "    if tag in ('text', 'title'):\n"
        "        print(tag + '|' + (e.text or ''))\n"
        "    elif tag in ('polyline', 'circle', 'clipPath'):\n"
        "        print(tag, e.get('stroke'), e.get('fill'))\n";
    const std::string out = run("/usr/bin/python3 -c \"" + script + "\" " + file.string() + " 2>&1");
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> texts;
    int supply = 0, back = 0, marks = 0, clips = 0;
    bool root = false;
    while (std::getline(lines, line)) {
        if (line == "root True 0 0 480 300 480 300")
            root = true;
        else if (line.rfind("text|", 0) == 0)
            texts.push_back(line.substr(5));
        else if (line == "title|Котельная <1> & \"ввод\"")
            texts.push_back("<title>");
        else if (line == "polyline #005ab5 none")
            ++supply;
        else if (line == "polyline #dc3220 none")
            ++back;
        else if (line == "circle #005ab5 #dc0000")
            ++marks;
        else if (line.rfind("clipPath", 0) == 0)
            ++clips;
    }
    ASSERT_TRUE(root) << out;
    EXPECT_EQ(supply, 2) << out;   // broken at the gap
    EXPECT_EQ(back, 1);
    EXPECT_EQ(marks, 2);
    EXPECT_EQ(clips, 1);
    for (const char* t : {"<title>", "Котельная <1> & \"ввод\"", "за 11.12.2026", "°С", "Время контроллера",
                          "10:30:00", "10:31:00", "Температура подачи, °С", "Температура обратной воды, °С"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t << "\n" << out;
    // The value labels with the separator asked for.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "60"), texts.end()) << out;
}

TEST(SvgCanvas, TheSameChartGivesTheSameBytes)
{
    const std::string svg = smallChart();
    EXPECT_EQ(svg, smallChart());
    const std::filesystem::path golden = test::sourceDir() / "tests" / "document" / "chart-golden.svg";
    // KV_UPDATE_GOLDEN=1 writes the copy anew after a deliberate change of the drawing.
    if (std::getenv("KV_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << svg;
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(svg, kept) << "the drawing changed; look at it, then KV_UPDATE_GOLDEN=1 keeps it";
}

// Texts go in as character data whatever they hold: markup escaped, characters XML cannot
// carry left out, a malformed UTF-8 sequence one replacement character.
TEST(SvgCanvas, TextsAreEscapedAndMeasured)
{
    SvgCanvas svg(100, 50);
    svg.drawText(1, 2, "a<b>&'\"\x01\xFFц");
    const std::string doc = svg.document();
    EXPECT_NE(doc.find(">a&lt;b&gt;&amp;&apos;&quot;\xEF\xBF\xBD\xD1\x86</text>"), std::string::npos) << doc;
    // Wider for wider letters and for bold; taller for a larger size.
    const TextSize narrow = svg.measure("iii"), wide = svg.measure("ШШШ");
    EXPECT_LT(narrow.width, wide.width);
    svg.setFont({0, true});
    EXPECT_GT(svg.measure("ШШШ").width, wide.width);
    svg.setFont({20});
    EXPECT_GT(svg.measure("Ш").height, wide.height);
}
