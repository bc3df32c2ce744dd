#pragma once
#include <QDialog>

class QLabel;

namespace kv {

// "Информация": product name, purpose, version and date.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
    // The line telling where the program keeps its files.
    void setWorkFolder(const QString& text);

private:
    QLabel* workFolder_ = nullptr;
    void fitSize();
};

} // namespace kv
