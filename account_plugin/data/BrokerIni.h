#pragma once
// The small reader of INI-style files (connect.cfg) each user of it owns:
// the value buffer holds the last value read, so a thread reads with its
// own reader.

class CBrokerIni {
public:
    CBrokerIni();
    // 1 when the file could be opened or created (an absent file is created
    // empty), else 0 and the previous file and section stay.
    int SetFile(const char* path, const char* section);
    // The value in the current section, or in the given one; empty when
    // missing. Valid until the next read.
    const char* GetString(const char* key);
    const char* GetString(const char* key, const char* section);
    // 0 when missing.
    int GetInt(const char* key, const char* section = nullptr);

private:
    char m_path[255];
    char m_value[255];
    char m_section[255];
};
