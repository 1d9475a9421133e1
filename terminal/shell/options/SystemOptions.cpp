/*
 * Runs the options sheet modally and, after OK, carries the page values into the shared settings
 * record and on to the open windows. RunSystemOptions owns the pages during the call and hands
 * four of them to ApplySystemOptions. That function compares new values with the record before
 * overwriting it, because the differences decide which timers restart, which bars move and which
 * views close.
 */
#include "terminal/shell/options/SystemOptions.h"

#include "terminal/shell/options/ColorPage.h"
#include "terminal/shell/options/ExternPage.h"
#include "terminal/shell/options/TabSetPage.h"

#include "terminal/charts/rank/ZhSortDlg.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/shell/app/SchemeHandOver.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/dispatch/KeyboardGenie.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include "platform/text/CodePage.h"
#include "platform/wnd/Wnd.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A page whose own settings are edited elsewhere: it holds its place in the
// sheet so the start pages stay where they are.
class COptionsPlaceholderPage : public CPropertyPage {
public:
    explicit COptionsPlaceholderPage(const char* captionGbk) : CPropertyPage(ConvertText(captionGbk))
    {
        auto* box = new QVBoxLayout(this);
        box->addStretch();
    }
};

// Timer ids count per window, so the value 1 can serve the grid, the His view and the frame at
// once.
constexpr UINT kOptTimerGridRefresh = 1, kOptTimerGridPage = 2, kOptTimerHisPage = 1, kOptTimerComPage = 0x2222,
               kOptTimerComList = 0x3333, kOptTimerFrameStatus = 1;

// Sets the timers of the registered views again with the current periods. AutoPageTime is read
// from the settings record here, so the caller has to store the new value first.
void OptionsRestartViewTimers()
{
    const UserSettingsRecord& us = UserSettings();
    // Seconds to milliseconds, with one second as the floor: 5 gives 5000, while 0 or a negative
    // value gives 1000.
    const UINT page = static_cast<UINT>(std::max(us.AutoPageTime, 1) * 1000);
    const UINT list = static_cast<UINT>(std::max(GetListRefreshMs(), 1));
    CViewRegistry& views = ViewRegistry();
    for (int i = 0; i < views.GetCount(); ++i) {
        CTerminalView* v = views.GetView(i);
        plat::Wnd* w = v ? plat::FromHandle(v->GetViewWindow()) : nullptr;
        if (!w)
            continue;
        switch (views.GetViewClassAt(i)) {
        case ViewClass::Grid:
            w->SetTimer(kOptTimerGridRefresh, static_cast<UINT>(std::max(GetQuoteRefreshMs(0), 1)));
            w->SetTimer(kOptTimerGridPage, page);
            break;
        case ViewClass::His: w->SetTimer(kOptTimerHisPage, page); break;
        case ViewClass::Com:
            w->SetTimer(kOptTimerComPage, page);
            w->SetTimer(kOptTimerComList, list);
            break;
        case ViewClass::Com2: w->SetTimer(kOptTimerComList, list); break;
        default: break;
        }
    }
}

} // namespace

// The result is an index into the order in which RunSystemOptions adds the pages; a command not
// listed here opens page 0.
int OptionsStartPage(UINT command)
{
    switch (command) {
    case 9102: return kOptionsPageBlocks;
    case 751: return kOptionsPageTabs;
    default: return 0;
    }
}

// With a null frame the settings are still stored and only the steps on the frame drop out. A null
// page other than the colour page is replaced by a freshly made one, so its default values
// overwrite the record.
void ApplySystemOptions(CMainFrame* frame, const SystemOptionsPages& pages)
{
    const COtherPage fallbackGeneral;
    const COther2Page fallbackGeneral2;
    const COther4Page fallbackGeneral4;
    const COtherPage& general = pages.general ? *pages.general : fallbackGeneral;
    const COther2Page& general2 = pages.general2 ? *pages.general2 : fallbackGeneral2;
    const COther4Page& p4 = pages.general4 ? *pages.general4 : fallbackGeneral4;
    UserSettingsRecord& us = UserSettings();
    const OtherPageValues& v = general.values;
    // Both comparisons need the old record, so they come before the copies below: leftWas helps
    // decide at the end whether views are closed, boldChanged goes to the colour page.
    const int leftWas = us.LeftHQInfo;
    const bool boldChanged = us.BoldZSTLine != p4.BoldZSTLine;

    us.BoldZSTLine = p4.BoldZSTLine;
    us.LeftHQInfo = p4.LeftHQInfo;
    us.AddBlockPrompt = p4.AddBlockPrompt;
    us.LockHQSort = p4.LockHQSort;
    us.ShowBS = p4.ShowBS;
    us.PinAssistPad = p4.PinAssistPad;
    us.ShowTPPriceInZST = p4.ShowTPPriceInZST;

    // The often-used indicators reach the keyboard genie.
    FillOftenUsedIndicatorCommands(KeyboardGenieTable, kGenieTableSize);
    if (pages.colours)
        pages.colours->Apply(frame, boldChanged);
    // The information library gets the scheme and fonts in any case.
    SendSchemeToInfoModule();

    // The record is updated before the timers restart, since OptionsRestartViewTimers reads it.
    // With both values unchanged the running timers are left alone.
    if (v.AutoPageTime != us.AutoPageTime || v.HQRefreshTime != us.HQRefreshTime) {
        us.AutoPageTime = v.AutoPageTime;
        us.HQRefreshTime = v.HQRefreshTime;
        if (frame)
            if (auto* ranking = dynamic_cast<CZhSortDlg*>(frame->ModelessSlot(kSlotRanking)))
                ranking->RestartRefreshTimer();
        OptionsRestartViewTimers();
    }
    if (v.StatusRefreshTime != us.StatusRefreshTime) {
        us.StatusRefreshTime = v.StatusRefreshTime;
        if (frame)
            frame->SetTimer(kOptTimerFrameStatus, static_cast<UINT>(us.StatusRefreshTime * 1000));
    }

    us.YHidden = v.YHidden;
    us.XHidden = v.XHidden;
    us.HasPopTip = v.HasPopTip;
    us.LongHighLine = v.LongHighLine;
    us.MulNum = v.MulNum;
    us.HLIGHTAMOUT = v.HLIGHTAMOUT;
    us.HasZBFlag = v.HasZBFlag;
    us.ZFPeriod = v.ZFPeriod;
    us.HLIGHTNOWVOL = v.HLIGHTNOWVOL;
    us.DayNNum = v.DayNNum;
    us.VOLTQ = v.VOLTQ;
    us.MinNNum = v.MinNNum;
    us.NotifyDownLoad = v.NotifyDownLoad;
    us.ShowHqMine = v.ShowHqMine;
    us.HisViewTQ = v.HisViewTQ;
    us.DrawBlue = v.DrawBlue;
    us.NoXHCol = v.NoXHCol;
    us.NoVScroll = v.NoVScroll;
    us.BeFixedXAxis = v.BeFixedXAxis;
    us.NoHScroll = v.NoHScroll;
    us.FixedXAxisNum = v.FixedXAxisNum;
    us.InitKNum = p4.InitKNum;
    us.LocalData = p4.LocalData;
    us.ShowMmpChg = p4.ShowMmpChg;
    us.ShowKGap = p4.ShowKGap;
    us.PillarBSChart = p4.PillarBSChart;
    us.CodeCanSort = p4.CodeCanSort;
    us.ShowJUNJ = p4.ShowJUNJ;
    us.BigHQ = p4.BigHQ;
    for (size_t i = 0; i < p4.statusSlots.size(); ++i) {
        us.StatusGP_Script[i] = p4.statusSlots[i].script;
        us.StatusGP_SetCode[i] = p4.statusSlots[i].market;
        us.StatusGP_Code[i] = p4.statusSlots[i].code;
    }

    if (v.ToolBarPos != us.ToolBarPos || v.AutoHideBar != us.AutoHideBar) {
        // Tested before the record is overwritten, otherwise the change could not be seen; moving
        // the toolbar alone shows no message.
        if (v.AutoHideBar != us.AutoHideBar)
            AppMessageBox(frame ? frame->GetSafeHwnd() : nullptr, "工具栏自动隐藏需要重新进入系统才能生效!",
                          MB_OK | MB_ICONINFORMATION);
        us.ToolBarPos = v.ToolBarPos;
        us.AutoHideBar = v.AutoHideBar;
        if (frame)
            frame->ApplyToolBarPlacement();
    }
    if (v.nTreePosition != us.nTreePosition) {
        us.nTreePosition = v.nTreePosition;
        if (frame)
            frame->ApplyTreeBarPlacement();
    }
    // The hot key's page is not among the pages passed in, so no change can be detected here and
    // the key is applied whether or not it changed.
    if (frame)
        frame->ApplyBossHotKey();

    // Views laid out with the often-used indicators are made anew.
    if (us.LeftHQInfo != leftWas || (general2.IsModified() && us.FxtShowTab)) {
        CloseViewByKind("Com");
        if (Shell().firstScreenIsLayout)
            CloseViewByKind("Com2");
    }
    if (frame)
        frame->RebuildGnTrees();
}

int RunSystemOptions(CMainFrame* frame, int startPage)
{
    CMyPropertySheet sheet("", nullptr, static_cast<UINT>(std::max(startPage, 0)));
    sheet.SetTitle(ConvertText("系统设置"));
    CColorPage colours;
    OptionsBlockPage* blockPage = OptionsBlockPage::Get();
    // Make may return null as well; the placeholder then takes index 1, which keeps the tab page
    // at 6.
    std::unique_ptr<CPropertyPage> blocks = blockPage ? blockPage->Make() : nullptr;
    if (!blocks)
        blocks = std::make_unique<COptionsPlaceholderPage>("板塊");
    COtherPage general;
    COther2Page general2;
    COther3Page general3;
    COther4Page general4;
    CTabSetPage tabs;
    CExternPage extern_;
    // The order must match the kOptionsPage constants: colours 0, blocks 1, general 2, then three
    // more option pages, tabs 6 and last extern_ at 7.
    for (CPropertyPage* p : std::initializer_list<CPropertyPage*>{&colours, blocks.get(), &general, &general2, &general3,
                                                                  &general4, &tabs, &extern_})
        sheet.AddPage(p);
    const int result = sheet.DoModal();
    if (result == IDOK)
        ApplySystemOptions(frame, {&colours, &general, &general2, &general4});
    // Runs after OK and Cancel alike, while the page still exists, since blocks frees it on
    // return. If Make gave null, the page passed is the placeholder.
    if (blockPage)
        blockPage->Closed(blocks.get(), result);
    return result;
}
