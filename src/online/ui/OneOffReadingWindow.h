#pragma once
#include <QDialog>

class QPushButton;
class QTableWidget;

namespace kv {

class ParamGroup;
class WindowRead;
class ControllerLink;

// The one-off reading window ("Дополнительное чтение параметров"): the parameters of the group
// assembled in the group editor's one-off reading mode, each read once, name and value side by
// side. `ButtonRepeat` "Повторить" reads again, `ButtonSave` "Save as Txt" writes the table to
// the data log, `ButtonExit` "Выход" closes. Closing the window in any way stops a reading at
// its next exchange. The table (`Table`) has a row per parameter, at least 63.
class OneOffReadingWindow : public QDialog {
    Q_OBJECT
public:
    explicit OneOffReadingWindow(ControllerLink& ws, QWidget* parent = nullptr);

    // Fills the names, shows the window modally and reads on activation.
    void run(ParamGroup& group);
    void prepare(ParamGroup& group);
    void readAll();
    void saveAsText();
    QTableWidget* table() const { return table_; }

private:
    ControllerLink& ws_;
    ParamGroup* group_ = nullptr;
    WindowRead* read_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* repeat_ = nullptr;
};

} // namespace kv
