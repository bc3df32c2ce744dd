#pragma once
// Pictures of windows for looking at them by eye: saved into KV_SCREENSHOT_DIR when it is set,
// skipped otherwise.
#include <QString>
#include <QWidget>

namespace kv::test {

// The folder pictures go into; empty when none are asked for.
inline QString screenshotDir() { return qEnvironmentVariable("KV_SCREENSHOT_DIR"); }

// A picture of a window as `name` in that folder. False only when one was asked for and could
// not be saved.
inline bool screenshot(QWidget* w, const QString& name)
{
    const QString dir = screenshotDir();
    return dir.isEmpty() || w->grab().save(dir + QLatin1Char('/') + name);
}

} // namespace kv::test
