// The period dialog and the month picker as the operator uses them.
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include "Control.h"
#include "Screenshot.h"
#include "WhenShown.h"
#include "reports/ui/MonthPicker.h"
#include "reports/ui/PeriodDialog.h"
#include "text/DateTime.h"

using namespace kv;

namespace {
// Adds the encoded date to the encoded time with minutes and seconds at zero, so at(2024, 3, 5,
// 15) is 5 March 2024 at 15:00 and the hour defaults to midnight.
double at(int y, int m, int d, int h = 0) { return text::encodeDate(y, m, d) + text::encodeTime(h, 0, 0); }
} // namespace

class TestPeriodDialog : public QObject {
    Q_OBJECT
private:
    template <class T>
    static T* get(QWidget* w, const char* name) { return test::control<T>(w, name); }

private Q_SLOTS:
    // With kind 1 the dialog asks for one date and an hour. The spin box starts at the hour passed
    // to ask (9), not at the 15 held in p.end. Two steps up from 23 give 0 and then 1, so p
    // becomes 5 March at 01:00, and p.end is set equal to p.start.
    void hourlyBlankTakesOneDateAndTheHour()
    {
        PeriodDialog d;
        ReportPeriod p{at(2024, 3, 5), at(2024, 3, 5, 15)};
        // The steps are registered before ask because they act on the dialog that ask shows. The
        // click on Button1 is what lets ask return true.
        test::whenShown(&d, [&] {
            QCOMPARE(get<QLabel>(&d, "Label2")->text(), QStringLiteral("Время начала отчетного периода"));
            QVERIFY(!get<QDateEdit>(&d, "DateTimePicker2")->isVisible());
            auto* hour = get<QSpinBox>(&d, "SpinEdit1");
            QCOMPARE(hour->value(), 9);
            hour->setValue(23);
            hour->stepUp();   // wraps to 0
            hour->stepUp();
            QCOMPARE(hour->value(), 1);
            test::screenshot(&d, "period_hourly.png");
            QTest::mouseClick(get<QPushButton>(&d, "Button1"), Qt::LeftButton);
        });
        QVERIFY(d.ask(1, p, 9));
        QCOMPARE(p.start, at(2024, 3, 5, 1));
        QCOMPARE(p.end, p.start);
    }

    // With kind 0 an end date of 1 March, before the 5 March start, is refused and the dialog
    // stays up. SpeedButton1 then copies the start, and the hour comes from ask's argument 6
    // rather than the midnight held in p.
    void endBeforeStartKeepsTheDialogOpen()
    {
        PeriodDialog d;
        ReportPeriod p{at(2024, 3, 5), at(2024, 3, 7)};
        test::whenShown(&d, [&] {
            QCOMPARE(get<QLabel>(&d, "Label2")->text(), QStringLiteral("Дата окончания отчетного периода"));
            get<QDateEdit>(&d, "DateTimePicker2")->setDate(QDate(2024, 3, 1));
            QTest::mouseClick(get<QPushButton>(&d, "Button1"), Qt::LeftButton);
            QVERIFY(d.isVisible());
            // The copy button makes a one-day period, which takes the hour field's hour.
            QTest::mouseClick(get<QToolButton>(&d, "SpeedButton1"), Qt::LeftButton);
            test::screenshot(&d, "period_daily.png");
            QTest::mouseClick(get<QPushButton>(&d, "Button1"), Qt::LeftButton);
        });
        QVERIFY(d.ask(0, p, 6));
        QCOMPARE(p.start, at(2024, 3, 5, 6));
        QCOMPARE(p.end, p.start);
        // "Отказ" changes nothing.
        test::whenShown(&d, [&] { QTest::mouseClick(get<QPushButton>(&d, "Button2"), Qt::LeftButton); });
        QVERIFY(!d.ask(2, p, 0));
        QCOMPARE(p.start, at(2024, 3, 5, 6));
    }

    // The month grid is filled column by column, three rows each: month index m-1 sits at row
    // (m-1)%3 and column (m-1)/3. So April (3) is at (0,1), September (8) is at (2,2) and February
    // (1) is at (1,0).
    void monthsArePickedFromTheTable()
    {
        PeriodDialog d;
        ReportPeriod p{at(2024, 9, 1), at(2024, 9, 1)};
        MonthPicker* picker = d.monthPicker();
        test::whenShown(&d, [&] {
            // The month field shows the month name, two blanks and the year.
            QCOMPARE(get<QLineEdit>(&d, "Edit1")->text(), QStringLiteral("сентябрь  2024"));
            test::whenShown(picker, [&] {
                QCOMPARE(picker->windowTitle(), QStringLiteral("Выбор "));
                QCOMPARE(get<QLabel>(picker, "Label1")->text(), QStringLiteral("2024 год"));
                auto* grid = get<QTableWidget>(picker, "StringGrid1");
                QCOMPARE(grid->currentRow(), 2);       // September: third column, third row
                QCOMPARE(grid->currentColumn(), 2);
                QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("апрель"));
                // "Вперед" moves the picker's year from 2024 to 2025, so the February chosen next
                // is February 2025.
                QTest::mouseClick(get<QPushButton>(picker, "Button2"), Qt::LeftButton);   // "Вперед"
                grid->setCurrentCell(1, 0);                                                  // February
                test::screenshot(picker, "month_picker.png");
                QTest::mouseClick(get<QPushButton>(picker, "Button3"), Qt::LeftButton);
            });
            // SpeedButton3 opens the picker, which runs the steps registered above. Button3 takes
            // the chosen month into Edit2.
            QTest::mouseClick(get<QToolButton>(&d, "SpeedButton3"), Qt::LeftButton);
            QCOMPARE(get<QLineEdit>(&d, "Edit2")->text(), QStringLiteral("февраль  2025"));
            test::screenshot(&d, "period_monthly.png");
            QTest::mouseClick(get<QPushButton>(&d, "Button1"), Qt::LeftButton);
        });
        // Kind 3 keeps the start on the first of the held month and sets the end to the first of
        // the picked month.
        QVERIFY(d.ask(3, p, 0));
        QCOMPARE(p.start, at(2024, 9, 1));
        QCOMPARE(p.end, at(2025, 2, 1));
    }
};

QTEST_MAIN(TestPeriodDialog)
#include "TestPeriodDialog.moc"
