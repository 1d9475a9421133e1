/*
 * Passes each read and write straight to the profile functions, using the object's file and either
 * the given or the default section. No values are kept in the object, so SetFile must come before
 * the first access.
 */
#include "terminal/userfiles/IniFile.h"

#include "platform/ini/Profile.h"

#include <cstdio>

int CIniFile::GetInt(const char* key, int def, const char* section) const
{
    return static_cast<int>(GetPrivateProfileIntA(SectionOr(section), key, def, m_file.c_str()));
}

void CIniFile::WriteInt(int value, const char* key, const char* section) const
{
    // The longest int, "-2147483648", needs 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(SectionOr(section), key, text, m_file.c_str());
}

void CIniFile::GetString(std::string& result, const char* key, const char* def, const char* section) const
{
    char buffer[1000];
    buffer[0] = 0;
    const DWORD n = GetPrivateProfileStringA(SectionOr(section), key, def ? def : "", buffer, sizeof buffer,
                                             m_file.c_str());
    result.assign(buffer, n < sizeof buffer ? n : sizeof buffer - 1);
}
