#pragma once
// The eight C exports of the portfolio plug-in (Moxavel) as the trading
// client calls them, shared by the plug-in that defines them and the host
// that resolves them by name. Windows cross as the platform's own window
// objects: the plug-in and the host share one copy of the platform library,
// so a window's handle and widget mean the same on both sides.
//
// Texts are GBK; folders are Windows-form paths ending with a backslash.

#include "outside/vistome/Vistome.h" // the scheme records, passed by value

#include "platform/base/WinTypes.h"

namespace plat {
class Wnd;
}

// The plug-in sends this to the window given to BROKER_ShowFunc when the
// logged-in user has no holdings, or on its own download command
// (wParam 0, lParam 0): the host opens its trading-data download form.
constexpr UINT kBrokerDownloadMessage = 81914;

// The plug-in's login-name buffer (BROKER_SetLoginName copies into it).
constexpr int kBrokerLoginNameSize = 112;

extern "C" {

// Keeps hostWindow's handle, creates the plug-in's long-lived objects once,
// keeps both folders, reads the plug-in's server and proxy settings from
// settingsPath and starts its data connection. The host passes
// (pageView, 0, programFolder, programFolder, connect.cfg, historyFolder, 0, 0);
// the arguments named notRead are not read. Returns 1.
int BROKER_Init(plat::Wnd* hostWindow, int notRead1, const char* programFolder, const char* dataFolder,
                const char* settingsPath, const char* historyFolder, int notRead2, int notRead3);

// Copies loginName (up to its terminator, at most kBrokerLoginNameSize - 1
// bytes) and keeps both integers; a non-zero startLoggedIn makes a later
// BROKER_Init start logged in. Returns the name's length plus one.
int BROKER_SetLoginName(const char* loginName, int flag, int startLoggedIn);

// Logs in the user "key1_key2_key3" (key1 is the account) and shows the
// panes again; sends kBrokerDownloadMessage when the user has no holdings.
int BROKER_SetZjzh(const char* key1, const char* key2, const char* key3, int notRead);

// BROKER_SetZjzh with the three keys, then takes over the host's holdings
// file (44-byte HoldingRecord rows) and journal file (200-byte
// JournalRecord rows, shared/InvestRecords.h), mapping business names
// through "<program folder><counterName>.dat".
int BROKER_SetInvestData(const char* key1, const char* key2, const char* key3, const char* counterName,
                         int notRead, const char* holdingsPath, const char* journalPath);

// The host's colours, fonts and menu style, by value (296 bytes).
int BROKER_Scheme(tag_OP_Scheme_Color colours, OP_Scheme_FontSlot fonts, tag_OP_Scheme_Menu menu);

// The view the plug-in paints into from now on (a plat::WndWidget);
// shows its panes there.
int BROKER_ShowFunc(plat::Wnd* hostView);

// A message of the host view; the host does not use the result. The host
// view is a plat::WndWidget: its WM_PAINT comes with wParam = the CDC* of
// the view's retained surface (valid during the call only), so the
// plug-in paints the whole client area there; WM_SIZE carries the client
// size in lParam (MAKELPARAM(cx, cy)), mouse messages the client point.
LRESULT BROKER_ProcessMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Deletes the plug-in's long-lived objects. The host passes its view,
// which is not read. Returns 1.
int BROKER_Exit(plat::Wnd* notRead);

using BROKER_InitFn = int (*)(plat::Wnd*, int, const char*, const char*, const char*, const char*, int, int);
using BROKER_SetLoginNameFn = int (*)(const char*, int, int);
using BROKER_SetZjzhFn = int (*)(const char*, const char*, const char*, int);
using BROKER_SetInvestDataFn = int (*)(const char*, const char*, const char*, const char*, int, const char*,
                                       const char*);
using BROKER_SchemeFn = int (*)(tag_OP_Scheme_Color, OP_Scheme_FontSlot, tag_OP_Scheme_Menu);
using BROKER_ShowFuncFn = int (*)(plat::Wnd*);
using BROKER_ProcessMsgFn = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using BROKER_ExitFn = int (*)(plat::Wnd*);

} // extern "C"

// The export names in the order the host resolves them.
constexpr const char* kBrokerExportNames[8] = {
    "BROKER_Init",   "BROKER_SetLoginName", "BROKER_SetZjzh",    "BROKER_SetInvestData",
    "BROKER_Scheme", "BROKER_ShowFunc",     "BROKER_ProcessMsg", "BROKER_Exit",
};
