/*
 * Picks Alt accelerator letters for menu captions. Each caption is read without its markers, and
 * each action takes the first candidate letter that no earlier entry of the same menu has taken.
 * The chosen letter is stored lowercase in a property on the action. setAcceleratedText reads that
 * property from the siblings to keep letters unique when one caption changes. Each submenu gets
 * its own set of letters.
 */
#include "base/ui/MenuAccelerators.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

#include <algorithm>

namespace kv {

namespace {

const char* const kLetterProperty = "kvAcceleratorLetter";

QString escaped(const QString& caption)
{
    QString out = caption;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Candidate positions in order of preference: word starts first, then every other letter.
QList<qsizetype> candidates(const QString& caption)
{
    QList<qsizetype> starts, rest;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (!caption[i].isLetterOrNumber())
            continue;
        const bool wordStart = i == 0 || !caption[i - 1].isLetterOrNumber();
        (wordStart ? starts : rest) << i;
    }
    // For "Open file" the order is 0 and 5 (word starts), then 1, 2, 3, 6, 7, 8; spaces and
    // punctuation are never candidates.
    return starts + rest;
}

QString marked(const QString& caption, qsizetype at)
{
    // Both halves are escaped, so "Save & exit" marked at 7 becomes "Save && &exit".
    return escaped(caption.left(at)) + QLatin1Char('&') + escaped(caption.mid(at));
}

// Collects the actions of every widget the action appears in, the action itself included.
QList<QAction*> siblings(QAction* action)
{
    QList<QAction*> out;
    for (QObject* o : action->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o))
            out << w->actions();
    return out;
}

void assign(const QList<QAction*>& actions)
{
    QSet<QChar> used;
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        // Reading the caption without markers lets a second run on menus that are already marked
        // start again from the plain captions.
        const QString caption = shownText(a);
        qsizetype chosen = -1;
        for (qsizetype i : candidates(caption)) {
            if (!used.contains(caption[i].toLower())) {
                chosen = i;
                break;
            }
        }
        if (chosen < 0) {
            a->setText(escaped(caption));
            a->setProperty(kLetterProperty, QVariant());
            continue;
        }
        // Letters are compared lowercase, so "F" and "f" count as one letter.
        used.insert(caption[chosen].toLower());
        a->setText(marked(caption, chosen));
        a->setProperty(kLetterProperty, QString(caption[chosen].toLower()));
        if (QMenu* sub = a->menu())
            addMenuAccelerators(sub);
    }
}

} // namespace

QString shownText(const QAction* action)
{
    // Qt's own rule: "&&" is a literal ampersand, a lone "&" marks the next letter.
    const QString t = action->text();
    QString out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // A lone trailing ampersand has no letter after it and is kept as text.
        if (t[i] == QLatin1Char('&') && i + 1 < t.size()) {
            ++i;
            out += t[i];
            continue;
        }
        out += t[i];
    }
    return out;
}

void addMenuAccelerators(QMenuBar* bar) { assign(bar->actions()); }

void addMenuAccelerators(QMenu* menu) { assign(menu->actions()); }

void setAcceleratedText(QAction* action, const QString& caption)
{
    QSet<QChar> used;
    for (QAction* a : siblings(action))
        if (a != action && a->property(kLetterProperty).isValid())
            used.insert(a->property(kLetterProperty).toString().front());
    const QString before = action->property(kLetterProperty).toString();
    // Example: the previous letter is "o" and the caption is "Close port". The order becomes 2, 7,
    // 0, 6, 1, 3, 4, 8, 9: the positions of "o" come first, and the rest keep their preference.
    QList<qsizetype> order = candidates(caption);
    // The letter it had first, so the operator's habit survives the change.
    std::stable_partition(order.begin(), order.end(),
                          [&](qsizetype i) { return !before.isEmpty() && caption[i].toLower() == before.front(); });
    for (qsizetype i : order) {
        if (!used.contains(caption[i].toLower())) {
            action->setText(marked(caption, i));
            action->setProperty(kLetterProperty, QString(caption[i].toLower()));
            return;
        }
    }
    action->setText(escaped(caption));
    action->setProperty(kLetterProperty, QVariant());
}

} // namespace kv
