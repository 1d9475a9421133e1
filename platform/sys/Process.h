#pragma once
// Starting other programs. They get an argument vector, never a command
// line for a shell, so nothing in an argument can change what runs.

#include "platform/base/WinTypes.h"

#include <string>
#include <vector>

namespace plat {

// Starts `program` (Windows-form path; a bare name is looked up on PATH)
// with exactly `args` as its arguments in `workDir` (empty: the current
// folder). Does not wait; the child is reaped by itself. False when it
// cannot be started; `pid` receives the process id.
bool StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                  long* pid = nullptr);
// An http:// or https:// address, in any letter case: what may be opened
// from a text that came with settings or a download, never a program or a
// local file.
bool IsWebAddress(const std::string& url);

// The program file a Windows-form program path names: "x.exe" (the ending
// in any letter case) is the program "x" in the same folder; other paths
// stay as given. For executables only, not for every file that ends so.
std::string ProgramFilePath(const std::string& winPath);

// The running program's own file, native and Windows form.
std::string ExecutablePath();
std::string ExecutableWinPath();

} // namespace plat

// The program's path in Windows form; a null module means the program
// itself, otherwise the library's file. Cut to the buffer as Windows does.
DWORD GetModuleFileNameA(HMODULE module, char* out, DWORD size);
inline DWORD GetModuleFileName(HMODULE module, char* out, DWORD size) { return GetModuleFileNameA(module, out, size); }
