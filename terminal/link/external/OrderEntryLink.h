#pragma once
// The bridge to the outside order-entry library (Ordenta) and its
// communication libraries (Vocomm, netlo.dll): each is loaded once by name
// on the first order window, its entry points bound, messages and idle time
// forwarded, and all of them freed at exit. The libraries are not part of
// the suite; where they are absent the "not found" path runs. GUI thread
// only.

#include "platform/base/WinTypes.h"

// The message handed to the library's filter.
struct OrderEntryMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    LONG x;
    LONG y;
};

// The entry points, as the libraries export them (C linkage).
extern "C" {
using ClxEnumCommProtocolFn = int (*)(char* name, char* description, int first);
using ClxCommInitFn = int (*)(const char* iniName, void* reserved);
using CreateOrdentaWndFn = HWND (*)(HWND parent, const char* iniName);
using FilterOrdentaDllMsgFn = int (*)(OrderEntryMessage* message);
using ProcessOrdentaDllIdleFn = void (*)();
}

// The file names the libraries are loaded by.
extern const char kOrdentaLibrary[];
extern const char kVocommLibrary[];
extern const char kNetloLibrary[];
// Shown once when the order-entry library cannot be loaded.
extern const char kOrdentaNotFoundText[];

// Sizes of the scratch buffers of ClxEnumCommProtocol, and how many
// protocols are asked for at most (a library that never answers 0 must not
// hold the terminal in the loop).
constexpr int kCommProtocolText = 256;
constexpr int kMaxCommProtocols = 256;

struct OrderEntryLink {
    HMODULE ordenta = nullptr;
    HMODULE vocomm = nullptr;
    HMODULE netlo = nullptr;
    CreateOrdentaWndFn createWnd = nullptr;
    FilterOrdentaDllMsgFn filterMsg = nullptr;
    ProcessOrdentaDllIdleFn idle = nullptr;
};

// The record, null before the first OpenOrderEntryWindow and after
// FreeTradeLibraries.
const OrderEntryLink* GetOrderEntryLink();

// Loads the libraries on the first call and opens the order window with
// "@yyy.ini" (iniFlag set) or "yyy.ini". 1 when the window was asked for,
// and on every later call; 0 when the first call found a library or an
// entry point missing (only a missing Ordenta is reported to the user).
int OpenOrderEntryWindow(HWND parent, bool iniFlag);
// Non-zero: the library consumed the message.
int OrderEntryFilterMessage(OrderEntryMessage* message);
// The application's idle time; false: no more idle time is needed.
bool OrderEntryIdle();
// At exit: Ordenta, netlo.dll, Vocomm, then the record.
void FreeTradeLibraries();
