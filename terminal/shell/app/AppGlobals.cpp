/*
 * Builds the process-wide state on first use and hands its address to UseCoreGlobals. The
 * constructor registers the message numbers and sets the starting texts and securities; later
 * calls return the same object.
 */
#include "terminal/shell/app/AppGlobals.h"

#include "platform/ipc/RegisteredMessage.h"

namespace {
SecurityRef Shanghai600839() { return SecurityRef{"600839", 1}; }
} // namespace

CAppGlobals::CAppGlobals()
    : msgSendMine(RegisterWindowMessageA("SendMineMessage")),
      msgReReadGgbw(RegisterWindowMessageA("ReReadGGBWMessage")),
      msgReqFlzl(RegisterWindowMessageA("ReqFLZLMessage")),
      msgHqMineInfo(RegisterWindowMessageA("HqMineInfoMesssage")),
      msgSendCjzx(RegisterWindowMessageA("SendCjzxMessage")),
      systemMark("Solvanta"),
      windowTitle("Qor证券分析交易系统"),
      webSecurity(Shanghai600839()),
      genieSecurityA(Shanghai600839()),
      genieSecurityB(Shanghai600839()),
      pluginSecurity(Shanghai600839()),
      navFileStem("solv"),
      navGroupFile("solv.cfg"),
      adFlagFile("needad.dat")
{
}

std::string CAppGlobals::PersonalFolderOrDefault() const
{
    if (!personalFolder.empty())
        return personalFolder;
    // Nothing is put between the two parts, so userFolder must already end in a backslash: "C:\T\"
    // gives "C:\T\export\".
    return userFolder + "export\\";
}

CAppGlobals& AppGlobals()
{
    static CAppGlobals globals;
    // The comma expression turns the call into an initialiser, so it runs once, after globals is
    // built.
    static const bool handedOver = (UseCoreGlobals(&globals), true);
    (void)handedOver;
    return globals;
}

namespace {
// Construct at static initialisation, so the message numbers exist before
// the application object starts.
[[maybe_unused]] CAppGlobals& g_constructEarly = AppGlobals();
} // namespace
