#pragma once

// The help context numbers: every window and menu command declares its page by one of them,
// so windows of every folder can name their page while the help itself (the pages, the table
// of topics, the help window) sits with the program on top.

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

} // namespace kv
