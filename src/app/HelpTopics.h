#pragma once
#include <string>
#include <string_view>
#include <vector>

// The help contexts of the program in one place: every window and every menu command says
// here which help page it has. The menus, the windows and F1 take their numbers from this
// table, and the help window builds its contents tree from it, so a page can neither be
// forgotten nor point at a context nobody uses.

namespace kv {

namespace help {
// Numbers the menus and windows have always carried (operators' notes refer to them).
constexpr int Contents = 1;            // "Помощь", "Содержание", "Выход"
constexpr int MainWindow = 2;
constexpr int SettingsMenu = 7;        // "Настройки "
constexpr int SerialPort = 8;          // "Последовательный порт"
constexpr int ParamLists = 9;          // "Определение параметров", list of exchange groups
constexpr int ReportForms = 11;        // "Отчетные формы", list of report blanks
constexpr int ReportTitles = 13;       // "Заголовки отчетов "
constexpr int BitSignals = 14;         // "Описание битовых сигналов"
constexpr int TelecontrolCommands = 16;// "Команды телеуправления"
constexpr int DescriptorView = 18;     // "Просмотр  описателей архивов"
constexpr int ExchangeMenu = 19;       // "Обмен"
constexpr int WorkWithController = 20; // "Работа с ЗЕНТАР"
constexpr int ControllerTime = 21;     // service window: reading the controller's clock
constexpr int DescriptorRead = 27;     // descriptor window reading from the controller
constexpr int ResetFailures = 28;      // service window: reset of accumulated failures
constexpr int ChangeSpeed = 29;        // service window: new exchange speed
constexpr int SetTime = 30;            // service window: setting the clock
constexpr int SpeedDetection = 37;     // "Подбор скорости обмена"
constexpr int EndHayes = 38;           // "Закончить обмен по Hayes-модему"
constexpr int EnteredSensorValue = 40; // editor of a sensor with an entered value
constexpr int Tolerance = 41;          // "Границы допуска"
constexpr int PollFrequency = 42;      // "Частота опроса"
constexpr int SensorNames = 43;        // "Ввод названий условных датчиков"
// Windows and commands that had no number of their own get one from 100 up.
constexpr int OnlineView = 101;
constexpr int FailureWindow = 102;
constexpr int FailureReport = 103;
constexpr int OneOffReading = 104;
constexpr int Trend = 105;
constexpr int EventDescriptors = 106;
constexpr int IntervalArchive = 107;
constexpr int ExtendedIntervals = 108;
constexpr int Extremes = 109;
constexpr int TableView = 110;
constexpr int ArchiveReports = 111;    // "Тест", "Архивы"
constexpr int ReportPeriod = 112;
constexpr int ReportPreview = 113;
constexpr int PrintOptions = 114;
constexpr int ReportChart = 115;
constexpr int MergedColumns = 116;
constexpr int TitleChoice = 117;
constexpr int Telecontrol = 118;
constexpr int Teleindication = 119;    // "Телеиндикация"
constexpr int UsbFlash = 120;          // "Чтение данных с USB-flash"
constexpr int About = 121;             // "Информация"
constexpr int LinkDiagnostics = 122;   // "Диагностика связи"
constexpr int Modem = 123;
constexpr int PortPicker = 124;
constexpr int OutOfTolerance = 125;
constexpr int GroupEditor = 126;
constexpr int RunMode = 127;           // service window: switching the controller to RUN
constexpr int SensorValues = 128;      // "Датчик с вводимым значением"
constexpr int HelpWindow = 129;        // how to use the help itself
} // namespace help

struct HelpTopic {
    int context = 0;
    const char* page = "";    // resource file name, "main.html"
    const char* title = "";   // Russian title in the contents tree
    int parent = 0;           // context of the topic it sits under in the contents; 0 = top
    // Who shows this page on F1, blank-separated: window class names ("OnlineView") and menu
    // commands as window class + "." + action name ("OnlineView.actTrend").
    const char* owners = "";
};

// In contents order: a topic follows its parent.
const std::vector<HelpTopic>& helpTopics();

// The topic of a context, or null when the program has no page for it.
const HelpTopic* findHelpTopic(int context);
// The page F1 shows for a context: its own, or the contents page for 0 and unknown numbers.
std::string helpPageFor(int context);
// The context a window class or a "Class.action" menu command declares, 0 when none.
int helpContextOf(std::string_view owner);

// Full-text search over the pages. Pages are given as HTML; the index keeps their plain text.
struct HelpHit {
    std::string page;
    std::string title;
    int score = 0;
    std::string excerpt;   // a piece of text around the first match
};

class HelpIndex {
public:
    void addPage(const std::string& page, const std::string& title, const std::string& html);
    // Every word of the query must occur (case does not matter, "ё" matches "е"); words in
    // the title weigh more than words in the text. Best first, then in the order pages were added.
    std::vector<HelpHit> search(const std::string& query) const;
    std::size_t size() const { return pages_.size(); }

private:
    struct Page {
        std::string page, title, text, foldedTitle, foldedText;
    };
    std::vector<Page> pages_;
};

// Plain text of an HTML page: tags dropped, the common entities decoded, blanks collapsed.
std::string helpPlainText(const std::string& html);
// Lower case for Latin and Cyrillic letters, "ё" as "е": what search compares.
std::string helpFold(const std::string& utf8);
// Link targets of a page (href values), in order.
std::vector<std::string> helpLinks(const std::string& html);
// Anchor names a page defines (id="..." and name="...").
std::vector<std::string> helpAnchors(const std::string& html);

} // namespace kv
