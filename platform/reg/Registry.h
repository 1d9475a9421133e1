#pragma once
// The registry keys the suite keeps, stored in files under the user's
// configuration folder (see ConfigFolder). Key and value names match in any
// letter case; values keep their type (REG_SZ, REG_DWORD, REG_BINARY).
// Every change rewrites the file atomically under a lock, and every read
// looks at the file, so two programs of the suite see each other's values.

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <string>

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;


LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM sam,
                        void* securityAttributes, HKEY* result, DWORD* disposition);
LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM sam, HKEY* result);
// With null data only the type and size are answered; a buffer too small
// gives ERROR_MORE_DATA and the needed size. REG_SZ sizes count the zero.
LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValueA(HKEY key, const char* name);
// Deletes the subkey and everything below it.
LSTATUS RegDeleteKeyA(HKEY key, const char* subKey);
LSTATUS RegCloseKey(HKEY key);
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
// The index-th immediate subkey's name (as first spelt); *nameSize is the
// buffer's size in, the name's length out. ERROR_NO_MORE_ITEMS past the last,
// ERROR_MORE_DATA when the buffer is too small.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, char* keyClass,
                      DWORD* classSize, void* lastWrite);
inline LSTATUS RegEnumKeyEx(HKEY k, DWORD i, char* n, DWORD* s, DWORD* r, char* c, DWORD* cs, void* t)
{
    return RegEnumKeyExA(k, i, n, s, r, c, cs, t);
}
// Deletes that key only: ERROR_ACCESS_DENIED while it has subkeys, as the
// system's own delete answers.
LSTATUS RegDeleteKeyOnlyA(HKEY key, const char* subKey);

inline LSTATUS RegCreateKeyEx(HKEY k, const char* s, DWORD r, char* c, DWORD o, REGSAM m, void* a, HKEY* out, DWORD* d)
{
    return RegCreateKeyExA(k, s, r, c, o, m, a, out, d);
}
inline LSTATUS RegOpenKeyEx(HKEY k, const char* s, DWORD o, REGSAM m, HKEY* out) { return RegOpenKeyExA(k, s, o, m, out); }
inline LSTATUS RegQueryValueEx(HKEY k, const char* n, DWORD* r, DWORD* t, BYTE* d, DWORD* s)
{
    return RegQueryValueExA(k, n, r, t, d, s);
}
inline LSTATUS RegSetValueEx(HKEY k, const char* n, DWORD r, DWORD t, const BYTE* d, DWORD s)
{
    return RegSetValueExA(k, n, r, t, d, s);
}
inline LSTATUS RegDeleteValue(HKEY k, const char* n) { return RegDeleteValueA(k, n); }
inline LSTATUS RegDeleteKey(HKEY k, const char* s) { return RegDeleteKeyA(k, s); }

namespace plat {

// The user's configuration folder of the suite (native path, no trailing
// '/'): $QOR_CONFIG_DIR when set, else $XDG_CONFIG_HOME/qor, else
// ~/.config/qor. Created with mode 0700 when missing; empty on failure.
std::string ConfigFolder();

// A simpler handle on one key; closes itself.
class RegKey {
public:
    RegKey() = default;
    ~RegKey() { Close(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    LSTATUS Create(HKEY root, const std::string& subKey);
    LSTATUS Open(HKEY root, const std::string& subKey);
    void Close();
    bool IsOpen() const { return m_key != nullptr; }
    HKEY Handle() const { return m_key; }

    LSTATUS SetString(const std::string& name, const std::string& value);
    LSTATUS SetDword(const std::string& name, DWORD value);
    LSTATUS SetBinary(const std::string& name, const std::string& bytes);
    LSTATUS GetString(const std::string& name, std::string& value) const;
    LSTATUS GetDword(const std::string& name, DWORD& value) const;
    LSTATUS GetBinary(const std::string& name, std::string& bytes) const;
    LSTATUS DeleteValue(const std::string& name);

private:
    HKEY m_key = nullptr;
};

} // namespace plat
