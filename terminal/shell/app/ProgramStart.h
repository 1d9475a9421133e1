#pragma once
// Starting another program in its own folder, and opening a date picker to a
// range wide enough for any date the terminal handles.

#include <cstdint>
#include <string>
#include <vector>

class QDateTimeEdit;

// Starts path (Windows form) in the folder that holds it; a bare name is
// taken from the current folder. With special set, the trading client gets
// "onlyone" and the order-entry program the handle in hexadecimal; otherwise
// the argument text (split as a command line is, never by a shell) follows.
// Not waited for. 1 when the process was created, 0 otherwise.
int StartProgram(const char* path, uintptr_t handle, const char* arguments, int special);

// The pieces StartProgram hands to the platform, for callers and tests.
struct ProgramLaunch {
    std::string program;
    std::string workDir;
    std::vector<std::string> args;
};
ProgramLaunch MakeProgramLaunch(const char* path, uintptr_t handle, const char* arguments, int special);

// Splits an argument text the way a program's start-up splits its command
// line: blanks separate, double quotes group, \" is a quote.
std::vector<std::string> SplitCommandLine(const char* text);

// From now - 864,000,000 s to now + 864,000,000 s (10,000 days each way).
void SetDateCtrlWideRange(QDateTimeEdit* control);
