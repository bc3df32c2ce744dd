#pragma once
#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

#include "lists/ui/ListWindow.h"
#include "reports/BlankEditing.h"
#include "reports/ReportBlank.h"
#include "reports/TitleFile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace kv {

class FieldCheck;
class Operator;

// The merged-column editor ("Объединенные колонки отчета") on the blank being edited.
// Controls: `STG1` the grid (row colours show the groups), `SpinEdit1` / `SpinEdit2` first and
// last column, `Edit1` the common name, `Button1` "Поместить", `Button2` "Удалить",
// `Button3` "Сохранить", `Button4` "Отменить".
class ColumnUnionWindow : public QDialog {
    Q_OBJECT
public:
    explicit ColumnUnionWindow(Operator& op, QWidget* parent = nullptr);
    ~ColumnUnionWindow() override;
    void edit(ReportBlank& blank);
    void prepare(ReportBlank& blank);   // the steps before the modal loop
    ColumnUnionEditing* editing() const { return editing_.get(); }
    void selectRow(int row);            // a click on grid row `row` (1-based)
    void placeNow();                    // "Поместить"
    void removeNow();                   // "Удалить"
    void saveNow();                     // "Сохранить"

public Q_SLOTS:
    // Esc closes as the close button does: changes are offered for saving first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    UnionFields fields() const;
    void showFields(const UnionFields& f, bool deleteEnabled);
    void refresh();
    void focusFor(int hint);

    Operator& op_;
    FieldCheck* check_ = nullptr;
    std::unique_ptr<ColumnUnionEditing> editing_;
    ReportBlank* blank_ = nullptr;
    bool filling_ = false;
    bool closing_ = false;
    int row_ = 1;
    QTableWidget* grid_ = nullptr;
    QSpinBox* first_ = nullptr;
    QSpinBox* last_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* remove_ = nullptr;
};

// The title and signature chooser ("Выбор заголовка и поля подписей"): `ComboBox1` the
// titles, `ComboBox2` the signature fields, `Button1` "Сохранить", `Button2` "Отмена".
class TitleChooser : public QDialog {
    Q_OBJECT
public:
    explicit TitleChooser(QWidget* parent = nullptr);
    // True when saved; the indexes are then the chosen ones.
    bool choose(const TitleFile& titles, int& titleIndex, int& signatureIndex);
    void prepare(const TitleFile& titles, int titleIndex, int signatureIndex);
    void saveNow();
    int titleIndex() const { return title_; }
    int signatureIndex() const { return signature_; }

private:
    const TitleFile* file_ = nullptr;
    TitleChoice choice_;
    int title_ = 0;
    int signature_ = 0;
    QComboBox* titles_ = nullptr;
    QComboBox* signatures_ = nullptr;
};

// The blank editor ("Создание отчетов для просмотра архивных данных") for the current blank.
// Controls: `Edit1` report name, `STG1` the column grid, `Edit2` column name, `ComboBox1`
// total kind, `SpinEdit1` archive number, `ComboBox2` operation, `SpinEdit2` operand archive,
// `SpinEdit3` decimals, `Edit3` width, `ComboBox3` report type; buttons `Button1` "Изменить",
// `Button2` "Добавить", `Button3` "Вставить", `Button4` "Удалить", `Button5` "Заголовок ",
// `Button6` "Объединение", `Button7` "Сохранить", `Button8` "Сохранить как", `Button9` "Отмена".
class BlankEditor : public QDialog {
    Q_OBJECT
public:
    BlankEditor(Operator& op, TitleFile& titles, QWidget* parent = nullptr);
    ~BlankEditor() override;

    // Edits the blank; "Сохранить как" is offered only when editing a copy of an existing one.
    void edit(ReportBlank& blank, bool offerSaveAs);
    void prepare(ReportBlank& blank, bool offerSaveAs);
    bool saved() const { return saved_; }
    bool savedAsNew() const { return savedAsNew_; }

    BlankEditing* editing() const { return editing_.get(); }
    ColumnUnionWindow* unionWindow() const { return union_; }
    TitleChooser* chooser() const { return chooser_; }
    void selectRow(int row);   // a click on grid row `row` (1-based)
    void command(int button);  // the buttons by number, as above

private:
    ColumnFields fields() const;
    void showFields(const ColumnFields& f);
    void refreshGrid();
    void setArchiveRanges();
    void showOperand();
    void apply(const BlankSaveResult& r, bool asNew);

    Operator& op_;
    TitleFile& titles_;
    std::unique_ptr<BlankEditing> editing_;
    ReportBlank* blank_ = nullptr;
    int titleIndex_ = 0;
    int signatureIndex_ = 0;
    bool saved_ = false;
    bool savedAsNew_ = false;
    ColumnUnionWindow* union_ = nullptr;
    TitleChooser* chooser_ = nullptr;
    QLineEdit* reportName_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QLineEdit* columnName_ = nullptr;
    QComboBox* total_ = nullptr;
    QSpinBox* archive_ = nullptr;
    QComboBox* operation_ = nullptr;
    QSpinBox* operand_ = nullptr;
    QLabel* operandLabel_ = nullptr;
    QSpinBox* decimals_ = nullptr;
    QLineEdit* width_ = nullptr;
    QComboBox* type_ = nullptr;
    QPushButton* saveAs_ = nullptr;
};

// The title and signature editor; the caption is set by the list window.
// Controls: `Edit1` the entry name, `Memo1` the text lines, `RadioButton1` "Заголовок",
// `RadioButton2` "Поле подписей", `Button1` "Сохранить", `Button2` "Отмена".
class TitleEditor : public QDialog {
    Q_OBJECT
public:
    explicit TitleEditor(Operator& op, QWidget* parent = nullptr);
    // True when the entry was saved ("done").
    bool run(TitleFile& file, TitleEditMode mode, int pos, const QString& caption);
    void prepare(TitleFile& file, TitleEditMode mode, int pos, const QString& caption);
    void saveNow();
    bool done() const { return done_; }

protected:
    void hideEvent(QHideEvent* e) override;

private:
    Operator& op_;
    TitleFile* file_ = nullptr;
    TitleEditMode mode_ = TitleEditMode::Add;
    int pos_ = 0;
    bool done_ = false;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QRadioButton* title_ = nullptr;
    QRadioButton* signature_ = nullptr;
};

inline constexpr const char* kBlankListCaption = "Список отчетов ";
inline constexpr const char* kTitleListCaption = "Список заголовков и полей подписей";
inline constexpr const char* kBlankLimitMessage = "Количество отчетов не может быть бльше 100";
inline constexpr const char* kTitleLimitMessage = "Количество заголовков не может быть бльше 100";
inline constexpr int kMaxTitles = 100;

// The blanks as the list window's reports mode.
class BlankListItems final : public ListItems {
public:
    BlankListItems(BlankList& blanks, BlankEditor& editor) : blanks_(blanks), editor_(editor) {}
    int count() const override { return blanks_.size(); }
    QString rowText(int pos) const override { return QString::fromStdString(blanks_.at(pos).name); }
    int limit() const override { return kMaxBlanks; }
    std::string limitMessage() const override { return kBlankLimitMessage; }
    bool add(int pos, bool insert) override;
    bool change(int pos) override;
    void remove(int pos) override { blanks_.remove(pos); }

private:
    BlankList& blanks_;
    BlankEditor& editor_;
};

// The title file's entries as the list window's titles mode.
class TitleListItems final : public ListItems {
public:
    TitleListItems(TitleFile& titles, TitleEditor& editor) : titles_(titles), editor_(editor) {}
    int count() const override { return titles_.entryCount(); }
    QString rowText(int pos) const override { return QString::fromStdString(titles_.name(pos)); }
    int limit() const override { return kMaxTitles; }
    std::string limitMessage() const override { return kTitleLimitMessage; }
    bool add(int pos, bool insert) override;
    bool change(int pos) override;
    void remove(int pos) override { titles_.remove(pos); }

private:
    TitleFile& titles_;
    TitleEditor& editor_;
};

} // namespace kv
