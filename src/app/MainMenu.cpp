/*
 * Gives the main window's menu as a static table, plus the two rules that enable speed detection
 * by channel type. Each row of level 1 or 2 follows the menu or submenu row it belongs to.
 * Separator rows carry no command, and a help context of 0 means the item has no page.
 */
#include "app/MainMenu.h"

#include "app/HelpTopics.h"

namespace kv {

const std::vector<MenuEntry>& mainMenuTable()
{
    using C = MenuCommand;
    namespace H = help;
    // Built once on the first call. Help numbers come from the help contexts and are left at 0
    // where an item has no page, as with actParamLists; actExit points at the contents page.
    static const std::vector<MenuEntry> table = {
        {"menuSettings", "Настройки ", 0, H::SettingsMenu},
        {"actSerialPort", "Последовательный порт", 1, H::SerialPort, C::SerialPortSettings},
        {"menuDefinitions", "Определение параметров", 1, H::ParamLists},
        {"actParamLists", "Ввод списков парметров", 2, 0, C::ParamLists},
        {"actTolerance", "Границы допуска", 2, H::Tolerance, C::ToleranceBounds},
        {"menuReportForms", "Отчетные формы", 1, H::ReportForms},
        {"actReportForms", "Создание отчетных форм", 2, H::ReportForms, C::ReportForms},
        {"actReportTitles", "Заголовки отчетов ", 2, H::ReportTitles, C::ReportTitles},
        {"sepTest", "", 2, 0, C::None, true},
        {"actReportTest", "Тест", 2, 0, C::ReportTest},
        {"actBitSignals", "Описание битовых сигналов", 1, H::BitSignals, C::BitSignals},
        {"actTelecontrol", "Команды телеуправления", 1, H::TelecontrolCommands, C::TelecontrolCommands},
        {"menuDescriptors", "Просмотр  описателей архивов", 1, H::DescriptorView},
        {"actDescrHourly", "Часовой", 2, H::DescriptorView, C::DescriptorsHourly},
        {"actDescrDaily", "Суточный", 2, H::DescriptorView, C::DescriptorsDaily},
        {"actDescrMonthly", "Месячный", 2, H::DescriptorView, C::DescriptorsMonthly},
        {"actDescrInterval", "Интервалов", 2, H::DescriptorView, C::DescriptorsInterval},
        {"actPollFrequency", "Частота опроса", 1, H::PollFrequency, C::PollFrequency},
        {"actSensorNames", "Ввод названий условных датчиков", 1, H::SensorNames, C::SensorNames},
        {"sepExit", "", 1, 0, C::None, true},
        {"actExit", "Выход", 1, H::Contents, C::Exit},
        {"menuExchange", "Обмен", 0, H::ExchangeMenu},
        {"actWork", "Работа с ЗЕНТАР", 1, H::WorkWithController, C::WorkWithController},
        {"actTeleindication", "Телеиндикация", 1, 0, C::Teleindication},
        {"sepSpeed", "", 1, 0, C::None, true},
        {"actSpeedDetection", "Подбор скорости обмена", 1, H::SpeedDetection, C::SpeedDetection},
        {"actLinkDiagnostics", "Диагностика связи", 1, 0, C::LinkDiagnostics},
        {"sepHayes", "", 1, 0, C::None, true},
        {"actEndHayes", "Закончить обмен по Hayes-модему", 1, H::EndHayes, C::EndHayesExchange},
        {"actUsbFlash", "Чтение данных с USB-flash", 0, 0, C::UsbFlashRead},
        {"menuHelp", "Помощь", 0, H::Contents},
        {"actHelpContents", "Содержание", 1, 0, C::HelpContents},
        {"actAbout", "Информация", 1, 0, C::About},
    };
    return table;
}

// Channel types 0 to 5 enable it, as does any negative number; types 6 and above do not.
bool speedDetectionEnabledAtActivation(int channelType) { return channelType < 6; }

// Every type except 4, 5, 8 and 11 enables it. Type 6 is disabled at activation yet enabled after
// the settings window, while type 4 stays disabled in both.
bool speedDetectionEnabledAfterSettings(int channelType)
{
    return channelType != 4 && channelType != 5 && channelType != 8 && channelType != 11;
}

} // namespace kv
