#pragma once
// The binding of the portfolio plug-in (moxavel.dll in the program
// folder): its eight entry points, resolved once, and the calls the
// trading client makes through them. Every call goes through here and does
// nothing when the entry point is missing, so a client without the plug-in
// never calls through a null pointer.

#include <string>

#include "shared/BrokerExports.h"

class QWidget;

namespace hosts {

struct MoxavelBinding {
    HMODULE module = nullptr;
    BROKER_InitFn init = nullptr;
    BROKER_SetLoginNameFn setLoginName = nullptr;
    BROKER_SetZjzhFn setZjzh = nullptr;
    BROKER_SetInvestDataFn setInvestData = nullptr;
    BROKER_SchemeFn scheme = nullptr;
    BROKER_ShowFuncFn showFunc = nullptr;
    BROKER_ProcessMsgFn processMsg = nullptr;
    BROKER_ExitFn exit = nullptr;
    // Set after the first SetLoginName/Init pair; never cleared.
    int initialised = 0;
    // Set when the plug-in asked for a download (no holdings), cleared at
    // the hand-over.
    int autoDownload = 0;

    bool Complete() const
    {
        return init && setLoginName && setZjzh && setInvestData && scheme && showFunc && processMsg && exit;
    }
};
MoxavelBinding& Moxavel();

// "<program folder>moxavel.dll": loads it when no module is loaded yet and
// resolves the eight exports; 1 only when all eight are there. A second
// call reuses the loaded module.
int LoadMoxavelLibrary();
// Frees the module and clears the handle and every entry point.
void FreeMoxavelLibrary();
// The program folder the binding loads from (the client's unless set).
void SetMoxavelFolder(const std::string& programFolder);

// The first opening of 3020 or 3021: the customer's name (or account) and
// the plug-in's start, once per process; pageView is the left-pane view
// that asked.
void InitMoxavelOnce(QWidget* pageView);

// The colours, fonts and menu style the client hands the plug-in.
tag_OP_Scheme_Color MoxavelSchemeColours();
OP_Scheme_FontSlot MoxavelSchemeFonts();
tag_OP_Scheme_Menu MoxavelSchemeMenu();

} // namespace hosts
