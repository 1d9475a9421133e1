#pragma once
// Whole-file operations on Windows-form paths (see Path.h), with the Win32
// names and answers the suite's code tests.

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <string>

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;

// INVALID_FILE_ATTRIBUTES when nothing is there; FILE_ATTRIBUTE_DIRECTORY
// for a folder; FILE_ATTRIBUTE_NORMAL (or READONLY) for a file.
DWORD GetFileAttributesA(const char* path);
// FALSE when the folder exists already or its parent is missing.
BOOL CreateDirectoryA(const char* path, void* securityAttributes = nullptr);
BOOL RemoveDirectoryA(const char* path); // empty folders only
BOOL DeleteFileA(const char* path);
// Renames; an existing target is replaced only with MOVEFILE_REPLACE_EXISTING.
// MOVEFILE_COPY_ALLOWED lets it copy across file systems.
BOOL MoveFileExA(const char* from, const char* to, DWORD flags);
BOOL MoveFileA(const char* from, const char* to);
// Copies bytes (through a temporary file, so the target is never half
// written); with failIfExists an existing target is left alone.
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists);

inline DWORD GetFileAttributes(const char* p) { return GetFileAttributesA(p); }
inline BOOL CreateDirectory(const char* p, void* sa = nullptr) { return CreateDirectoryA(p, sa); }
inline BOOL RemoveDirectory(const char* p) { return RemoveDirectoryA(p); }
inline BOOL DeleteFile(const char* p) { return DeleteFileA(p); }
inline BOOL MoveFileEx(const char* f, const char* t, DWORD fl) { return MoveFileExA(f, t, fl); }
inline BOOL MoveFile(const char* f, const char* t) { return MoveFileA(f, t); }
inline BOOL CopyFile(const char* f, const char* t, BOOL fail) { return CopyFileA(f, t, fail); }

namespace plat {

bool FileExists(const std::string& winPath);      // a file or a folder
bool IsDirectory(const std::string& winPath);
// Size in bytes, -1 when there is no such file.
int64_t GetFileSize(const std::string& winPath);
// Last modification as seconds since 1970 (UTC), -1 when missing.
int64_t GetFileTime(const std::string& winPath);
bool SetFileTime(const std::string& winPath, int64_t secondsSince1970);
// Creates the folder and every missing parent; true when it exists after.
bool CreateDirectories(const std::string& winPath);

} // namespace plat
