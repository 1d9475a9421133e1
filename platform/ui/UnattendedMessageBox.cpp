/*
 * Lets a program run with nobody at the screen: when the variable is exactly "1", a hook writes
 * each message box to stderr as "caption: text" and returns the default answer for its type.
 */
#include "platform/ui/MessageBox.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

bool IsUnattendedRun()
{
    const char* v = std::getenv("QOR_UNATTENDED");
    return v && std::strcmp(v, "1") == 0;
}

void InstallUnattendedMessageBoxes()
{
    if (!IsUnattendedRun())
        return;
    SetMessageBoxHook([](HWND, const QString& text, const QString& caption, UINT type) {
        const QByteArray line = (caption + QStringLiteral(": ") + text).toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
        return DefaultMessageBoxAnswer(type);
    });
}

} // namespace plat
