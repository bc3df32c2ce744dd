/*
 * Lists the roots of removable drives: on Windows each lettered drive from C: on that the system
 * reports as removable, elsewhere each valid, ready volume mounted under /media or /run/media,
 * with a trailing slash added.
 */
#include "platform/RemovableDrives.h"

#include <QDir>
#include <QStorageInfo>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kv {

std::vector<std::string> removableDrives()
{
    std::vector<std::string> out;
#ifdef _WIN32
    const DWORD mask = GetLogicalDrives();
    // Bit d of the mask is set when drive 'A'+d exists, so d=2 is C:.
    for (int d = 2; d < 26; ++d) {   // A: and B: are floppy drives
        if (!(mask & (1u << d)))
            continue;
        const wchar_t root[] = {wchar_t(L'A' + d), L':', L'\\', 0};
        if (GetDriveTypeW(root) == DRIVE_REMOVABLE)
            out.push_back(std::string(1, char('A' + d)) + ":\\");
    }
#else
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        if (!v.isValid() || !v.isReady())
            continue;
        if (root.startsWith(QStringLiteral("/media/")) || root.startsWith(QStringLiteral("/run/media/")))
            out.push_back(QDir::toNativeSeparators(root).toStdString() + "/");
    }
#endif
    return out;
}

} // namespace kv
