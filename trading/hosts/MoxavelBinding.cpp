/*
 * Keeps the one binding of the process and manages its life: load the library, start the plug-in
 * once, free it. LoadMoxavelLibrary has to succeed before InitMoxavelOnce has any effect, since an
 * incomplete binding is skipped without setting the mark. Freeing resets the binding except for
 * that mark. The scheme functions are independent of this state and return fixed looks by value.
 */
#include "trading/hosts/MoxavelBinding.h"

#include <QWidget>

#include <cstring>

#include "platform/sys/Library.h"
#include "platform/wnd/Wnd.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/WtSession.h"

namespace hosts {

namespace {

std::string g_moxavelFolder;
bool g_moxavelFolderSet = false;

// Read at each load, so the configured folder applies until one is set; the separate flag lets
// even an empty folder count as set. The file name is appended directly, so the folder must end
// with a separator.
std::string MoxavelFolder()
{
    return g_moxavelFolderSet ? g_moxavelFolder : g_clientConfig.programFolder;
}

// A missing export yields null, which shows up later in Complete().
template <class F> F Resolve(HMODULE h, const char* name)
{
    return reinterpret_cast<F>(GetProcAddress(h, name));
}

} // namespace

MoxavelBinding& Moxavel()
{
    static MoxavelBinding binding;
    return binding;
}

// Affects the next load only; a module already loaded stays in use until it is freed.
void SetMoxavelFolder(const std::string& programFolder)
{
    g_moxavelFolder = programFolder;
    g_moxavelFolderSet = true;
}

int LoadMoxavelLibrary()
{
    MoxavelBinding& b = Moxavel();
    // A module lacking some exports stays loaded and later calls return 0 without resolving again.
    // A failed load leaves the handle null, so the next call tries again.
    if (!b.module) {
        const std::string path = MoxavelFolder() + "moxavel.dll";
        b.module = LoadLibraryA(path.c_str());
        if (!b.module)
            return 0;
        // The casts are unchecked: each index must match the position of that function's name in
        // kBrokerExportNames.
        b.init = Resolve<BROKER_InitFn>(b.module, kBrokerExportNames[0]);
        b.setLoginName = Resolve<BROKER_SetLoginNameFn>(b.module, kBrokerExportNames[1]);
        b.setZjzh = Resolve<BROKER_SetZjzhFn>(b.module, kBrokerExportNames[2]);
        b.setInvestData = Resolve<BROKER_SetInvestDataFn>(b.module, kBrokerExportNames[3]);
        b.scheme = Resolve<BROKER_SchemeFn>(b.module, kBrokerExportNames[4]);
        b.showFunc = Resolve<BROKER_ShowFuncFn>(b.module, kBrokerExportNames[5]);
        b.processMsg = Resolve<BROKER_ProcessMsgFn>(b.module, kBrokerExportNames[6]);
        b.exit = Resolve<BROKER_ExitFn>(b.module, kBrokerExportNames[7]);
    }
    return b.Complete() ? 1 : 0;
}

void FreeMoxavelLibrary()
{
    MoxavelBinding& b = Moxavel();
    if (b.module)
        FreeLibrary(b.module);
    // Carried over the reset, so a library loaded again gets no second setLoginName and init. The
    // autoDownload mark does return to 0.
    const int initialised = b.initialised;
    b = MoxavelBinding {};
    b.initialised = initialised;
}

void InitMoxavelOnce(QWidget* pageView)
{
    MoxavelBinding& b = Moxavel();
    if (b.initialised || !b.Complete())
        return;
    // The name is a fixed array that may be full without a terminator, so strnlen bounds the copy.
    // An empty name falls back to the account.
    const std::string name = g_wtSession.customerName[0]
                                 ? std::string(g_wtSession.customerName,
                                               strnlen(g_wtSession.customerName, sizeof(g_wtSession.customerName)))
                                 : g_wtSession.customerAccount;
    b.setLoginName(name.c_str(), 1, 0);
    const std::string folder = g_clientConfig.programFolder;
    // The cast gives null when pageView is no plat::Wnd. The folder passed is the client's own,
    // even if SetMoxavelFolder redirected the load.
    b.init(dynamic_cast<plat::Wnd*>(pageView), 0, folder.c_str(), folder.c_str(), g_clientConfig.connectCfg.c_str(),
           g_clientConfig.docPath.c_str(), 0, 0);
    b.initialised = 1;
}

tag_OP_Scheme_Color MoxavelSchemeColours()
{
    // COLORREF holds blue, green, red from the high byte down, so 0x0000FF is red and 0xFF0000
    // blue. CInvest fills its background with entry 0.
    static constexpr COLORREF kColours[40] = {
        0x000000, 0x000000, 0xC0C0C0, 0x000080, 0x000080, 0x5454FF, 0xFFFF54, 0x00C000, 0xC0C0C0, 0x00C0C0,
        0x00C0C0, 0x800000, 0xC0C0C0, 0x000000, 0x00C0C0, 0xC0C0C0, 0x0000FF, 0xF4E202, 0x00C0C0, 0xC0C0C0,
        0x00C0C0, 0x800000, 0x5454FF, 0xC0C0C0, 0x5454FF, 0x00C0C0, 0x5454FF, 0x00C0C0, 0xF4E202, 0xFF00FF,
        0x00FFFF, 0xFAFAFA, 0x00FF00, 0xC0C0C0, 0xFF0000, 0x0000FF, 0x008000, 0x400040, 0xFFFF80, 0x000080,
    };
    tag_OP_Scheme_Color c {};
    std::memcpy(c.colour, kColours, sizeof(kColours));
    return c;
}

OP_Scheme_FontSlot MoxavelSchemeFonts()
{
    OP_Scheme_FontSlot f {};
    const struct {
        const char* face;
        int16_t size;
    } kFonts[3] = {{"System", 16}, {"Arial", 15}, {"宋体", 14}};
    for (int i = 0; i < 3; ++i) {
        // Copying at most size - 1 bytes into a zeroed slot keeps the face name terminated.
        std::strncpy(f.font.font[i].face, kFonts[i].face, sizeof(f.font.font[i].face) - 1);
        f.font.font[i].size = kFonts[i].size;
    }
    return f;
}

tag_OP_Scheme_Menu MoxavelSchemeMenu()
{
    tag_OP_Scheme_Menu m {};
    m.menuMode = 1;
    m.extendXpStyle = 1;
    m.reserved = 0;
    return m;
}

} // namespace hosts
