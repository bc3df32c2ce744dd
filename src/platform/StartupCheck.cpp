#include "platform/StartupCheck.h"

#ifdef _WIN32

#include <windows.h>
#include <sddl.h>

#include <memory>

#include "text/Files.h"

namespace kv {

namespace {

// The user's security identifier as text ("S-1-5-21-..."), or "" when the system does not say.
std::wstring userSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<BYTE[]> buf(new BYTE[size ? size : 1]);
    std::wstring out;
    if (size && GetTokenInformation(token, TokenUser, buf.get(), size, &size)) {
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.get())->User.Sid, &text)) {
            out = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return out;
}

} // namespace

std::string startupSectionName()
{
    // In the session's own namespace, and with the user's SID in it: a copy another user runs
    // (in another session, or with "Run as") has a section of its own.
    return "Local\\MyMap." + text::fromUtf16(userSid());
}

bool runStartupCheck()
{
    static HANDLE section = nullptr;
    if (section)
        return true;
    // A section that another copy made is opened as it is: a second copy starts normally.
    section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 32,
                                 text::toUtf16(startupSectionName()).c_str());
    return section != nullptr;
}

} // namespace kv

#else

#include <QSharedMemory>

#include <unistd.h>

namespace kv {

std::string startupSectionName()
{
    return "MyMap." + std::to_string(::getuid());
}

bool runStartupCheck()
{
    // One section per user, as each user's session has its own: on a shared machine a section
    // another user's copy made (or left behind) is not ours to open and must not stop us.
    static QSharedMemory section(QString::fromStdString(startupSectionName()));
    if (section.isAttached())
        return true;
    if (section.create(32, QSharedMemory::ReadOnly))
        return true;
    if (section.error() == QSharedMemory::AlreadyExists)
        return section.attach(QSharedMemory::ReadOnly) || true;
    return false;
}

} // namespace kv

#endif
