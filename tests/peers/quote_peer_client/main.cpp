// A program of another maker that takes the terminal's quote packets.
//   quote_peer_client PROGRAM WPARAM FILE [hang]
// finds the window of PROGRAM, sends it the registered message "Stock" with
// WPARAM (a decimal number, passed on as it is, negative ones too) and its
// own window in lParam, then appends every 120-byte WM_COPYDATA packet to
// FILE and prints "packet". With "hang" it stops answering (20 s) once the
// first packet came. Quits on "QorQuotePeerQuit" or after 30 s.

#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "terminal/view/PeerQuotePacket.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

struct PeerWindow : plat::Wnd {
    std::string file;
    bool hang = false;
    UINT quit = RegisterWindowMessageA("QorQuotePeerQuit");

    LRESULT OnMessage(UINT m, WPARAM, LPARAM l) override
    {
        if (m == quit) {
            QCoreApplication::quit();
            return 0;
        }
        if (m != WM_COPYDATA)
            return 0;
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        if (!cds || cds->dwData != 0 || cds->cbData != 120 || !cds->lpData)
            return 0;
        if (FILE* f = std::fopen(file.c_str(), "ab")) {
            std::fwrite(cds->lpData, 1, 120, f);
            std::fclose(f);
        }
        std::printf("packet\n");
        std::fflush(stdout);
        if (hang)
            ::sleep(20);
        return 1;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    PeerWindow window;
    window.file = argv[3];
    window.hang = argc > 4 && std::strcmp(argv[4], "hang") == 0;
    if (!plat::RegisterTopLevelWindow(&window, "quote_peer_client"))
        return 1;
    const HWND terminal = plat::FindProgramWindow(argv[1]);
    if (!terminal) {
        std::printf("nowindow\n");
        return 3;
    }
    const WPARAM stock = static_cast<WPARAM>(std::strtoll(argv[2], nullptr, 10));
    const LPARAM self = reinterpret_cast<LPARAM>(PeerReachableHandle(window.GetSafeHwnd()));
    if (!PostMessage(terminal, RegisterWindowMessageA("Stock"), stock, self))
        return 4;
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    std::printf("subscribed %llu\n", static_cast<unsigned long long>(self));
    std::fflush(stdout);
    return app.exec();
}
