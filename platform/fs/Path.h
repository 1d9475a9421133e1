#pragma once
// The suite keeps Windows-form paths: GBK bytes, '\' separators, folders
// with a trailing '\'. This is where they meet the disk: separators turn
// into '/', each component is looked up first by its exact name and then
// case-blind (old settings and data name the same file in any letter case),
// and GBK names become UTF-8 names on disk.

#include <string>

namespace plat {

// The native path for a Windows-form path. '/' is accepted as a separator
// too; a drive prefix ("C:") is dropped. A relative path stays relative (to
// the current folder). Components that do not exist yet are kept as given,
// so a new file lands in the existing folder whatever case its name uses.
std::string ToNativePath(const std::string& winPath);
// The Windows form of a native path: UTF-8 names back to GBK, '/' to '\'.
std::string ToWinPath(const std::string& nativePath);

// The program folder in Windows form with a trailing '\'. Until set it is
// the folder of the running executable.
void SetProgramFolder(const std::string& winFolder);
std::string GetProgramFolder();

// A bare file name from outside: not empty, no separator, no drive, not "."
// or "..".
bool IsPlainFileName(const std::string& name);
// A relative path from outside that stays below the folder it is joined to:
// no leading separator, no drive, no ".." component.
bool IsSafeRelativePath(const std::string& path);

// Forgets every cached folder listing and resolved path (after changes made
// behind our back within the same clock tick; ordinary changes are noticed
// by themselves).
void FlushPathCache();

} // namespace plat
