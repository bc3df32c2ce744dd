#include "platform/StartupCheck.h"

#include <QSharedMemory>

#include <unistd.h>

namespace kv {

bool runStartupCheck()
{
    // One section per user, as each user's session has its own: on a shared machine a section
    // another user's copy made (or left behind) is not ours to open and must not stop us.
    static QSharedMemory section(QStringLiteral("MyMap.%1").arg(::getuid()));
    if (section.isAttached())
        return true;
    if (section.create(32, QSharedMemory::ReadOnly))
        return true;
    if (section.error() == QSharedMemory::AlreadyExists)
        return section.attach(QSharedMemory::ReadOnly) || true;
    return false;
}

} // namespace kv
