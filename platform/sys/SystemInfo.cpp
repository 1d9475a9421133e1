/*
 * Writes debug lines to stderr when an environment variable asks for them, and answers version
 * queries with fixed numbers, whatever the host system is.
 */
#include "platform/sys/SystemInfo.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/text/CodePage.h"

bool DebugOutputWanted()
{
    const char* v = std::getenv("QOR_DEBUG_OUTPUT");
    return v && *v && std::strcmp(v, "0") != 0;
}

void OutputDebugStringA(const char* text)
{
    // The debugger's channel: nobody reads it in an ordinary run.
    if (!text || !DebugOutputWanted())
        return;
    // The lines are GBK; the terminal reads UTF-8.
    const QByteArray line = plat::DecodeText(936, text).toUtf8();
    // Text and added newline are separate writes; the lock keeps lines from several threads from
    // mixing.
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    if (line.isEmpty() || !line.endsWith('\n'))
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    if (!info)
        return FALSE;
    info->dwMajorVersion = 10;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 19045;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    return TRUE;
}

// The result is 0x4A65000A: build 19045 is 0x4A65 and fills the high word.
DWORD GetVersion() { return 10u | (0u << 8) | (19045u << 16); }
