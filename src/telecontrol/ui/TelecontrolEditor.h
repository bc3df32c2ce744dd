#pragma once
#include <QDialog>
#include <QString>
#include <functional>

#include "lists/ui/ListWindow.h"
#include "telecontrol/Telecontrol.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace kv {

class FieldCheck;

inline constexpr const char* kAddTuCaption = "Добавить команду телеуправления";
inline constexpr const char* kInsertTuCaption = "Вставить команду телеуправления";
inline constexpr const char* kChangeTuCaption = "Изменить команду телеуправления";

// The command editor: one telecontrol command at a time, modal, called by the list window in
// its telecontrol mode. Controls by object name: `EditName` (typing stops at 40 characters),
// `SpinControlBit`, `SpinControlValue`, `ComboOutput` ("ККД0".."ККД3", models 2 and 3 only),
// `CheckFeedback` (shows the feedback panel `PanelFeedback`), `CheckRestore`; in the panel
// `SpinFeedbackBit`, `SpinFeedbackValue`, `ComboInput`, `EditCannot`, `EditSuccess`,
// `EditFailure` (typing stops at 30 characters), `SpinWait` (0..200); `ButtonSave`
// "Сохранить", `ButtonCancel` "Отмена". Bit and value fields wrap around at both ends.
class TelecontrolEditor : public QDialog {
    Q_OBJECT
public:
    explicit TelecontrolEditor(QWidget* parent = nullptr);
    ~TelecontrolEditor() override;

    // Edits `command` for a controller of model `model`; true when it was saved into it.
    bool run(Tu_CL& command, int model, const QString& caption);
    // The same steps without the modal loop.
    void prepare(Tu_CL& command, int model, const QString& caption);
    // "Сохранить": stays open with the focus on an empty field that must be filled,
    // otherwise writes the fields into the command and closes.
    void save();
    bool saved() const { return saved_; }

private:
    Tu_CL form() const;

    Tu_CL* command_ = nullptr;
    int model_ = 0;
    bool saved_ = false;
    QLineEdit* name_ = nullptr;
    QSpinBox* controlBit_ = nullptr;
    QSpinBox* controlValue_ = nullptr;
    QLabel* outputLabel_ = nullptr;
    QComboBox* output_ = nullptr;
    QCheckBox* feedback_ = nullptr;
    QCheckBox* restore_ = nullptr;
    QWidget* panel_ = nullptr;
    QSpinBox* feedbackBit_ = nullptr;
    QSpinBox* feedbackValue_ = nullptr;
    QLabel* inputLabel_ = nullptr;
    QComboBox* input_ = nullptr;
    QLineEdit* cannot_ = nullptr;
    QLineEdit* success_ = nullptr;
    QLineEdit* failure_ = nullptr;
    QSpinBox* wait_ = nullptr;
    FieldCheck* check_ = nullptr;
};

// The telecontrol commands as the list window's telecontrol mode: at most 50, each row the
// command's name.
//
// Entry point for the main window's "Команды телеуправления":
//     ws.telecontrol().load(ws.telecontrolFile());
//     listWindow.run(ListMode::Telecontrol, QString::fromUtf8(kTelecontrolListCaption), 15);
//     ws.telecontrol().save(ws.telecontrolFile());
class TelecontrolListItems final : public ListItems {
public:
    TelecontrolListItems(TelecontrolList& list, TelecontrolEditor& editor, std::function<int()> model)
        : list_(list), editor_(editor), model_(std::move(model)) {}

    int count() const override { return int(list_.size()); }
    QString rowText(int pos) const override;
    int limit() const override { return kMaxTelecontrolCommands; }
    std::string limitMessage() const override { return kTelecontrolLimitMessage; }
    bool add(int pos, bool insert) override;
    bool change(int pos) override;
    void remove(int pos) override;

private:
    int model() const { return model_ ? model_() : 0; }

    TelecontrolList& list_;
    TelecontrolEditor& editor_;
    std::function<int()> model_;
};

} // namespace kv
