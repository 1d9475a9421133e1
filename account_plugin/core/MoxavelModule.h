#pragma once
// The plug-in's module-wide state: what the exports set up and every other
// unit reads. One instance, zero when the library loads, defaults set by the
// application object (CMoxavelApp).

#include "platform/wnd/Wnd.h"

#include <cstdint>

class CLiCaiManager;
class CBrokerData;
class CBrokerIni;

#pragma pack(push, 1)
struct BrokerLoginRecord {
    char loginName[60]; // at most 59 bytes, cut at a whole character
    uint8_t startInBrokerMode;
};
#pragma pack(pop)
static_assert(sizeof(BrokerLoginRecord) == 61);

struct MoxavelModule {
    int32_t state = 0; // 0 no account selected, 1 logged in
    BrokerLoginRecord login{};
    char programFolder[256] = {};
    char dataRoot[256] = {};
    plat::Wnd* hostView = nullptr;
    HWND hostWindow = nullptr;
    CLiCaiManager* controller = nullptr;
    CBrokerData* data = nullptr;
    CBrokerIni* ini = nullptr;
    int32_t currency = 0; // 0 RMB, 1 HKD, 2 USD
    HMODULE user32 = nullptr;
    // "Advance Tools for LiCai", registered when the library loads.
    UINT advanceToolsMessage = 0;
};

MoxavelModule& Module();

// The application object of the library: its start-up (defaults of the
// look, the drawing set) and its exit (the controller if still there, the
// drawing set). The library runs them when it is loaded and unloaded; a
// program that links the plug-in's code runs them itself.
class CMoxavelApp {
public:
    static int InitInstance();
    static int ExitInstance();
};
