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

#include "platform/ipc/Ipc.h"
#include "platform/ipc/RegisteredMessage.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "mutex") == 0) {
        plat::NamedMutex m(argv[2]);
        std::printf("%s\n", m.AlreadyExists() ? "taken" : (m.Owned() ? "free" : "error"));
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
