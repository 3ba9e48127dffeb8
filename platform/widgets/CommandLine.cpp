// AnswerCommandLine: the desktop programs' options, in plain C++ so that nothing of Qt's (which
// wants a display for a widget application) runs before the answer.
#include "CommandLine.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifndef DATBROWSER_VERSION
// Answers a lone help or version option on standard output and turns down other arguments with a
// reason and the usage text on standard error. Without arguments it prints nothing and lets the
// caller go on. The version is a string macro that the build may define beforehand.
#define DATBROWSER_VERSION "0"
#endif

namespace {

bool isHelp(const char *argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool isVersion(const char *argument)
{
    return std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-v") == 0;
}

} // namespace

int AnswerCommandLine(const TProgramInfo &program, int argc, const char *const *argv)
{
    // This also covers an argc of 0, so argv[1] is read only where an argument exists.
    if (argc <= 1)
        return -1;
    const std::string usage = std::string("Aufruf: ") + program.Name + "\n       " + program.Name
                              + " -h | --help | -v | --version\n";
    const char *first = argv[1];
    // The option must stand alone: with "--help x" argc is 3, and the call falls through to the
    // error branch.
    if (argc == 2 && isHelp(first)) {
        std::printf("%s\n%s", usage.c_str(), program.Help);
        return 0;
    }
    if (argc == 2 && isVersion(first)) {
        std::printf("%s %s\n", program.Name, DATBROWSER_VERSION);
        return 0;
    }
    // A help or version option gets here only with further arguments behind it.
    if (isHelp(first) || isVersion(first))
        std::fprintf(stderr, "%s: '%s' steht allein, ohne weitere Argumente\n", program.Name, first);
    else if (first[0] == '-')
        std::fprintf(stderr, "%s: unbekannte Option '%s'\n", program.Name, first);
    else
        std::fprintf(stderr, "%s: das Programm nimmt keine Argumente an ('%s'); was es öffnet, steht in "
                             "seinen Einstellungen und in der Laufwerks- und Datenbankzuordnung (%s --help)\n",
                     program.Name, first, program.Name);
    std::fputs(usage.c_str(), stderr);
    return 2;
}
