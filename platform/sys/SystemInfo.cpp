#include "platform/sys/SystemInfo.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <cstring>
#include <mutex>

void OutputDebugStringA(const char* text)
{
    if (!text)
        return;
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    size_t n = std::strlen(text);
    std::fwrite(text, 1, n, stderr);
    if (n == 0 || text[n - 1] != '\n')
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

DWORD GetVersion() { return 10u | (0u << 8) | (19045u << 16); }

namespace plat {

void GetScreenSize(int& width, int& height)
{
    width = 1024;
    height = 768;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QSize size = s->size();
        if (size.width() > 0 && size.height() > 0) {
            width = size.width();
            height = size.height();
        }
    }
}

} // namespace plat
