// A desktop program's command line: --help and --version (and -h, -v) are answered on the
// terminal before any window or display is needed; anything else is a usage message. The windows
// take their directories from their settings and the drive and database maps, not from here.
#pragma once

// What a program says of itself. Help is the text that --help prints after the usage lines.
struct TProgramInfo
{
    const char *Name;
    const char *Help;
};

// Returns -1 where the program goes on to its windows; else the exit code, after printing the
// help or the version (code 0, on standard output) or the usage message (code 2, on standard
// error).
int AnswerCommandLine(const TProgramInfo &program, int argc, const char *const *argv);
