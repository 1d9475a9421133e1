#pragma once
// Small file, settings and window helpers used across the terminal. Paths are
// Windows-form GBK texts ('\' separators); the platform layer finds them on
// disk case-blind.

#include <cstddef>
#include <cstdio>

class QImage;

// The running program's folder with its trailing '\'; returns buffer.
char* GetProgramFolder(char* buffer, int size);
// 1 when the file can be opened for reading.
int FileExists(const char* path);
// 1 when a file or folder matches the path or wildcard pattern.
int FilesExist(const char* pattern);
// Length of an open stream in bytes; the position is restored. -1 on failure.
long GetFileLength(std::FILE* stream);
// Removes every file and sub-folder inside folder (names starting with '.'
// are left); the folder itself stays. Links are removed, never followed.
void DeleteFolderContents(const char* folder);
// 1 when the name ends in ".zip" in any letter case.
int IsZipFileName(const char* name);
// These two need Qt Gui (in qorshared, not qorshared_base).
// 1 when a task bar of more than 5 pixels takes the bottom of the screen.
int IsTaskbarShown();
// Writes the image as a Windows BMP file of its own depth (1 and 8 bits
// with a colour table, 24 and 32 bits without; other depths as 24 bits).
// 1 on success, 0 for a null image, a missing path or a file that cannot be
// written.
int SaveBitmapToBmpFile(const QImage& image, const char* path);

// Numbered 30-byte values of an INI section ("Name01", "Name02" ...). The
// count key gives how many; 0 or less, or above maximum, means maximum.
// Values are cut at their first control character. Returns the count used.
int ReadNumberedProfileStrings(char (*values)[30], const char* keyPrefix, const char* section, int maximum,
                               const char* countKey, const char* iniFile);
void WriteNumberedProfileStrings(const char (*values)[30], const char* keyPrefix, const char* section, int count,
                                 const char* countKey, const char* iniFile);
