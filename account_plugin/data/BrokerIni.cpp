/*
 * Reads values from one INI file through the Windows profile functions. SetFile must succeed
 * first: it proves that the file opens, then stores its path and default section for later reads.
 * Until then strings come back empty and numbers as 0.
 */
#include "account_plugin/data/BrokerIni.h"

#include "account_plugin/data/TextFields.h"

#include "platform/fs/File.h"
#include "platform/ini/Profile.h"

#include <cstring>

CBrokerIni::CBrokerIni()
{
    std::memset(m_path, 0, sizeof m_path);
    std::memset(m_value, 0, sizeof m_value);
    std::memset(m_section, 0, sizeof m_section);
}

int CBrokerIni::SetFile(const char* path, const char* section)
{
    if (!path || !*path)
        return 0;
    plat::File f;
    // An existing file is never emptied: a file only readable is still read.
    if (!f.Open(path, plat::File::modeReadWrite | plat::File::shareDenyNone)
        && !f.Open(path, plat::File::modeRead | plat::File::shareDenyNone)
        && !f.Open(path, plat::File::modeCreate | plat::File::modeNoTruncate | plat::File::modeReadWrite
                             | plat::File::shareDenyNone))
        return 0;
    // The handle was just a probe; the profile functions open the file by its path themselves.
    f.Close();
    CopyTextField(m_path, path);
    CopyTextField(m_section, section ? section : "");
    return 1;
}

const char* CBrokerIni::GetString(const char* key)
{
    return GetString(key, nullptr);
}

const char* CBrokerIni::GetString(const char* key, const char* section)
{
    // Clearing first makes a read without a file or key return an empty string, not the previous
    // value.
    std::memset(m_value, 0, sizeof m_value);
    if (m_path[0] && key)
        GetPrivateProfileStringA(section ? section : m_section, key, "", m_value, sizeof m_value, m_path);
    return m_value;
}

int CBrokerIni::GetInt(const char* key, const char* section)
{
    if (!m_path[0] || !key)
        return 0;
    return int(GetPrivateProfileIntA(section ? section : m_section, key, 0, m_path));
}
