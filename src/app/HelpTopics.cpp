/*
 * Holds the static table of help topics, answers lookups on it by context number or by owner name,
 * and keeps a small full-text index over help pages. helpPlainText reduces each page given to
 * HelpIndex::addPage to plain text, and helpFold folds it. search folds the query the same way, so
 * matching ignores case and treats ё as е. Excerpts are cut from the unfolded text at offsets
 * found in the folded one; this works because folding never changes a byte count. helpLinks and
 * helpAnchors share one attribute scanner.
 */
#include "app/HelpTopics.h"

#include <algorithm>

namespace kv {

const std::vector<HelpTopic>& helpTopics()
{
    using namespace help;
    // Built once on the first call. Each row's parent context appears in an earlier row, so the
    // contents tree can be built in one pass. Contents must stay in the table, because helpPageFor
    // falls back to it.
    static const std::vector<HelpTopic> table = {
        {Contents, "index.html", "Содержание", 0, "MainWindow.actHelpContents OnlineView.actHelp"},
        {HelpWindow, "help.html", "Как пользоваться справкой", 0, "HelpWindow"},
        {MainWindow, "main.html", "Главное окно", 0, "MainWindow"},
        {SettingsMenu, "settings-menu.html", "Меню «Настройки»", MainWindow, ""},
        {SerialPort, "serial-port.html", "Последовательный порт", SettingsMenu, "SettingsWindow"},
        {PortPicker, "port-picker.html", "Выбор устройства порта", SerialPort, "PortPickerWindow"},
        {ParamLists, "param-lists.html", "Списки параметров обмена", SettingsMenu,
         "ListWindow MainWindow.actParamLists"},
        {GroupEditor, "group-editor.html", "Редактор группы параметров", ParamLists, "GroupEditor"},
        {Tolerance, "tolerance.html", "Границы допуска", ParamLists, "ToleranceWindow"},
        {OutOfTolerance, "out-of-tolerance.html", "Параметры вне допуска", Tolerance, "ViolationView"},
        {ReportForms, "report-forms.html", "Отчетные формы", SettingsMenu, "BlankEditor"},
        {ReportTitles, "report-titles.html", "Заголовки отчетов", ReportForms, "TitleEditor"},
        {TitleChoice, "title-choice.html", "Выбор заголовка", ReportForms, "TitleChooser"},
        {MergedColumns, "merged-columns.html", "Объединение столбцов", ReportForms, "ColumnUnionWindow"},
        {ArchiveReports, "archive-reports.html", "Отчеты по архивам", ReportForms,
         "ArchiveReportWindow MainWindow.actReportTest OnlineView.actArchives"},
        {ReportPeriod, "report-period.html", "Период отчета", ArchiveReports, "PeriodDialog MonthPicker"},
        {TableView, "table-view.html", "Таблица отчета", ArchiveReports, "TableView"},
        {ReportPreview, "report-preview.html", "Просмотр и печать отчета", ArchiveReports, "ReportPreview"},
        {PrintOptions, "print-options.html", "Параметры печати и выгрузки", ReportPreview, "PrintOptionsDialog"},
        {ReportChart, "report-chart.html", "График отчета", ArchiveReports, "ReportChartWindow"},
        {BitSignals, "bit-signals.html", "Описание битовых сигналов", SettingsMenu, "BitSignalEditor"},
        {TelecontrolCommands, "telecontrol-commands.html", "Команды телеуправления", SettingsMenu,
         "TelecontrolEditor"},
        {DescriptorView, "descriptors.html", "Описатели архивов", SettingsMenu, "DescriptorWindow"},
        {PollFrequency, "poll-frequency.html", "Частота опроса", SettingsMenu, "PollFrequencyWindow"},
        {SensorNames, "sensor-names.html", "Названия условных датчиков", SettingsMenu, "SensorListWindow"},
        {ExchangeMenu, "exchange-menu.html", "Меню «Обмен»", MainWindow, ""},
        {WorkWithController, "work.html", "Работа с ЗЕНТАР", ExchangeMenu, ""},
        {Modem, "modem.html", "Соединение через модем", WorkWithController, "ModemWindow"},
        {Teleindication, "teleindication.html", "Телеиндикация", ExchangeMenu,
         "TeleindicationWindow MainWindow.actTeleindication OnlineView.actTeleindication"},
        {SpeedDetection, "speed-detection.html", "Подбор скорости обмена", ExchangeMenu, "LineSearchWindow"},
        {LinkDiagnostics, "link-diagnostics.html", "Диагностика связи", ExchangeMenu,
         "LinkDiagnosticsWindow MainWindow.actLinkDiagnostics OnlineView.actLinkDiagnostics"},
        {EndHayes, "end-hayes.html", "Закончить обмен по Hayes-модему", ExchangeMenu, ""},
        {UsbFlash, "usb-flash.html", "Чтение данных с USB-flash", MainWindow,
         "UsbImportWindow MainWindow.actUsbFlash"},
        {About, "about.html", "Информация о программе", MainWindow, "AboutBox MainWindow.actAbout"},
        {OnlineView, "online-view.html", "Оперативный просмотр", 0, "OnlineView"},
        {Trend, "trend.html", "График параметров", OnlineView, "TrendWindow OnlineView.actTrend"},
        {ControllerTime, "controller-time.html", "Текущее время ЗЕНТАР", OnlineView,
         "OnlineView.actControllerTime"},
        {OneOffReading, "read-parameter.html", "Чтение параметра", OnlineView,
         "OneOffReadingWindow OnlineView.actReadParameter"},
        {FailureWindow, "failures.html", "Просмотр отказов", OnlineView,
         "FailureWindow OnlineView.actFailurePage OnlineView.actFailureHistory"},
        {FailureReport, "failure-report.html", "Печать отказов", OnlineView,
         "FailureReportWindow OnlineView.actFailurePrinter OnlineView.actFailurePrint"},
        {DescriptorRead, "descriptor-read.html", "Чтение описателей архивов", OnlineView,
         "OnlineView.actDescrHourly OnlineView.actDescrDaily OnlineView.actDescrMonthly "
         "OnlineView.actDescrInterval"},
        {EventDescriptors, "event-descriptors.html", "Названия событий", OnlineView,
         "EventDescriptorWindow OnlineView.actDescrEvents"},
        {IntervalArchive, "interval-archive.html", "Архив интервалов", OnlineView,
         "IntervalView IntervalEntryWindow OnlineView.actIntervalArchive OnlineView.actAuxiliaryArchive"},
        {ExtendedIntervals, "extended-intervals.html", "Расширенные архивы интервалов", OnlineView,
         "ExtendedIntervalView OnlineView.actExtendedArchives"},
        {Extremes, "extremes.html", "Экстремумы", OnlineView,
         "ExtremesView ExtremeEntryWindow OnlineView.actExtremes"},
        {ResetFailures, "reset-failures.html", "Сброс отказов", OnlineView, "OnlineView.actResetFailures"},
        {ChangeSpeed, "change-speed.html", "Изменить скорость", OnlineView, "OnlineView.actChangeSpeed"},
        {SetTime, "set-time.html", "Установить время", OnlineView, "OnlineView.actSetTime"},
        {RunMode, "run-mode.html", "Перевод ЗЕНТАР в режим РАБОТА", OnlineView, "ServiceWindow"},
        {SensorValues, "sensor-values.html", "Датчики с вводимым значением", OnlineView,
         "OnlineView.actEnteredSensors"},
        {EnteredSensorValue, "entered-sensor.html", "Изменить значение датчика", SensorValues,
         "SensorChangeWindow"},
        {Telecontrol, "telecontrol.html", "Телеуправление и журнал", OnlineView,
         "TelecontrolWindow TelecontrolJournalWindow"},
    };
    return table;
}

const HelpTopic* findHelpTopic(int context)
{
    // Linear search; the first row with that context wins.
    for (const HelpTopic& t : helpTopics())
        if (t.context == context)
            return &t;
    return nullptr;
}

std::string helpPageFor(int context)
{
    const HelpTopic* t = findHelpTopic(context);
    // For 0, or for a context absent from the table, this gives the contents page;
    // helpPageFor(help::Trend) gives "trend.html".
    return t ? t->page : findHelpTopic(help::Contents)->page;
}

int helpContextOf(std::string_view owner)
{
    // An empty owner returns 0 at once.
    if (owner.empty())
        return 0;
    // Splits each owners string on single blanks without allocating and compares whole words, so
    // "OnlineView" does not match "OnlineView.actTrend". The first topic that lists the owner
    // wins.
    for (const HelpTopic& t : helpTopics()) {
        std::string_view list = t.owners;
        while (!list.empty()) {
            const std::size_t blank = list.find(' ');
            const std::string_view word = list.substr(0, blank);
            if (word == owner)
                return t.context;
            if (blank == std::string_view::npos)
                break;
            list.remove_prefix(blank + 1);
        }
    }
    return 0;
}

namespace {

// Blank means space, tab, CR or LF. The attribute scanner, the plain-text builder and query
// splitting all use this test.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Values of `attr="..."` (or '...') inside tags.
std::vector<std::string> attributes(const std::string& html, const std::string& attr)
{
    std::vector<std::string> out;
    bool inTag = false;
    // A name counts only inside a tag and only right after a blank, so "id" in body text or in
    // "data-id" is not taken. Blanks may surround '=', and the value runs to the matching quote:
    // <a  href = 'x.html#a'> gives x.html#a. Unquoted values are skipped.
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '<') {
            inTag = true;
            continue;
        }
        if (c == '>') {
            inTag = false;
            continue;
        }
        if (!inTag || !isBlank(c))
            continue;
        std::size_t p = i + 1;
        if (html.compare(p, attr.size(), attr) != 0)
            continue;
        p += attr.size();
        while (p < html.size() && isBlank(html[p]))
            ++p;
        if (p >= html.size() || html[p] != '=')
            continue;
        ++p;
        while (p < html.size() && isBlank(html[p]))
            ++p;
        if (p >= html.size() || (html[p] != '"' && html[p] != '\''))
            continue;
        const char quote = html[p];
        const std::size_t end = html.find(quote, p + 1);
        // An unclosed quote ends the scan; values found before it are kept.
        if (end == std::string::npos)
            break;
        out.push_back(html.substr(p + 1, end - p - 1));
        // Resumes after the closing quote, so a '>' inside the value does not end the tag.
        i = end;
    }
    return out;
}

} // namespace

std::string helpFold(const std::string& utf8)
{
    // Byte by byte: Cyrillic letters are two bytes in both cases, so the folded text keeps
    // the byte offsets of the original (excerpts rely on it); anything else is copied.
    std::string out = utf8;
    // Examples: "A" becomes "a"; "П" (D0 9F) becomes D0 BF; "Я" (D0 AF) becomes D1 8F, moving to
    // the D1 row; "Ё" (D0 81) and "ё" (D1 91) both become "е" (D0 B5).
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto b = static_cast<unsigned char>(out[i]);
        if (b >= 'A' && b <= 'Z') {
            out[i] = static_cast<char>(b + 0x20);
            continue;
        }
        // A lead byte at the very end has no second byte to examine, so folding stops.
        if (i + 1 >= out.size())
            break;
        const auto n = static_cast<unsigned char>(out[i + 1]);
        if (b == 0xD0 && n >= 0x90 && n <= 0x9F) {          // А..П
            out[i + 1] = static_cast<char>(n + 0x20);
        } else if (b == 0xD0 && n >= 0xA0 && n <= 0xAF) {   // Р..Я
            out[i] = static_cast<char>(0xD1);
            out[i + 1] = static_cast<char>(n - 0x20);
        } else if ((b == 0xD0 && n == 0x81) || (b == 0xD1 && n == 0x91)) {   // Ё, ё
            out[i] = static_cast<char>(0xD0);
            out[i + 1] = static_cast<char>(0xB5);
        }
        // Bytes from 0xC0 up begin multi-byte characters. In three- and four-byte characters the
        // remaining bytes are below 0xC0, match no case and pass through unchanged.
        if (b >= 0xC0)
            ++i;   // the second byte of a pair is never a letter of its own
    }
    return out;
}

std::string helpPlainText(const std::string& html)
{
    // Only these entities are decoded; any other '&' is copied as it stands.
    static const std::pair<const char*, const char*> entities[] = {
        {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
        {"&laquo;", "«"}, {"&raquo;", "»"}, {"&mdash;", "—"}, {"&ndash;", "–"}, {"&#39;", "'"},
    };
    std::string text;
    text.reserve(html.size());
    // put collapses every run of blanks into one space, whether the blanks come from the page or
    // from replaced tags.
    bool blank = true;   // no blank at the start
    auto put = [&](const std::string& piece) {
        for (char c : piece) {
            if (isBlank(c)) {
                if (!blank)
                    text += ' ';
                blank = true;
            } else {
                text += c;
                blank = false;
            }
        }
    };
    // "<p>A&amp;B</p>\n  x" gives "A&B x": the tags become blanks, the entity becomes "&", the
    // blanks collapse and the leading one is dropped.
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            // The head's title and styles are not text of the page.
            for (const char* skipped : {"<style", "<script", "<head"}) {
                const std::string open = skipped;
                if (html.compare(i, open.size(), open) == 0) {
                    const std::string close = "</" + open.substr(1) + ">";
                    const std::size_t end = html.find(close, i);
                    i = end == std::string::npos ? html.size() : end;
                    break;
                }
            }
            // A tag without a '>' ends the text.
            const std::size_t end = html.find('>', i);
            i = end == std::string::npos ? html.size() : end + 1;
            // Every tag counts as a blank, so words in adjacent cells such as "</td><td>" do not
            // run together.
            put(" ");
            continue;
        }
        if (html[i] == '&') {
            bool done = false;
            for (const auto& [name, value] : entities) {
                const std::string n = name;
                if (html.compare(i, n.size(), n) == 0) {
                    put(value);
                    i += n.size();
                    done = true;
                    break;
                }
            }
            if (done)
                continue;
        }
        put(std::string(1, html[i]));
        ++i;
    }
    // At most one trailing space can remain, since runs are collapsed.
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::vector<std::string> helpLinks(const std::string& html) { return attributes(html, "href"); }

std::vector<std::string> helpAnchors(const std::string& html)
{
    std::vector<std::string> out = attributes(html, "id");
    for (std::string& n : attributes(html, "name"))
        out.push_back(std::move(n));
    return out;
}

void HelpIndex::addPage(const std::string& page, const std::string& title, const std::string& html)
{
    // The page is converted and folded once here, so search only counts substrings.
    Page p;
    p.page = page;
    p.title = title;
    p.text = helpPlainText(html);
    p.foldedTitle = helpFold(title);
    p.foldedText = helpFold(p.text);
    pages_.push_back(std::move(p));
}

namespace {

int countOf(const std::string& hay, const std::string& needle)
{
    // Counts non-overlapping occurrences: "aa" is found twice in "aaaa" but once in "aaa". The
    // needle is never empty, since query words are non-empty.
    int n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size()))
        ++n;
    return n;
}

// The original text around byte `at` of the folded text; folding keeps byte offsets except
// for "Ё", which has as many bytes as "е", so the offsets line up.
std::string excerptAround(const std::string& text, std::size_t at)
{
    // Takes 60 bytes before the match and 120 after. A match at byte 200 of a 1000-byte text gives
    // bytes 140 to 320 before the adjustments below.
    constexpr std::size_t before = 60, after = 120;
    std::size_t from = at > before ? at - before : 0;
    std::size_t to = std::min(text.size(), at + after);
    // Cut on character starts, then on blanks, so no word or letter is broken.
    auto isStart = [&](std::size_t k) { return k >= text.size() || (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80; };
    // Moves the ends off UTF-8 continuation bytes (10xxxxxx): the start moves backwards and the
    // end forwards.
    while (from > 0 && !isStart(from))
        --from;
    while (to < text.size() && !isStart(to))
        ++to;
    // The start then moves past the first blank after it, and the end back to the last blank
    // before it, but only while the match stays inside. An ellipsis marks each side that was cut.
    if (from > 0) {
        const std::size_t blank = text.find(' ', from);
        if (blank != std::string::npos && blank < at)
            from = blank + 1;
    }
    if (to < text.size()) {
        const std::size_t blank = text.rfind(' ', to);
        if (blank != std::string::npos && blank > at)
            to = blank;
    }
    std::string out = text.substr(from, to - from);
    if (from > 0)
        out = "…" + out;
    if (to < text.size())
        out += "…";
    return out;
}

} // namespace

std::vector<HelpHit> HelpIndex::search(const std::string& query) const
{
    std::vector<std::string> words;
    const std::string folded = helpFold(query);
    // Splits the folded query on blanks. Repeated words are kept, and each one adds to the score
    // again.
    std::size_t i = 0;
    while (i < folded.size()) {
        while (i < folded.size() && isBlank(folded[i]))
            ++i;
        std::size_t j = i;
        while (j < folded.size() && !isBlank(folded[j]))
            ++j;
        if (j > i)
            words.push_back(folded.substr(i, j - i));
        i = j;
    }
    std::vector<HelpHit> hits;
    if (words.empty())
        return hits;
    for (const Page& p : pages_) {
        int score = 0;
        bool all = true;
        for (const std::string& w : words) {
            const int inTitle = countOf(p.foldedTitle, w);
            const int inText = countOf(p.foldedText, w);
            // A page must contain every word, in its title or its text; the first missing word
            // skips the page.
            if (inTitle + inText == 0) {
                all = false;
                break;
            }
            // Title hits weigh ten times as much as text hits: a word found once in the title and
            // three times in the text adds 13.
            score += inTitle * 10 + inText;
        }
        if (!all)
            continue;
        HelpHit h;
        h.page = p.page;
        h.title = p.title;
        h.score = score;
        // The excerpt surrounds the first place the first query word occurs in the text. If that
        // word occurs only in the title, the excerpt is empty.
        const std::size_t at = p.foldedText.find(words.front());
        h.excerpt = at == std::string::npos ? std::string() : excerptAround(p.text, at);
        hits.push_back(std::move(h));
    }
    // stable_sort keeps pages with equal scores in the order they were added.
    std::stable_sort(hits.begin(), hits.end(), [](const HelpHit& a, const HelpHit& b) { return a.score > b.score; });
    return hits;
}

} // namespace kv
