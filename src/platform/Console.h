#pragma once
#include <streambuf>
#include <string>
#include <vector>

// The command-line tool's arguments and output in UTF-8, the program's own text, whatever the
// system: Windows hands a program's narrow arguments over in the ANSI code page and shows a
// console's bytes in the console's code page, and both lose the letters they lack.

namespace kv {

// The program's arguments after its name, in UTF-8 (on Windows read from the wide command line).
std::vector<std::string> commandLineArguments(int argc, char** argv);

// From here on, standard output and standard error take UTF-8: a console shows it as text, a
// file or a pipe gets the bytes as they are. (Nothing to do where the system speaks UTF-8.)
void useUtf8Console();

#ifdef _WIN32
// UTF-8 to a Windows handle: to a console as UTF-16 text through the console's own call, to
// anything else as the bytes themselves. A character cut between two writes is held until it
// is whole.
class Utf8HandleBuffer final : public std::streambuf {
public:
    explicit Utf8HandleBuffer(void* handle);
    ~Utf8HandleBuffer() override;
    bool console() const { return console_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool flushBuffer();

    void* handle_;
    bool console_;
    char buffer_[4096];
    std::string pending_;   // the start of a character the next write completes
};
#endif

} // namespace kv
