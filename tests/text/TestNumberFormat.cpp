/*
 * Checks the number text helpers: formatReal turns one printf real conversion into text with a
 * chosen decimal separator, padLeft and padRight pad by characters, and parseReal, parseCellNumber
 * and parseInteger read typed or report text back and return false when they cannot. The parse
 * cases check a value only when the call succeeds.
 */
#include <gtest/gtest.h>

#include "text/NumberFormat.h"

using namespace kv::text;

TEST(NumberFormat, FixedFormatsUseTheGivenDecimalSeparator)
{
    // Each case rounds as printf does and then swaps in the separator: 0.0005 at three places
    // gives 0,001, and a width of 10 does not cut 123456789.000. Text around the one conversion
    // passes through, and %% becomes a single percent sign.
    const struct { const char* fmt; double v; char sep; const char* want; } cases[] = {
        {"%12.3f", 3.14159, ',', "       3,142"},
        {"%10.3f", -1234.5, '.', " -1234.500"},
        {"%7.3f", 0.0005, ',', "  0,001"},
        {"%10.3f", 123456789.0, '.', "123456789.000"},
        {"%.2e", 12345.0, ',', "1,23e+04"},
        {"%10.3f  час", 2.5, ',', "     2,500  час"},
        {"%5.1f%%", 99.44, ',', " 99,4%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatReal(c.fmt, c.v, c.sep), c.want) << c.fmt;
}

TEST(NumberFormat, FormatsThatAreNotOneRealConversionGiveNothing)
{
    // Each of these is refused: no conversion, two conversions, a conversion that is not a real or
    // has a length modifier, a star width, and an unfinished spec.
    for (const char* bad : {"%d", "%s", "%f %f", "plain", "%", "%10.3", "%*f", "%ld"})
        EXPECT_EQ(formatReal(bad, 1.0), "") << bad;
    EXPECT_EQ(formatReal(nullptr, 1.0), "");
}

TEST(NumberFormat, PaddingCountsCharactersNotBytes)
{
    // Отказ is five letters but ten UTF-8 bytes, so padding to 8 adds three spaces rather than
    // none; text already longer comes back as it is.
    EXPECT_EQ(padLeft("Отказ", 8), "   Отказ");
    EXPECT_EQ(padRight("Отказ", 8), "Отказ   ");
    EXPECT_EQ(padLeft("длинный текст", 3), "длинный текст");
}

TEST(NumberFormat, TypedNumbersAcceptTheOtherSeparator)
{
    // forSystem keeps the given separator in inUse and puts the other one in toReplace.
    const auto comma = DecimalSeparators::forSystem(',');
    const auto point = DecimalSeparators::forSystem('.');
    EXPECT_EQ(comma.inUse, ',');
    EXPECT_EQ(comma.toReplace, '.');
    EXPECT_EQ(point.inUse, '.');
    EXPECT_EQ(point.toReplace, ',');

    // Every case runs under both settings with one expected result, so either separator is read
    // either way; mixed separators, inf, nan, hex and an overflowing 1e999 fail.
    const struct { const char* typed; bool ok; double v; } cases[] = {
        {"12.5", true, 12.5}, {"12,5", true, 12.5}, {"  -0,25 ", true, -0.25},
        {"+3", true, 3}, {"1e3", true, 1000}, {".5", true, 0.5},
        {"", false, 0}, {"abc", false, 0}, {"1,2.3", false, 0}, {"inf", false, 0},
        {"nan", false, 0}, {"12a", false, 0}, {"1e999", false, 0}, {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        for (const auto& seps : {comma, point}) {
            double v = -99;
            EXPECT_EQ(parseReal(c.typed, seps, v), c.ok) << c.typed;
            if (c.ok) {
                EXPECT_DOUBLE_EQ(v, c.v) << c.typed;
            }
        }
    }
}

// Report cells are read back as numbers (the XLSX export, the chart) in either separator; the
// placeholders, dates and times of a report are no numbers.
TEST(NumberFormat, ReportCellsAreNumbersInEitherSeparator)
{
    // decimals counts the digits after the separator, so -3,250 gives 3 and 28937 gives 0. Unlike
    // parseReal, exponents are refused here, as are dates, times and placeholders.
    const struct { const char* cell; bool ok; double v; int decimals; } cases[] = {
        {"    101.00", true, 101, 2}, {"    101,00", true, 101, 2}, {" -3,250 ", true, -3.25, 3},
        {"28937", true, 28937, 0}, {"+0.5", true, 0.5, 1},
        {"    ...", false, 0, 0}, {"    ***", false, 0, 0}, {"", false, 0, 0}, {"01.12.26", false, 0, 0},
        {"1,2.3", false, 0, 0}, {"12:00", false, 0, 0}, {"1e3", false, 0, 0}, {"nan", false, 0, 0},
        {"-", false, 0, 0}, {"3-4", false, 0, 0}, {"0x10", false, 0, 0}, {"09-10 час", false, 0, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        int decimals = -1;
        EXPECT_EQ(parseCellNumber(c.cell, v, decimals), c.ok) << c.cell;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.v) << c.cell;
            EXPECT_EQ(decimals, c.decimals) << c.cell;
        }
    }
}

TEST(NumberFormat, IntegersAreWholeTextDecimalOrHexadecimal)
{
    // $ or 0x marks hexadecimal, which wraps into 32 bits so $FFFFFFFF reads -1, while decimal
    // text past 2147483647 fails; a bare 1F and inner spaces fail too.
    const struct { const char* text; bool ok; long v; } cases[] = {
        {"12", true, 12}, {" 7 ", true, 7}, {"-5", true, -5}, {"$1F", true, 31},
        {"0x10", true, 16}, {"$FFFFFFFF", true, -1}, {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483648L}, {"2147483648", false, 0}, {"12abc", false, 0},
        {"", false, 0}, {"$", false, 0}, {"1F", false, 0}, {"$1G", false, 0}, {"1 2", false, 0},
    };
    for (const auto& c : cases) {
        long v = -99;
        EXPECT_EQ(parseInteger(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
        }
    }
}
