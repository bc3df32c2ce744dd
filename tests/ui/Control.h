#pragma once
// The controls of a window, reached by their object names as the window tests drive them.
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace kv::test {

// The child of `window` named `name`. One that is not there ends the test program, naming it:
// no check could go on without it.
template <class T>
T* control(const QObject* window, const char* name)
{
    T* c = window->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

} // namespace kv::test
