#pragma once
// The updater's command line: one argument made of the list (or package)
// address, the client tag and the caller's version, joined by "&".

#include <string>
#include <vector>

// The process's whole command line as the updater reads it: the program
// path in double quotes, then every argument after it joined by blanks,
// unquoted (so an argument with a blank contributes only its first word).
std::string JoinUpdateCommandLine(int argc, const char* const* argv);

// Splits the command line into the list address (its last three characters
// before the first "&" turned into "txt"), the client tag and the version,
// all lower case (ASCII letters only; GBK bytes stay). Returns the number
// of parts; the start needs 3.
int ParseUpdateCommandLine(const std::string& commandLine, std::vector<std::string>& parts);

// The start-up checks of the parts: 1 with the list file's stem, or 0 with
// the error text to show ("启动参数错误!", "升级地址错误!", "升级文件无扩展名!").
int CheckUpdateParts(const std::vector<std::string>& parts, std::string& stem, std::string& error);
