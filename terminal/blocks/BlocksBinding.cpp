/*
 * Plugs the block and mark dialogs into the hooks through which the shell and the block core ask
 * for them. BindBlockWindows installs the hooks for one frame at a time and UnbindBlockWindows
 * takes them out again; several of them keep the raw frame pointer, so unbinding has to come
 * before the frame is destroyed. The clipboard monitor shares the same binding state: switched on,
 * it passes copied text to RunClipboardPass, which looks for securities and opens the batch
 * dialog. The remaining functions open single tool windows and dialogs on request.
 */
#include "terminal/blocks/BlocksBinding.h"

#include "terminal/blocks/BlockPage.h"
#include "terminal/blocks/BlockSetDialogs.h"
#include "terminal/blocks/BlockSets.h"
#include "terminal/blocks/MarkDialogs.h"
#include "terminal/blocks/SelectBlockDlg.h"
#include "terminal/blocks/StockCodeExtractor.h"

#include "terminal/analysis/ToolDialogs.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/userfiles/InfoLists.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/blocks/NavigationHits.h"
#include "terminal/link/download/DataUpdate.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/dispatch/KeyboardGenie.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/options/SystemOptions.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include "platform/fs/Path.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

#include <cstring>

namespace {

// The block page of the settings sheet, and the editing it leaves when the
// sheet closes.
class SettingsBlockPage final : public OptionsBlockPage {
public:
    std::unique_ptr<CPropertyPage> Make() override { return std::unique_ptr<CPropertyPage>(new CBlockPage); }
    void Closed(CPropertyPage* page, int result) override
    {
        // The cast filters out a page of another type or a null one. The page must still exist
        // here, since its manager is handed on together with whether the sheet ended with OK.
        if (auto* blocks = dynamic_cast<CBlockPage*>(page))
            FinishBlockEditing(blocks->Manager(), result == IDOK);
    }
};

SettingsBlockPage g_blockPage;

// Regions, industries and combination blocks by the names the block lists
// show.
struct ListNames final : BlockListNames {
    std::string Name(int blockClass, int index) override
    {
        switch (blockClass) {
        case 1: return RegionName(index);
        case 2: return IndustryName(index);
        case 4: return ConceptBlockName(index);
        default: return {};
        }
    }
};
ListNames g_blockNames;

// The frame pointer doubles as the "is bound" mark. passRunning is separate from monitoring
// because a pass can also be started by a direct call to RunClipboardPass.
struct BindingState {
    CMainFrame* frame = nullptr;
    QMetaObject::Connection clipboard;
    bool monitoring = false;
    bool passRunning = false;
};

BindingState& Bound()
{
    static BindingState state;
    return state;
}

// Builds one Qt filter entry, such as 文本文件 (*.txt); callers join several with ";;".
QString DialogFilter(const char16_t* caption, const char16_t* pattern)
{
    return QString::fromUtf16(caption) + u" ("_qs + QString::fromUtf16(pattern) + u")"_qs;
}

// On cancel the path is left as it was. The proposed name matters only when saving; opening
// ignores it.
bool ChooseFile(QWidget* owner, bool save, const QString& proposed, const QString& filter, std::string& path)
{
    const QString chosen = save ? QFileDialog::getSaveFileName(owner, QString(), proposed, filter)
                                : QFileDialog::getOpenFileName(owner, QString(), QString(), filter);
    if (chosen.isEmpty())
        return false;
    path = plat::ToWinPath(chosen.toStdString());
    return true;
}

void InstallManagerHooks(CMainFrame* frame)
{
    BlockManagerUi& ui = BlockManagerHooks();
    // The caller's names go in as the starting values and are overwritten only after OK, so a
    // cancelled dialog leaves them unchanged.
    ui.askName = [](bool newMode, std::string& name, std::string& shortName) {
        CBlockNameDlg dlg(QApplication::activeModalWidget());
        dlg.newMode = newMode ? 1 : 0;
        dlg.name = name;
        dlg.shortName = shortName;
        if (dlg.DoModal() != IDOK)
            return false;
        name = dlg.name;
        shortName = dlg.shortName;
        return true;
    };
    ui.runGenie = [frame](char first, int& kind, std::string& text) {
        // The hook may be called from within a modal dialog, which then owns the genie; the frame
        // is the fallback.
        QWidget* owner = QApplication::activeModalWidget();
        CKeyboardGenieDlg dlg(owner ? owner : frame);
        // A nonzero character, the key already typed, becomes the start of the input; zero opens
        // the genie empty.
        if (first)
            dlg.inputText = std::string(1, first);
        // Anchors the genie at the owner's lower right corner in screen coordinates. Without a
        // modal owner the dialog keeps its default anchor.
        if (owner) {
            const QPoint corner = owner->mapToGlobal(QPoint(owner->width(), owner->height()));
            dlg.anchorX = corner.x();
            dlg.anchorY = corner.y();
        }
        dlg.searchExtras = 1;
        if (dlg.DoModal() != IDOK)
            return false;
        kind = dlg.chosenKind;
        text = dlg.chosenText;
        return true;
    };
    ui.chooseExportFile = [](const std::string& proposed, std::string& path) {
        return ChooseFile(QApplication::activeModalWidget(), true, BlockStored(proposed),
                          DialogFilter(u"導出板塊文件", u"*.EBK"), path);
    };
    ui.chooseImportFile = [](std::string& path) {
        return ChooseFile(QApplication::activeModalWidget(), false, QString(), DialogFilter(u"導出板塊文件", u"*.EBK"),
                          path);
    };
    ui.chooseTextFile = [](std::string& path) {
        return ChooseFile(QApplication::activeModalWidget(), false, QString(),
                          DialogFilter(u"文本文件", u"*.txt") + u";;"_qs + DialogFilter(u"所有文件", u"*"), path);
    };
    ui.askImportText = [](std::string& scanText) {
        CImportTextDlg dlg(QApplication::activeModalWidget());
        if (dlg.DoModal() != IDOK || dlg.text.isEmpty())
            return false;
        // The same conversion as in RunClipboardPass, so pasted and copied text reach the scanner
        // in one form.
        scanText = TextForScan(dlg.text);
        return true;
    };
}

// The block dialogs over the frame.
class FrameBlockDialogs final : public BlockDialogs {
public:
    int RunStockBlocksDialog(int16_t number) override
    {
        CStockDataStore* store = StockStore();
        const StockRecord* r = store ? store->GetStock(number) : nullptr;
        // An unknown number or an absent store looks like a cancel to the caller, and no dialog
        // appears.
        if (!r)
            return IDCANCEL;
        CStockBlocksDlg dlg(m_frame);
        dlg.code = MemberCode(number);
        dlg.market = r->market;
        return dlg.DoModal();
    }
    int RunSelectBlockDialog(int16_t number) override
    {
        CStockDataStore* store = StockStore();
        const StockRecord* r = store ? store->GetStock(number) : nullptr;
        if (!r)
            return IDCANCEL;
        CSelectBlockDlg dlg(m_frame);
        // With 0 nothing is read back from the dialog here; ChooseModuleBlock sets 1 for saving a
        // list and then uses the chosen result itself.
        dlg.chooseOnly = 0;
        dlg.code = MemberCode(number);
        dlg.market = r->market;
        return dlg.DoModal();
    }
    // Returns the dialog's removed value however it was closed, not the DoModal result. Among the
    // list kinds, 255 has to be tested before the limit of 18, which it also passes: 255 becomes
    // kBlockKindUser, 60 becomes 0 and 5 stays 5.
    int RunBatchDialog(const int16_t* numbers, int count, int listKind, int block, int noDelete) override
    {
        CBatchStockOpDlg dlg(m_frame);
        // A negative count is taken as zero, giving an empty list instead of a reversed range.
        dlg.numbers.assign(numbers, numbers + std::max(count, 0));
        // The grid's own kinds: 255 a category id, 50 and up an extended
        // market's list (no block of the user's).
        dlg.sourceKind = listKind == 255 ? kBlockKindUser : listKind >= 18 ? 0 : listKind;
        dlg.sourceNumber = block;
        dlg.noDelete = noDelete;
        dlg.DoModal();
        return dlg.removed;
    }

    CMainFrame* m_frame = nullptr;
};

// Provided while the frame's block windows are bound.
FrameBlockDialogs& DialogsOfFrame()
{
    // A single static object keeps one address, which UnbindBlockWindows compares with the current
    // provider before removing it.
    static FrameBlockDialogs dialogs;
    return dialogs;
}

void InstallCoreHooks(CMainFrame* frame)
{
    DialogsOfFrame().m_frame = frame;
    BlockDialogs::Provide(&DialogsOfFrame());
    BlockListNames::Provide(&g_blockNames);
    MarkTextDialogRunner() = [](QWidget* owner, int16_t number) {
        CStockDataStore* store = StockStore();
        CMarkTextDlg dlg(store ? store->GetStock(number) : nullptr, owner);
        return dlg.DoModal() == IDOK;
    };
}

// The membership window's navigation rows: the group tree of solv.cfg as
// the navigation list, on while the grid's navigation display is, loaded by
// the frame's data update (33501) until the groups' files are current.
void InstallNavigationSource(CMainFrame* frame)
{
    NavigationSource& nav = NavigationData();
    nav.items = [] {
        // Built anew on each call, so changes to the groups in the settings show up at the next
        // request.
        std::vector<NavItem> items;
        for (const GroupListNode& node : ProgramSettings().groups) {
            // Children 3 and 5 give the index list "3,5"; a node without children leaves it empty.
            NavItem item;
            item.name = node.name;
            // A parent lists its children instead of a table of its own.
            for (int child : node.children)
                item.indexList += (item.indexList.empty() ? "" : ",") + std::to_string(child);
            // A node whose file number is zero or negative is given type 1, whatever its own type
            // says.
            item.type = node.number > 0 ? node.type : 1;
            item.fileNumber = node.number;
            item.enciphered = node.encrypted != 0;
            item.sectionNames = node.itemNames;
            items.push_back(std::move(item));
        }
        return items;
    };
    nav.enabled = [] { return !ProgramSettings().groups.empty() && UserSettings().ShowFySwitch != 0; };
    nav.ensureLoaded = [frame] {
        // Asked for once: the update dialog runs modally, and the window's
        // follow timer must not ask again meanwhile or after a failed fetch.
        if (NavigationUpdatedFlag() != 0 || NavigationAskedFlag() != 0)
            return;
        NavigationAskedFlag() = 1;
        // SendMessage returns only after the command has been handled, so the update kind must be
        // in its slot before the call.
        DataUpdateKindSlot() = kUpdateNavigation;
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33501, 0);
    };
    nav.select = [](const NavHit& hit) {
        SelectNavInfoItem(hit.itemIndex);
        NavSelection() = NavInfoSelection{hit.itemIndex, hit.sectionIndex, hit.row};
    };
}

} // namespace

QWidget* MakeBlockToolWindow(int slot, QWidget* parent, HWND frameWindow)
{
    if (slot == kSlotPortfolio) {
        auto* w = new CBlockSetOpDlg(frameWindow, parent);
        // These windows are modeless and do not go through DoModal here, so their setup is called
        // by hand before the window is handed out.
        w->OnInitDialog();
        return w;
    }
    if (slot == kSlotBlocksOf) {
        auto* w = new CStockOwnerBlocksDlg(frameWindow, parent);
        w->OnInitDialog();
        return w;
    }
    return nullptr;
}

// True means the command was recognised, not that the user confirmed anything.
bool RunBlockToolDialog(CMainFrame* frame, UINT command)
{
    if (command == 34039) {
        CMarkManagerDlg dlg(frame);
        dlg.DoModal();
        return true;
    }
    if (command == 33562) {
        ToggleClipboardMonitor(frame);
        return true;
    }
    return false;
}

void BindBlockWindows(CMainFrame* frame)
{
    // Binding the same frame twice changes nothing. A different frame first releases the old one,
    // which also switches the clipboard monitor off.
    if (Bound().frame == frame)
        return;
    if (Bound().frame)
        UnbindBlockWindows();
    Bound().frame = frame;
    InstallManagerHooks(frame);
    InstallCoreHooks(frame);
    OptionsBlockPage::Provide(&g_blockPage);
    InstallNavigationSource(frame);
}

void UnbindBlockWindows()
{
    BindingState& state = Bound();
    // Disconnecting comes before the state is reset below, because the connection handle is kept
    // in that state.
    if (state.clipboard)
        QObject::disconnect(state.clipboard);
    DispatchShared().clipboardMonitor = 0;
    OptionsBlockPage::Provide(nullptr);
    BlockManagerHooks() = BlockManagerUi{};
    // Another provider may have been set since binding; only our own is withdrawn. The name
    // provider below is treated alike.
    if (BlockDialogs::Get() == &DialogsOfFrame())
        BlockDialogs::Provide(nullptr);
    DialogsOfFrame().m_frame = nullptr;
    if (BlockListNames::Get() == &g_blockNames)
        BlockListNames::Provide(nullptr);
    MarkTextDialogRunner() = nullptr;
    NavigationData() = NavigationSource{};
    // Without a scanner RunClipboardPass returns false until CodeScanner has made a new one.
    ResetCodeScanner();
    state = BindingState{};
}

bool ClipboardMonitorOn() { return Bound().monitoring; }

// The monitoring flag and its copy in DispatchShared have to change together, here and in
// UnbindBlockWindows.
void ToggleClipboardMonitor(CMainFrame* frame)
{
    BindingState& state = Bound();
    if (state.monitoring) {
        QObject::disconnect(state.clipboard);
        state.clipboard = {};
        state.monitoring = false;
        DispatchShared().clipboardMonitor = 0;
        return;
    }
    CodeScanner(); // made and filled now, not on the first copy
    state.monitoring = true;
    DispatchShared().clipboardMonitor = 1;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard is also the context object, so Qt drops the connection when the clipboard
    // goes. The frame is captured as a plain pointer and depends on the disconnect in
    // UnbindBlockWindows.
    state.clipboard = QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [frame] {
        if (!Bound().monitoring)
            return;
        const QString text = QGuiApplication::clipboard()->text();
        // A copy that carries no text, such as a picture, yields an empty string and starts no
        // pass.
        if (!text.isEmpty())
            RunClipboardPass(frame, text);
    });
}

bool RunClipboardPass(CMainFrame* frame, const QString& text)
{
    BindingState& state = Bound();
    // A copy made while the dialog of the last one is open waits for no one.
    if (state.passRunning || !CodeScannerExists())
        return false;
    // Stays set while DoModal runs, as its event loop can deliver the next clipboard change and
    // lead back into this function. A return added between here and the reset would block later
    // passes.
    state.passRunning = true;
    const std::vector<int16_t> found = FindStocksInText(TextForScan(text), kMaxBlockMembers);
    if (!found.empty()) {
        CBatchStockOpDlg dlg(frame);
        dlg.clipboardMode = 1;
        dlg.topmost = 1;
        dlg.noDelete = 1;
        dlg.numbers = found;
        dlg.DoModal();
    }
    state.passRunning = false;
    // Tells whether securities were found, regardless of how the dialog was closed.
    return !found.empty();
}

// Module actions: 13 adds the module's security to a block, 14 saves its
// list as a block.
void ChooseModuleBlock(CMainFrame* frame, int action, const std::vector<int16_t>& list)
{
    CStockDataStore* store = StockStore();
    if (list.empty() || !store)
        return;
    CSelectBlockDlg dlg(frame);
    // Only the first number of the list is used for this action. Any other action value takes the
    // saving path below.
    if (action == 13) {
        const StockRecord* r = store->GetStock(list.front());
        if (!r)
            return;
        dlg.chooseOnly = 0;
        dlg.code = MemberCode(list.front());
        dlg.market = r->market;
        dlg.DoModal();
        return;
    }
    dlg.chooseOnly = 1;
    // The order matters: the overwrite question appears only after OK and with a usable result. A
    // result of -2 still goes on to the question, while -3 ends here.
    if (dlg.DoModal() != IDOK || dlg.result < -2 || !ConfirmOverwriteBlock(dlg.result))
        return;
    SaveStockListAsBlock(list.data(), static_cast<int>(list.size()), dlg.result, 0);
}
