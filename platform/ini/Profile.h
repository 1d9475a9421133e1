#pragma once
// The profile (INI file) functions with the behaviour settings code was
// written against: section and key names match in any letter case, values
// are trimmed of blanks and of one pair of surrounding quotes, a missing
// file reads as empty, and a write changes only the line it concerns.
// File names are Windows-form paths (see platform/fs/Path.h); bytes of the
// file pass through untouched (GBK stays GBK).

#include "platform/base/WinTypes.h"

#include <memory>
#include <string>

// Copies the value (or `def`, "" when null) into `out`, cut to size-1
// characters; returns the characters copied. With a null section: every
// section name, each zero-terminated, the list ending in a second zero; with
// a null key: every key name of the section likewise. A list that does not
// fit is cut and returns size-2.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* out, DWORD size,
                               const char* file);
// The number the value starts with (blanks, an optional sign, then decimal
// digits or "0x" hexadecimal), `def` when the key is missing or empty, 0
// when the value does not start with a number. A negative value comes back
// as its two's complement, as callers cast it to int.
UINT GetPrivateProfileIntA(const char* section, const char* key, int def, const char* file);
// Every "key=value" line of the section, each zero-terminated, the list
// ending in a second zero; cut to the buffer like the name lists.
DWORD GetPrivateProfileSectionA(const char* section, char* out, DWORD size, const char* file);
// Sets a value, creating the file and the section when needed. A null key
// deletes the whole section, a null value deletes the key. Every other byte
// of the file stays as it was. A value is written up to its first line
// break (a break would add lines to the file); names holding one are
// refused. The file is replaced atomically.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);
// Replaces the section's lines with `data` ("key=value" strings, each
// zero-terminated, ending in a second zero).
BOOL WritePrivateProfileSectionA(const char* section, const char* data, const char* file);

// A binary block stored as one value: two upper-case hexadecimal digits per
// byte in memory order, then two for the low byte of the sum of the bytes.
// The read fails (FALSE, `out` unchanged) when the key is missing, the
// value's length is not that of `size` bytes, a digit is not hexadecimal or
// the sum does not match.
BOOL GetPrivateProfileStructA(const char* section, const char* key, void* out, UINT size, const char* file);
BOOL WritePrivateProfileStructA(const char* section, const char* key, const void* data, UINT size, const char* file);

namespace profiledetail {
struct Parsed;
}

// One settings file read once for a run of look-ups: GetString and GetInt
// answer as GetPrivateProfileStringA and GetPrivateProfileIntA would for the
// file as it was when the snapshot was taken, without finding and checking
// the file again for every key (a loader reading thousands of keys of one
// file). A file that is missing reads as empty.
class ProfileSnapshot {
public:
    explicit ProfileSnapshot(const char* file);
    explicit ProfileSnapshot(const std::string& file);
    ~ProfileSnapshot();
    DWORD GetString(const char* section, const char* key, const char* def, char* out, DWORD size) const;
    UINT GetInt(const char* section, const char* key, int def) const;

private:
    std::shared_ptr<const profiledetail::Parsed> m_parsed;
};

inline DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* out, DWORD size,
                                     const char* file)
{
    return GetPrivateProfileStringA(section, key, def, out, size, file);
}
inline UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file)
{
    return GetPrivateProfileIntA(section, key, def, file);
}
inline DWORD GetPrivateProfileSection(const char* section, char* out, DWORD size, const char* file)
{
    return GetPrivateProfileSectionA(section, out, size, file);
}
inline BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file)
{
    return WritePrivateProfileStringA(section, key, value, file);
}
inline BOOL WritePrivateProfileSection(const char* section, const char* data, const char* file)
{
    return WritePrivateProfileSectionA(section, data, file);
}
