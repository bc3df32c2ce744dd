/*
 * Checks the extremes helpers and reads against the simulated controller: the row texts and
 * descriptor bytes built from the parameter catalog, reading descriptors and extreme rows on three
 * kinds of line, the confirmed restart of chosen extremes, and the five-column print table. The
 * OnSimulator fixture supplies the workspace ws_, the simulator sim_, the operator op_ and
 * connect. Tests that use the line connect first and close the port before they connect again.
 */
#include <gtest/gtest.h>


#include "OnSimulator.h"
#include "config/ParamCatalog.h"
#include "archives/Extremes.h"
#include "document/ReportTable.h"
#include "text/DateTime.h"

using namespace kv;

namespace {

class Extremes : public test::OnSimulator {};

TEST_F(Extremes, RowTextsNameTheWatchedParameter)
{
    // Finds the catalog name of the non-header entry with class 0x80 and code 0x16, or an empty
    // string that the next assertion stops on. The expected row text below then does not depend on
    // the catalog's wording.
    const std::string name = [&] {
        for (const auto& e : ws_->catalog().entries())
            if (!e.header && e.cls == 0x80 && e.code == 0x16)
                return e.name;
        return std::string();
    }();
    ASSERT_FALSE(name.empty());
    // 0x83 is number 3 of kind 0x80, so the text is the bytes in hex, the short kind and number,
    // then the parameter's name. A descriptor with no catalog entry, such as FF/00 or 00/00, keeps
    // only its hex bytes. Only the prefix of the sensor row is compared.
    EXPECT_EQ(extremeRowText({0x83, 0x16}, ws_->catalog()), "83/16  Тр 3  " + name);
    EXPECT_EQ(extremeRowText({0xFF, 0x00}, ws_->catalog()), "FF/00  ");
    EXPECT_EQ(extremeRowText({0x00, 0x00}, ws_->catalog()), "00/00  ");
    EXPECT_EQ(extremeRowText({0x02, 0x11}, ws_->catalog()).rfind("02/11  Дт 2  ", 0), 0u);
}

TEST_F(Extremes, EntryJoinsTheKindTheNumberAndTheParameter)
{
    // Returns a copy of the matching non-header entry, or a default entry when none matches.
    const auto find = [&](uint8_t cls, uint8_t code) {
        for (const auto& e : ws_->catalog().entries())
            if (!e.header && e.cls == cls && e.code == code)
                return e;
        return ParamCatalogEntry{};
    };
    const ParamCatalogEntry flow = find(0x80, 0x16), sensor = find(0x00, 0x11);
    ASSERT_EQ(flow.maxIndex, 0x0F);
    ASSERT_EQ(sensor.maxIndex, 0x3F);
    struct Case {
        ParamCatalogEntry parameter;
        int number, max;
        uint8_t b0, b1;
    };
    // These copies of the two entries have their largest index widened and narrowed, so both
    // limits on the number get tested.
    ParamCatalogEntry wide = flow, narrow = sensor;
    wide.maxIndex = 0xFF;
    narrow.maxIndex = 0x1F;
    // A number beyond the parameter's largest index, or beyond the six bits the kind leaves,
    // is never written: it would name another sensor or another kind.
    for (const Case& c : {Case{flow, 3, 15, 0x83, 0x16}, Case{sensor, 2, 63, 0x02, 0x11}, Case{narrow, 40, 31, 0x1F, 0x11},
                          Case{wide, 100, 63, 0xBF, 0x16}}) {
        EXPECT_EQ(extremeNumberMax(c.parameter), c.max);
        // Worked through: flow number 3 gives 0x80 | 3 = 0x83. narrow caps 40 at its maxIndex 31 =
        // 0x1F. wide keeps maxIndex 255, but the kind leaves six bits, so 100 becomes 63 and 0x80
        // | 0x3F = 0xBF.
        const ExtremeDescriptor d = extremeDescriptorFor(c.parameter, c.number);
        EXPECT_EQ(d.b0, c.b0) << c.number;
        EXPECT_EQ(d.b1, c.b1);
    }
    // Labels and hints follow the kind byte alone: 0x80 asks for a pipeline number and 0x00 for a
    // sensor number.
    EXPECT_EQ(extremeNumberLabel(0x80), "Номер трубопровода");
    EXPECT_EQ(extremeNumberLabel(0x00), "Номер датчика");
    EXPECT_EQ(extremeNumberHint(0x80), "Ввод номера трубопровода");
    EXPECT_EQ(extremeNumberHint(0x00), "Ввод номера датчика");
}

TEST_F(Extremes, ReadFollowsTheWatchedValueAndRestartsOnRequest)
{
    // Three lines are used: protocol 0 and protocol 1 on type 0, and protocol 0 on type 11, the
    // CAN-BUS adapter.
    for (auto [prot, type] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 11}}) {
        SCOPED_TRACE("protocol " + std::to_string(prot) + " type " + std::to_string(type));
        connect(prot, type);
        // Seeds the controller's extremes so that descriptor 5 watches 83/16 and descriptor 40 is
        // undefined.
        controller().extremes().seedDemo();
        ExtremesReading reading(*ws_);
        ExtremeDescriptor d;
        ASSERT_EQ(reading.readDescriptor(5, d), 0);
        EXPECT_EQ(d.b0, 0x83);
        EXPECT_EQ(d.b1, 0x16);
        ASSERT_EQ(reading.readDescriptor(40, d), 0);
        EXPECT_FALSE(d.defined());
        int steps = 0;
        // The callback counts progress steps, and one extreme takes four.
        const ExtremeRow row = reading.readExtreme(0, {0x80, 0x01}, [&] { ++steps; });
        EXPECT_EQ(steps, 4);
        EXPECT_EQ(row[0], "80/01");
        EXPECT_NE(row[1].find('.'), std::string::npos) << row[1];
        EXPECT_EQ(row[2].size(), 12u) << "hh:mm  dd.mm in hexadecimal pairs: " << row[2];
        // An undefined descriptor puts a padded "    ..." in the value cell, unlike the bare "..."
        // of a failed exchange below.
        const ExtremeRow none = reading.readExtreme(40, {0xFF, 0x00});
        EXPECT_EQ(none[1], "    ...") << "an extreme that watches nothing has no value";
        if (type != 11) {   // the CAN-BUS adapter takes no parameter writes
            EXPECT_EQ(reading.restart(0), 0);
            EXPECT_EQ(reading.writeDescriptor(7, {0x81, 0x05}), 0);
            ASSERT_EQ(reading.readDescriptor(7, d), 0);
            EXPECT_EQ(d.b0, 0x81);
            EXPECT_EQ(d.b1, 0x05);
        }
        // A silent line: every cell shows "...".
        sim_->station().faults().always(sim::Fault::NoAnswer);
        const ExtremeRow failed = reading.readExtreme(0, {0x80, 0x01});
        EXPECT_EQ(failed[1], "...");
        EXPECT_EQ(failed[4], "...");
        // Faults are cleared and the port closed so that the next kind of line connects afresh.
        sim_->station().faults().clearAll();
        ws_->closePort();
    }
}

// "Начало отсчета" throws away the maxima and minima kept so far: one question first, and No
// sends nothing.
TEST_F(Extremes, RestartIsAskedOnceAndNoSendsNothing)
{
    connect(0, 0);
    ExtremesReading reading(*ws_);
    // Sums the exchanges of every protocol in the workspace statistics, so comparing the counts
    // before and after shows whether anything was sent.
    const auto exchanges = [&] {
        int n = 0;
        for (const auto& [protocol, c] : ws_->exchange().stats().byProtocol())
            n += c.exchanges;
        return n;
    };
    const std::vector<int> checked{0, 5, 9};
    int done = 0;
    const int before = exchanges();
    // The literal text pins down the wording. The second question is built with
    // extremesRestartQuestion, so the two must agree for the count 3.
    op_.expectQuestion("Отмечено экстремумов: 3.\rИх максимумы и минимумы будут сброшены.\rНачать отсчет заново ?",
                       false);
    EXPECT_FALSE(reading.restartAll(checked, [&] { ++done; }).confirmed);
    EXPECT_EQ(exchanges(), before);
    EXPECT_EQ(done, 0);

    op_.expectQuestion(extremesRestartQuestion(3), true);
    const auto yes = reading.restartAll(checked, [&] { ++done; });
    EXPECT_TRUE(yes.confirmed);
    // last holds the result of the last write, 0 here, and the callback runs once for each checked
    // extreme.
    EXPECT_EQ(yes.last, 0);
    EXPECT_EQ(done, 3);
    EXPECT_GE(exchanges(), before + 3);   // a write each, with its write enable
    EXPECT_EQ(op_.asked.size(), 2u);
}

TEST(ExtremesTable, PrintHasTheFiveColumnsAndOneRowPerExtreme)
{
    ReportTable t;
    fillExtremesTable(t, {ExtremeRow{"80/01", "1", "2", "3", "4"}, ExtremeRow{"81/01", "5", "6", "7", "8"}});
    EXPECT_EQ(t.title, "ЭКСТРЕМУМЫ");
    EXPECT_EQ(t.subtitle, "Дата составления отчета :");
    EXPECT_EQ(t.columnCount, 5);
    EXPECT_EQ(t.rowCount, 2);
    EXPECT_EQ(t.columns[2].header, "Момент  Max");
    // cell takes the column first: column 4 of row 1 is the fifth field of the second row.
    EXPECT_EQ(t.cell(4, 1), "8");
    EXPECT_TRUE(t.consistent());
}

} // namespace
