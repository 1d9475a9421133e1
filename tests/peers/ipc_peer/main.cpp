// A second program for the IPC tests.
//   ipc_peer serve [NAME...]
//                         a top-level window of program "ipc_peer": answers
//                         "QorIpcPing" with a broadcast "QorIpcPong" (wParam + 1),
//                         takes WM_COPYDATA of kind 1 with exactly 4 bytes
//                         (answer 1000 + the byte sum), quits on "QorIpcQuit";
//                         stops by itself after 30 s; prints every
//                         registered message it receives (its own and the
//                         NAMEs, which it registers) as
//                         "message NAME wParam lParam".
//   ipc_peer mutex NAME   prints "taken" or "free" for the named mutex.
//   ipc_peer send PROGRAM NAME VALUE [wait]
//                         posts the registered message NAME (wParam VALUE) to
//                         the window of PROGRAM; with "wait" lParam is this
//                         program's window and every WM_COPYDATA it gets in
//                         the next 5 s (half a second after the first) is
//                         printed as "packet SIZE HEX", then "done". Prints
//                         "sent" or "no window".
//   ipc_peer broadcast NAME VALUE
//                         broadcasts NAME with wParam VALUE ("Stock",
//                         "_CLOSECLIENT"); prints "sent".
//   ipc_peer copydata PROGRAM SIZE TEXT
//                         sends a WM_COPYDATA block of SIZE bytes (TEXT, then
//                         blanks) to PROGRAM's window; prints "result R".

#include "platform/ipc/NamedMutex.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct PeerWindow : plat::Wnd {
    UINT ping = RegisterWindowMessageA("QorIpcPing");
    UINT pong = RegisterWindowMessageA("QorIpcPong");
    UINT quit = RegisterWindowMessageA("QorIpcQuit");

    LRESULT OnMessage(UINT m, WPARAM w, LPARAM l) override
    {
        if (m >= 0xC000) {
            std::printf("message %s %llu %lld\n", plat::RegisteredMessageName(m).c_str(),
                        static_cast<unsigned long long>(w), static_cast<long long>(l));
            std::fflush(stdout);
        }
        if (m == ping) {
            PostMessage(HWND_BROADCAST, pong, w + 1, 0);
        } else if (m == quit) {
            QCoreApplication::quit();
        } else if (m == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
            if (!cds || cds->dwData != 1 || cds->cbData != 4 || !cds->lpData)
                return 0;
            const auto* b = static_cast<const unsigned char*>(cds->lpData);
            return 1000 + b[0] + b[1] + b[2] + b[3];
        }
        return 0;
    }
};

// Prints every WM_COPYDATA block it gets (the terminal's quote packets).
struct Receiver : plat::Wnd {
    LRESULT OnMessage(UINT m, WPARAM, LPARAM l) override
    {
        if (m != WM_COPYDATA)
            return 0;
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        if (!cds || !cds->lpData)
            return 0;
        static const char* digits = "0123456789abcdef";
        std::string hex;
        const auto* b = static_cast<const unsigned char*>(cds->lpData);
        for (DWORD i = 0; i < cds->cbData; ++i) {
            hex += digits[b[i] >> 4];
            hex += digits[b[i] & 15];
        }
        std::printf("packet %u %s\n", static_cast<unsigned>(cds->cbData), hex.c_str());
        std::fflush(stdout);
        // A second packet close behind would still be seen.
        QTimer::singleShot(500, QCoreApplication::instance(), &QCoreApplication::quit);
        return 1;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "mutex") == 0) {
        plat::NamedMutex m(argv[2]);
        std::printf("%s\n", m.AlreadyExists() ? "taken" : (m.Owned() ? "free" : "error"));
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "broadcast") == 0) {
        const UINT m = RegisterWindowMessageA(argv[2]);
        const bool ok = plat::BroadcastRegisteredMessage(m, static_cast<WPARAM>(std::strtoll(argv[3], nullptr, 10)), 0);
        std::printf("%s\n", ok ? "sent" : "refused");
        return ok ? 0 : 1;
    }
    if (argc >= 5 && std::strcmp(argv[1], "copydata") == 0) {
        const HWND target = plat::FindProgramWindow(argv[2]);
        if (!target) {
            std::printf("no window\n");
            return 1;
        }
        const long size = std::strtol(argv[3], nullptr, 10);
        if (size < 0 || size > 4096)
            return 2;
        std::string block(static_cast<size_t>(size), ' ');
        std::memcpy(block.data(), argv[4], std::min(block.size(), std::strlen(argv[4])));
        COPYDATASTRUCT cds{0, static_cast<DWORD>(block.size()), block.data()};
        const LRESULT r = SendMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        std::printf("result %lld\n", static_cast<long long>(r));
        return 0;
    }
    if (argc >= 5 && std::strcmp(argv[1], "send") == 0) {
        const HWND target = plat::FindProgramWindow(argv[2]);
        if (!target) {
            std::printf("no window\n");
            return 1;
        }
        const bool wait = argc >= 6 && std::strcmp(argv[5], "wait") == 0;
        Receiver receiver;
        if (wait && !plat::RegisterTopLevelWindow(&receiver, "ipc_peer", "receiver"))
            return 1;
        // This window as another process reaches it.
        const uintptr_t local = reinterpret_cast<uintptr_t>(receiver.GetSafeHwnd());
        const uintptr_t reachable =
            (uintptr_t(1) << 63) | (static_cast<uintptr_t>(QCoreApplication::applicationPid()) << 32) | (local & 0xFFFFFFFFu);
        const UINT m = RegisterWindowMessageA(argv[3]);
        const bool ok = PostMessage(target, m, static_cast<WPARAM>(std::strtoll(argv[4], nullptr, 10)),
                                    wait ? static_cast<LPARAM>(reachable) : 0);
        std::printf("%s\n", ok ? "sent" : "refused");
        std::fflush(stdout);
        if (!wait)
            return ok ? 0 : 1;
        QTimer::singleShot(5000, &app, &QCoreApplication::quit);
        app.exec();
        std::printf("done\n");
        return 0;
    }
    if (argc < 2 || std::strcmp(argv[1], "serve") != 0)
        return 2;
    // Broadcasts reach a program only under the names it registered.
    for (int i = 2; i < argc; ++i)
        RegisterWindowMessageA(argv[i]);
    PeerWindow window;
    if (!plat::RegisterTopLevelWindow(&window, "ipc_peer", "peer"))
        return 1;
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
