// A stand-in for the portfolio plug-in: the eight BROKER_* exports (one
// left out when STANDIN_NO_EXIT is defined) that log every call with its
// arguments, keep the scheme bytes and the bytes of the two files they
// were handed, paint a marker into the host view and send the download
// message when the tests ask.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fs/Path.h"
#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"
#include "shared/BrokerExports.h"

// Records what a host passes in and lets tests read it back. The BROKER_ calls append to one log
// and leave their data in the globals below, and the StandIn_ functions return or set those
// globals. BROKER_ShowFunc stores the view handle that painting and both download requests depend
// on, so it must run with a non-null view before either can happen. The state lasts as long as the
// library stays loaded, so StandIn_Reset is what separates one test from the next.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_log;
// Holds the three scheme structures back to back: 160 bytes of colours, 128 of fonts and 8 of menu
// make 296.
uint8_t g_scheme[296] = {};
std::string g_cur, g_his;
HWND g_view = nullptr;
// While nonzero, BROKER_SetZjzh asks the host for a download; BROKER_SetInvestData clears it.
int g_noHoldings = 0;
int g_paints = 0;

void Note(const std::string& line) { g_log += line + "\n"; }
// Building a std::string from a null pointer is undefined, so a null argument is logged as
// "(null)".
std::string S(const char* t) { return t ? t : "(null)"; }

// Binary mode keeps the bytes exactly as the host wrote them. A file that cannot be opened yields
// an empty string, the same as an empty file.
std::string ReadAll(const char* winPath)
{
    std::ifstream f(plat::ToNativePath(winPath ? winPath : ""), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace


STANDIN_EXPORT int BROKER_Init(plat::Wnd* hostWindow, int notRead1, const char* programFolder, const char* dataFolder,
                               const char* settingsPath, const char* historyFolder, int notRead2, int notRead3)
{
    Note("BROKER_Init(" + std::string(hostWindow ? "view" : "null") + "," + std::to_string(notRead1) + "," +
         S(programFolder) + "," + S(dataFolder) + "," + S(settingsPath) + "," + S(historyFolder) + "," +
         std::to_string(notRead2) + "," + std::to_string(notRead3) + ")");
    return 1;
}

STANDIN_EXPORT int BROKER_SetLoginName(const char* loginName, int flag, int startLoggedIn)
{
    Note("BROKER_SetLoginName(" + S(loginName) + "," + std::to_string(flag) + "," + std::to_string(startLoggedIn) +
         ")");
    // The result is the name's length plus one: "abc" returns 4, and a null name returns 1.
    return int(std::strlen(loginName ? loginName : "")) + 1;
}

STANDIN_EXPORT int BROKER_SetZjzh(const char* key1, const char* key2, const char* key3, int notRead)
{
    Note("BROKER_SetZjzh(" + S(key1) + "," + S(key2) + "," + S(key3) + "," + std::to_string(notRead) + ")");
    // The call is logged before the message goes out, so whatever the host calls while handling it
    // appears later in the log.
    if (g_noHoldings && g_view)
        SendMessage(g_view, kBrokerDownloadMessage, 0, 0);
    return 1;
}

STANDIN_EXPORT int BROKER_SetInvestData(const char* key1, const char* key2, const char* key3,
                                        const char* counterName, int notRead, const char* holdingsPath,
                                        const char* journalPath)
{
    Note("BROKER_SetInvestData(" + S(key1) + "," + S(key2) + "," + S(key3) + "," + S(counterName) + "," +
         std::to_string(notRead) + "," + S(holdingsPath) + "," + S(journalPath) + ")");
    // The contents are copied during the call, so tests still see them if the host later rewrites
    // or deletes the files.
    g_cur = ReadAll(holdingsPath);
    g_his = ReadAll(journalPath);
    // Data has now arrived, so the next BROKER_SetZjzh does not ask for a download again.
    g_noHoldings = 0;
    return 1;
}

STANDIN_EXPORT int BROKER_Scheme(tag_OP_Scheme_Color colours, OP_Scheme_FontSlot fonts, tag_OP_Scheme_Menu menu)
{
    Note("BROKER_Scheme");
    // The sizes and offsets 0, 160 and 288 are literals; a change to any of the structures must be
    // carried into them and into g_scheme.
    std::memcpy(g_scheme, &colours, 160);
    std::memcpy(g_scheme + 160, &fonts, 128);
    std::memcpy(g_scheme + 288, &menu, 8);
    return 1;
}

STANDIN_EXPORT int BROKER_ShowFunc(plat::Wnd* hostView)
{
    // A null view clears the handle, which also stops painting and download messages.
    g_view = hostView ? hostView->GetSafeHwnd() : nullptr;
    Note(std::string("BROKER_ShowFunc(") + (hostView ? "view" : "null") + ")");
    return 1;
}

STANDIN_EXPORT LRESULT BROKER_ProcessMsg(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    // For a paint, wParam carries a CDC pointer rather than a device handle. A zero wParam or
    // another window paints nothing and is not counted.
    if (message == WM_PAINT && window == g_view && wParam) {
        // The marker: a green band and a text across the host's view.
        CDC* dc = reinterpret_cast<CDC*>(wParam);
        dc->FillSolidRect(10, 10, 300, 40, RGB(0, 160, 0));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        dc->TextOut(20, 22, "MOXAVEL STAND-IN");
        ++g_paints;
    }
    return 0;
}

#ifndef STANDIN_NO_EXIT
STANDIN_EXPORT int BROKER_Exit(plat::Wnd*)
{
    Note("BROKER_Exit");
    // Dropping the handle makes a later StandIn_AskDownload do nothing. The log is kept, so the
    // exit can still be checked.
    g_view = nullptr;
    return 1;
}
#endif

// What the tests read and set.
STANDIN_EXPORT const char* StandIn_Log() { return g_log.c_str(); }
STANDIN_EXPORT const uint8_t* StandIn_Scheme() { return g_scheme; }
// The size is returned separately because the file bytes may contain zeros. The pointer holds only
// until the next BROKER_SetInvestData or StandIn_Reset.
STANDIN_EXPORT const char* StandIn_Cur(int* size)
{
    *size = int(g_cur.size());
    return g_cur.data();
}
STANDIN_EXPORT const char* StandIn_His(int* size)
{
    *size = int(g_his.size());
    return g_his.data();
}
STANDIN_EXPORT int StandIn_Paints() { return g_paints; }
STANDIN_EXPORT void StandIn_SetNoHoldings(int on) { g_noHoldings = on; }
// The plug-in's own download command.
STANDIN_EXPORT void StandIn_AskDownload()
{
    if (g_view)
        SendMessage(g_view, kBrokerDownloadMessage, 0, 0);
}
STANDIN_EXPORT void StandIn_Reset()
{
    g_log.clear();
    std::memset(g_scheme, 0, sizeof(g_scheme));
    g_cur.clear();
    g_his.clear();
    g_view = nullptr;
    g_noHoldings = 0;
    g_paints = 0;
}
