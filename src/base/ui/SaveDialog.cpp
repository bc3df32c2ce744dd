/*
 * Save-file prompts whose returned name takes the ending of the chosen filter when the operator
 * typed no ending.
 */
#include "base/ui/SaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace kv {

namespace {

// The ending of a filter's first pattern: "csv" of "CSV (*.csv)"; empty for "*" or "*.*".
QString suffixOf(const QString& filter)
{
    // Only the first "*.ext" of the filter counts, so "*" and "*.*" give no ending.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString withFilterSuffix(const QString& path, const QString& filter)
{
    const QString suffix = suffixOf(filter);
    // "report" with "PDF (*.pdf)" becomes "report.pdf"; "report.txt" stays as typed, and so does
    // any name when the filter has no ending.
    if (path.isEmpty() || suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + suffix;
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& suggested, const QString& filters)
{
    QFileDialog dialog(parent, caption, suggested, filters);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog's default suffix follows each filter choice, and the returned name passes through
    // withFilterSuffix again whatever the dialog did.
    dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return withFilterSuffix(dialog.selectedFiles().front(), dialog.selectedNameFilter());
}

} // namespace kv
