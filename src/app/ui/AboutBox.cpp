/*
 * Builds the program's modal information dialog: a 64-pixel logo over centred lines, each with its
 * own point-size step and weight, then an optional work-folder line and an OK button that accepts.
 * The work-folder line stays hidden until setWorkFolder gives it text. fitSize runs after the
 * layout is built and again after each change to that line, so the dialog's fixed size always
 * follows what it shows.
 */
#include "app/ui/AboutBox.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/ui/Logo.h"

namespace kv {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Информация"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("ProgramIcon"));
    logo->setPixmap(makeLogo(64));
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);

    // Sizes are relative to the label's own default font; the product name, for example, is 6
    // points larger.
    auto addLine = [&](const char* name, const QString& text, int pointDelta, bool bold) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPointSize(f.pointSize() + pointDelta);
        f.setBold(bold);
        l->setFont(f);
        layout->addWidget(l);
    };
    addLine("ProductName", QStringLiteral("Кварник"), 6, true);
    addLine("Comments", QStringLiteral("Программное обеспечение систем энергоучета"), 1, false);
    // The stored text breaks the line with CR LF; a label wants LF alone.
    addLine("Copyright", QStringLiteral("Просмотр параметров \r\nЗЕНТАР 10, ЗЕНТАР-17").remove(QChar('\r')), 0, false);
    addLine("Version", QStringLiteral("Версия 5.29"), 0, true);
    addLine("DateLabel", QStringLiteral("от 25.11.2014 г "), 0, false);
    workFolder_ = new QLabel(this);
    workFolder_->setObjectName(QStringLiteral("WorkFolder"));
    workFolder_->setAlignment(Qt::AlignCenter);
    workFolder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until setWorkFolder gives it text.
    workFolder_->hide();
    layout->addSpacing(6);
    layout->addWidget(workFolder_);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addSpacing(8);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    fitSize();
}

void AboutBox::setWorkFolder(const QString& text)
{
    workFolder_->setText(text);
    // Empty text hides the line again.
    workFolder_->setVisible(!text.isEmpty());
    fitSize();
}

void AboutBox::fitSize()
{
    // Activating the layout first makes sizeHint include a line just shown or hidden. The width is
    // at least 360, the height taken from the hint, and the size is fixed.
    layout()->activate();
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

} // namespace kv
