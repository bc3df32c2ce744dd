#pragma once
// Pictures of windows, and of the files the program writes, for looking at them by eye: saved
// into KV_SCREENSHOT_DIR when it is set, skipped otherwise.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace kv::test {

// The folder pictures go into; empty when none are asked for.
inline QString screenshotDir() { return qEnvironmentVariable("KV_SCREENSHOT_DIR"); }

// A picture as `name` in that folder. False only when one was asked for and could not be saved.
inline bool screenshot(const QImage& picture, const QString& name)
{
    const QString dir = screenshotDir();
    return dir.isEmpty() || picture.save(dir + QLatin1Char('/') + name);
}

// A picture of a window as `name` in that folder, grabbed only when one is asked for.
inline bool screenshot(QWidget* w, const QString& name)
{
    return screenshotDir().isEmpty() || screenshot(w->grab().toImage(), name);
}

// A copy of a file the program wrote (a PDF, a saved chart) as `name` in that folder.
inline void keepCopy(const QString& file, const QString& name)
{
    const QString dir = screenshotDir();
    if (!dir.isEmpty())
        QFile::copy(file, dir + QLatin1Char('/') + name);
}

// The pages of a PDF as pictures <stem>-<page>.png in that folder, at `dpi` dots an inch;
// `more` passes further pdftoppm options (a page range, one file only).
inline void pagePictures(const QString& pdf, const QString& stem, int dpi = 60, const QStringList& more = {})
{
    const QString dir = screenshotDir();
    if (dir.isEmpty())
        return;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), QStringList{QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi)}
                                            + more + QStringList{pdf, dir + QLatin1Char('/') + stem});
    p.waitForFinished(60000);
}

} // namespace kv::test
