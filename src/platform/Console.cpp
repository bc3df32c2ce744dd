/*
 * On Windows, reads the arguments from the wide command line as UTF-8 and gives std::cout and
 * std::cerr a Utf8HandleBuffer each, which sends UTF-8 to a console as UTF-16 and to a file or
 * pipe unchanged. Output collects in a fixed buffer and is written by flushBuffer on overflow,
 * sync and destruction. A character cut at the end of a write waits in pending_ for the next
 * flush. Elsewhere, argv is copied and the console is left as it is.
 */
#include "platform/Console.h"

#ifdef _WIN32

#include <windows.h>
#include <shellapi.h>

#include <iostream>

#include "text/Files.h"

namespace kv {

namespace {

// How many bytes at the end of `s` start a UTF-8 character that is not complete yet.
std::size_t cutCharacter(const std::string& s)
{
    // At most three bytes back: a lead byte that needs more bytes than follow it starts a cut
    // character. For "a\xE2\x82", back 1 is a continuation byte and back 2 is 0xE2, which needs 3
    // bytes but has only 2, so 2 are held.
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        const unsigned char c = static_cast<unsigned char>(s[s.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;   // a continuation byte: look further back for the lead
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    // An empty string, or three continuation bytes with no lead in reach, holds nothing back.
    return 0;
}

} // namespace

std::vector<std::string> commandLineArguments(int, char**)
{
    std::vector<std::string> out;
    int n = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!args)
        return out;
    // Starts at 1 to skip the program's name, as the argv version does.
    for (int i = 1; i < n; ++i)
        out.push_back(text::fromUtf16(args[i]));
    LocalFree(args);
    return out;
}

Utf8HandleBuffer::Utf8HandleBuffer(void* handle) : handle_(handle)
{
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console, so this chooses between WriteConsoleW and
    // WriteFile.
    console_ = GetConsoleMode(static_cast<HANDLE>(handle_), &mode) != 0;
    setp(buffer_, buffer_ + sizeof buffer_);
}

Utf8HandleBuffer::~Utf8HandleBuffer()
{
    sync();
}

Utf8HandleBuffer::int_type Utf8HandleBuffer::overflow(int_type c)
{
    // The buffer is full: empty it first, then c goes into the freed space.
    if (!flushBuffer())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int Utf8HandleBuffer::sync()
{
    return flushBuffer() ? 0 : -1;
}

bool Utf8HandleBuffer::flushBuffer()
{
    const HANDLE h = static_cast<HANDLE>(handle_);
    // pending_ goes first, so a held lead byte joins the continuation bytes that follow it.
    std::string bytes = pending_ + std::string(pbase(), pptr());
    pending_.clear();
    setp(buffer_, buffer_ + sizeof buffer_);
    if (bytes.empty())
        return true;
    if (!console_) {
        for (std::size_t done = 0; done < bytes.size();) {
            DWORD n = 0;
            // WriteFile may write only part of the bytes, so this loops; n == 0 counts as failure
            // so the loop cannot spin forever.
            if (!WriteFile(h, bytes.data() + done, DWORD(bytes.size() - done), &n, nullptr) || n == 0)
                return false;
            done += n;
        }
        return true;
    }
    // Only console output holds back a cut character; a file gets every byte at once.
    const std::size_t cut = cutCharacter(bytes);
    pending_ = bytes.substr(bytes.size() - cut);
    bytes.resize(bytes.size() - cut);
    const std::wstring wide = text::toUtf16(bytes);
    for (std::size_t done = 0; done < wide.size();) {
        DWORD n = 0;
        if (!WriteConsoleW(h, wide.data() + done, DWORD(wide.size() - done), &n, nullptr) || n == 0)
            return false;
        done += n;
    }
    return true;
}

void useUtf8Console()
{
    // Anything else that writes to the console narrowly (the C library) writes UTF-8 too.
    SetConsoleOutputCP(CP_UTF8);
    // Never destroyed: the streams flush into them at the program's very end.
    static Utf8HandleBuffer* out = new Utf8HandleBuffer(GetStdHandle(STD_OUTPUT_HANDLE));
    static Utf8HandleBuffer* err = new Utf8HandleBuffer(GetStdHandle(STD_ERROR_HANDLE));
    // Flushing before the swap writes what is already buffered through the old buffers first.
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
}

} // namespace kv

#else

namespace kv {

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void useUtf8Console() {}

} // namespace kv

#endif
