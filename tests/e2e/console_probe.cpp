// The command-line tool's console use in small, for the Windows console test: prints each of its
// arguments on a line of standard output and a Russian line on standard error.
#include <iostream>

#include "platform/Console.h"

int main(int argc, char** argv)
{
    kv::useUtf8Console();
    for (const std::string& arg : kv::commandLineArguments(argc, argv))
        std::cout << arg << "\n";
    std::cerr << "нет связи с ЗЕНТАР\n";
    return 0;
}
