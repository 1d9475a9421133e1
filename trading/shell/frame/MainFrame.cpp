/*
 * Builds and runs the client's main window, with its toolbar, filters, panes, status bar and
 * timers, and governs how it is locked, hidden, restored and ended. Commands, timers and posted
 * messages arrive in OnMessage and the toolbar's signals, and are passed on to the current form,
 * the dialogs or the session. Locking minimises the frame and sets g_clientLocked; the way back
 * leads through ShowAgain to the unlock dialog. Ending runs EndSession and then CloseFrame, since
 * closeEvent accepts a close only when m_sessionEnded is set and otherwise asks first.
 */
#include "trading/shell/frame/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <cstring>

#include "platform/fs/Path.h"
#include "platform/gdi/Gdi.h"
#include "platform/hotkey/HotKey.h"
#include "platform/ini/Profile.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/sys/Process.h"
#include "platform/desktop/OpenUrl.h"
#include "platform/desktop/Screen.h"
#include "platform/ui/MessageBox.h"
#include "platform/wnd/Minimize.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/frame/FrameResources.h"
#include "trading/shell/frame/FrameSplitter.h"
#include "trading/shell/frame/MainFrameModel.h"
#include "trading/shell/frame/PaneViews.h"
#include "trading/shell/frame/StatusBarXP.h"
#include "trading/shell/frame/ToolBarXP.h"
#include "trading/shell/settings/PersonalSetDlg.h"
#include "trading/shell/settings/PersonalSettings.h"

namespace {

// Set at the start of Create and cleared by the destructor, so it also points to a frame whose
// Create failed.
CMainFrame* g_frame = nullptr;

QString DisplayOf(const char* gbk)
{
    return wtshell::DisplayText(gbk);
}
QString DisplayOf(const std::string& gbk)
{
    return wtshell::DisplayText(gbk);
}


void WriteNewmodem(const char* section, const char* key, const std::string& value)
{
    // Without a configured ini path nothing is written, so the callers need no check of their own.
    if (!g_clientConfig.newmodemIni.empty())
        WritePrivateProfileStringA(section, key, value.c_str(), g_clientConfig.newmodemIni.c_str());
}

// The frame's virtual key of a Qt key, as the left views expect it.
int VirtualKeyOf(const QKeyEvent* e)
{
    const int k = e->key();
    // Both numberings run F1 to F24 in a row, so the distance carries over: Key_F5 is Key_F1 + 4
    // and becomes VK_F1 + 4, which is 0x74.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return int(VK_F1) + (k - Qt::Key_F1);
    // For capitals and digits Qt's key codes and the Windows virtual keys are both the ASCII
    // values, so they pass unchanged.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        return k;
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return int(VK_RETURN);
    case Qt::Key_Escape: return int(VK_ESCAPE);
    case Qt::Key_Tab: return int(VK_TAB);
    case Qt::Key_Backspace: return int(VK_BACK);
    case Qt::Key_Space: return int(VK_SPACE);
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Insert: return 0x2D;
    // 0 stands for a key the left views do not hear of; the event filter then posts nothing.
    default: return 0;
    }
}

struct CommandInfo {
    int id;
    const char16_t* tip;
    bool checkable;
    bool separatorAfter;
};
// The order here is the order on the toolbar, and each id is what OnCommand receives when the
// button is used.
const CommandInfo kCommands[] = {
    {32791, u"重新登錄", false, false},   {32785, u"個性化設置", false, false},
    {32818, u"交易系統設置", false, true}, {32778, u"營業部通告", false, true},
    {32793, u"輸出", false, false},       {32786, u"刷新", false, false},
    {32821, u"條件匯總", false, false},   {32847, u"證券匯總", false, true},
    {32788, u"鎖定", false, false},       {32813, u"總在最前", true, false},
    {32815, u"全屏顯示", true, true},     {32811, u"個性網頁", false, false},
    {32832, u"幫助文檔", false, false},   {32831, u"關于", false, false},
    {32789, u"退出交易系統", false, true},
};

} // namespace


// Each global pointer is withdrawn before its object is deleted, so code that runs during the
// deletion does not find a dying object through it. The request gives back its buffers before it
// goes.
void FreeTradingLinkObjects()
{
    if (CWtConnection* c = g_linkState.connection) {
        SetCurrentWtConnection(nullptr);
        delete c;
    }
    if (CWtRequest* r = g_linkState.request) {
        g_linkState.request = nullptr;
        r->FreeBuffers();
        delete r;
    }
}

void CMainFrame::RestartIdleLock(int ms)
{
    // Setting a timer whose id is already running replaces its interval, so each call starts the
    // wait anew. The max turns 0 or a negative value into 1 ms.
    if (g_frame && !g_brokerSettings.MOCK)
        g_frame->SetTimer(kTimerIdleLock, UINT(std::max(ms, 1)));
}

CMainFrame* CMainFrame::Current()
{
    return g_frame;
}

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("MainFrame"));
    // Closing the window leaves the object alive, so its deletion stays with whoever made it.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CMainFrame::~CMainFrame()
{
    if (m_hotKeyRegistered)
        UnregisterHotKey(*this, kHotKeyId);
    qApp->removeEventFilter(this);
    plat::UnregisterTopLevelWindow(this);
    // The global pointers are withdrawn only where they still lead to this frame, so one that has
    // taken over since keeps them.
    if (g_frame == this) {
        g_frame = nullptr;
        wtshell::CurrentForm::Provide(nullptr);
    }
    if (formkit::StatusProgress::Get() == m_status)
        formkit::StatusProgress::Provide(nullptr);
    // The page views go with the splitter.
    for (PageTableEntry& e : g_pageTable.entries)
        e.view = nullptr;
    if (g_linkState.mainFrame == GetSafeHwnd()) {
        g_linkState.mainFrame = nullptr;
        g_linkState.mainFrameReady = 0;
    }
}

// Returns false at the first part that cannot be made. g_frame and the link state's window handle
// are then set already, and the destructor clears them.
bool CMainFrame::Create()
{
    g_frame = this;
    g_linkState.mainFrame = *this;
    int screenW = 1024, screenH = 768;
    plat::GetScreenSize(screenW, screenH);

    // Toolbar and its filter controls.
    m_toolBar = new CToolBarXP(this);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    for (const CommandInfo& c : kCommands) {
        QAction* a = m_toolBar->AddCommand(c.id, QString::fromUtf16(c.tip), c.checkable);
        const int id = c.id;
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        if (c.separatorAfter)
            m_toolBar->addSeparator();
    }
    CFont font;
    if (!font.CreateFont(15, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "宋体"))
        return false;
    m_market = new QComboBox;
    m_market->setToolTip(QString::fromUtf16(u"市場過濾"));
    m_market->setFont(font.qfont());
    m_market->setMaxVisibleItems(10);
    m_toolBar->AddControl(8030, m_market, 100);
    // activated fires on the user's choice and not on setCurrentIndex, so filling the list or
    // restoring a selection posts nothing to the form.
    connect(m_market, qOverload<int>(&QComboBox::activated), this, [this](int) { OnMarketFilterChange(); });
    m_codeLabel = new QLabel(DisplayOf("股票代码:"));
    m_codeLabel->setFont(font.qfont());
    m_codeLabel->setStyleSheet(QStringLiteral("color: #ff0000; background: transparent;"));
    m_toolBar->AddControl(32829, m_codeLabel, 75);
    m_codeEdit = new QLineEdit;
    m_codeEdit->setFont(font.qfont());
    m_codeEdit->setMaxLength(6);
    m_toolBar->AddControl(32828, m_codeEdit, 80);
    // textEdited is not emitted by setText, so the handler can write a corrected text back without
    // being called again.
    connect(m_codeEdit, &QLineEdit::textEdited, this, [this](const QString& t) { OnCodeFilterEdited(t); });
    QAction* filter = m_toolBar->AddCommand(32830, QString::fromUtf16(u"股票過濾"));
    connect(filter, &QAction::triggered, this, [this] { OnCommand(32830); });
    QAction* spare = m_toolBar->AddCommand(8020, QString());
    spare->setVisible(false);
    if (g_clientConfig.gpFilter == 1) {
        m_codeText = g_clientConfig.filterText;
        m_codeEdit->setText(QString::fromLatin1(m_codeText.c_str()));
        // Must match the text on show, because the next edit is compared with it.
        m_codeBefore = m_codeText;
    } else {
        m_toolBar->HidePlace(32829);
        m_toolBar->HidePlace(32828);
        m_toolBar->HidePlace(32830);
    }
    m_toolBar->HidePlace(8020);
    FillMarketFilter(0);
    m_market->setCurrentIndex(0);
    m_marketCode = -1;

    // Status bar: the gateway's state, the customer, the gateway and its version.
    m_status = new CStatusBarXP(this);
    static const UINT indicators[4] = {0, 1, 2, 3};
    if (!m_status->SetIndicatorsXP(indicators, 4))
        return false;
    m_status->SetPaneInfo(0, 126, false);
    m_status->SetPaneInfo(1, 400, true);
    m_status->SetPaneInfo(2, 50, false);
    m_status->SetPaneInfo(3, 190, false);
    m_status->SetPaneText(1, ConvertToBig5Text(g_relayConfig.statusText.c_str()));
    // At most 19 bytes of the name are read, even where no terminating zero comes earlier.
    m_status->SetPaneText(2, ConvertToBig5Text(std::string(g_wtSession.customerName,
                                                           strnlen(g_wtSession.customerName, 19)).c_str()));
    char version[300];
    // Two names of up to 100 bytes leave about 100 bytes of the buffer for the version and the
    // separators; snprintf cuts what goes beyond. Names GW and AB with version 6.5 give
    // GWV6.50;AB.
    std::snprintf(version, sizeof version, "%sV%.2f;%s", g_relayConfig.gatewayName.substr(0, 100).c_str(),
                  double(g_relayConfig.serverVersion), g_relayConfig.counterName.substr(0, 100).c_str());
    m_status->SetPaneText(3, ConvertToBig5Text(version));
    // The main window's own status bar place stays empty, as m_status goes into the central layout
    // below.
    setStatusBar(nullptr);
    formkit::StatusProgress::Provide(m_status);

    if (g_brokerSettings.QOR) {
        m_animation = new QLabel(this);
        m_animation->setObjectName(QStringLiteral("59394"));
        m_animation->setAttribute(Qt::WA_TranslucentBackground);
        auto* tick = new QTimer(m_animation);
        const std::vector<QImage> frames = frame::AnimationFrames();
        m_animation->setPixmap(QPixmap::fromImage(frames.front()));
        // The lambda keeps its own copy of the frames. The timer belongs to the label, so the
        // ticking ends with the label. At 150 ms per tick the 12 frames repeat every 1.8 seconds.
        connect(tick, &QTimer::timeout, m_animation, [this, frames] {
            m_animationFrame = (m_animationFrame + 1) % int(frames.size());
            m_animation->setPixmap(QPixmap::fromImage(frames[size_t(m_animationFrame)]));
        });
        tick->start(150);
    }

    const CRect r = frame::ReadFrameRect(g_clientConfig.newmodemIni, screenW, screenH);
    resize(r.Width(), r.Height());
    move(r.left, r.top);

    // Client: the splitter with the quick list on the left and the blank view on the right.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_splitter = new CFrameSplitter(central);
    int leftWidth = 130;
    // Estimates the width of the tab strip at 9 pixels per byte of a name plus 8 per tab. Three
    // names of 4 bytes give 3 * (36 + 8) = 132, just above the floor of 130.
    if (g_pageTable.count > 0) {
        int sum = 0;
        for (int i = 0; i < g_pageTable.count; ++i)
            sum += 9 * int(strnlen(g_pageTable.entries[i].name, 20)) + 8;
        leftWidth = std::max(sum, 130);
    }
    if (g_brokerSettings.QSUID == 14)
        leftWidth += 20;
    if (!m_splitter->CreatePages(std::max(leftWidth, g_leftPaneWidth)))
        return false;
    m_splitter->setActiveView = [this](plat::Wnd* v) { SetActiveView(v); };
    m_leftView = CreateStartLeftView(m_splitter);
    m_rightView = CreateStartRightView(m_splitter, screenW > 800);
    if (!m_leftView || !m_rightView)
        return false;
    // Without this entry a switch to the custom page would find no view and leave the previous
    // page's view in the left pane.
    if (PageTableEntry* e = g_pageTable.Find(kPageCustom))
        e->view = m_leftView;
    m_splitter->SetPaneView(0, m_leftView);
    m_splitter->SetPaneView(1, m_rightView);
    // The status bar sits under the splitter.
    layout->addWidget(m_splitter, 1);
    layout->addWidget(m_status);
    setCentralWidget(central);

    SetTimer(kTimerKeepAlive, 40000);
    // In mock mode the idle lock never starts; RestartIdleLock and the unlock timer make the same
    // exception.
    if (!g_brokerSettings.MOCK)
        SetTimer(kTimerIdleLock, UINT(std::max(g_idleLockInterval, 1)));
    SetTimer(kTimerSpare, 5000);
    g_linkState.mainFrameReady = 1;
    // The other programs reach the client by its name (the SSL helper's end,
    // the restore of the face).
    plat::RegisterTopLevelWindow(this, "Pelwo", g_clientConfig.instanceKey.c_str());
    // Programs that register the same string get the same number, which is how another process can
    // ask for the restore. The number is known only at run time, so OnMessage compares it outside
    // its cases.
    m_restoreMessage = RegisterWindowMessageA("_RESTOREWTFACE");
    // The filter sits on the application because a key press goes to the focused child widget, not
    // to the frame.
    qApp->installEventFilter(this);
    RegisterQuickHideKey();
    return true;
}

// Can be called again after the key has changed: the old grab is released first, since one id
// holds one key. The result tells whether the key is held now.
bool CMainFrame::RegisterQuickHideKey()
{
    if (m_hotKeyRegistered)
        UnregisterHotKey(*this, kHotKeyId);
    // A refused grab (offscreen, Wayland, a key taken) is ignored.
    m_hotKeyRegistered = RegisterHotKey(*this, kHotKeyId, frame::HotKeyModifiers(g_quickHideKey.comboKey),
                                        UINT(g_quickHideKey.virtualKey)) != FALSE;
    return m_hotKeyRegistered;
}

bool CMainFrame::Locked() const
{
    return g_clientLocked != 0;
}

void CMainFrame::SetActiveView(plat::Wnd* view)
{
    // A null view clears the active view and leaves the focus where it is.
    m_activeView = view;
    QWidget* w = view ? view->widget() : nullptr;
    if (!w)
        return;
    // A form view takes no focus itself: its first control does.
    QWidget* target = w;
    if (w->focusPolicy() == Qt::NoFocus) {
        int guard = 0;
        // The focus chain is a ring through the whole window, so isAncestorOf keeps the search
        // inside the view and the guard bounds it. isVisibleTo asks about visibility within the
        // view, so a control also counts while the frame itself is hidden. If none fits, the view
        // itself gets the focus.
        for (QWidget* c = w->nextInFocusChain(); c && c != w && guard < 10000; c = c->nextInFocusChain(), ++guard)
            if (w->isAncestorOf(c) && c->isVisibleTo(w) && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus)) {
                target = c;
                break;
            }
    }
    target->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::ActivateOtherPane()
{
    if (!m_splitter)
        return;
    plat::Wnd* left = m_splitter->PaneView(0);
    plat::Wnd* right = m_splitter->PaneView(1);
    auto holds = [](plat::Wnd* view, QWidget* w) {
        QWidget* v = view ? view->widget() : nullptr;
        return v && w && (v == w || v->isAncestorOf(w));
    };
    // The pane with the focus, else the active view's pane.
    QWidget* focus = QApplication::focusWidget();
    // Focus in the right pane leads left, focus in the left pane leads right. With the focus in
    // neither, say in the toolbar, the active view decides: if it is the right one the left pane
    // is next, otherwise the right.
    const bool inRight = holds(right, focus) || (!holds(left, focus) && m_activeView && m_activeView == right);
    if (plat::Wnd* target = inRight ? left : right)
        SetActiveView(target);
}

void CMainFrame::ShowFullTitle()
{
    if (m_fullTitle.empty())
        return;
    setWindowTitle(DisplayOf(m_fullTitle));
    m_fullTitleShown = true;
}

// The full title shows at once; the masked one waits until the frame is minimised, and an empty
// one leaves the title unchanged then.
void CMainFrame::SetTitles(const std::string& full, const std::string& masked)
{
    m_fullTitle = full;
    m_maskedTitle = masked;
    setWindowTitle(DisplayOf(full));
    m_fullTitleShown = true;
}

void CMainFrame::FillMarketFilter(int slot)
{
    (void)slot; // both customer slots read the shareholder markets of the login
    bool has[18] = {};
    for (int m = 0; m < 18; ++m)
        has[m] = g_shareholderDefaults.set[m] || g_shareholderDefaults.count[m] > 0;
    const auto list = frame::MarketFilterList(has, g_loginFacts.futuresAccount != 0);
    m_market->clear();
    for (const frame::MarketFilterEntry& e : list)
        m_market->addItem(DisplayOf(e.name), e.code);
}

void CMainFrame::OnMarketFilterChange()
{
    // The text is looked up in a list built with all 18 markets and futures present, so an entry
    // is found whichever of them the login has. A text without a match keeps the previous code.
    const QString text = m_market->currentText();
    // Compare in display form, as the list holds it.
    int code = m_marketCode;
    bool has[18];
    std::fill(std::begin(has), std::end(has), true);
    for (const frame::MarketFilterEntry& e : frame::MarketFilterList(has, true))
        if (DisplayOf(e.name) == text)
            code = e.code;
    m_marketCode = code;
    // The code can be negative, as the initial -1 is; the cast through intptr_t carries the sign
    // into the unsigned WPARAM.
    if (HWND form = wtshell::CurrentFormWindow())
        PostMessage(form, kMsgMarketChanged, WPARAM(intptr_t(code)), 1);
}

void CMainFrame::RebuildMarketFilter(int slot)
{
    if (slot != 0 && slot != 1)
        return;
    const int current = m_market->currentIndex();
    const int other = slot == 0 ? 1 : 0;
    // The index on show is taken to belong to the other slot, so the call is meant for a change of
    // slot. Changing from slot 0 at index 2 to slot 1 stores 2 for slot 0 and restores what slot 1
    // had.
    m_slotSelection[other] = current;
    const int restore = m_slotSelection[slot];
    FillMarketFilter(slot);
    // The new list can be shorter: index 5 in a list of 3 becomes 2. For an empty list the inner
    // max keeps the upper bound at 0, not -1.
    m_market->setCurrentIndex(std::clamp(restore, 0, std::max(0, m_market->count() - 1)));
}

// Reached by Enter in the edit, by command 32830 and by the sixth typed character. The normalised
// code goes back into the edit, and AskAndEnd saves it as FILTERGP on exit.
void CMainFrame::ApplyCodeFilter()
{
    m_codeText = frame::NormaliseFilterCode(m_codeEdit->text().toStdString());
    m_codeEdit->setText(QString::fromLatin1(m_codeText.c_str()));
    m_codeBefore = m_codeText;
    if (HWND form = wtshell::CurrentFormWindow())
        PostMessage(form, kMsgMarketChanged, WPARAM(intptr_t(m_marketCode)), 1);
}

void CMainFrame::OnCodeFilterEdited(const QString& text)
{
    const std::string typed = text.toStdString();
    const std::string kept = frame::FilterEditChange(m_codeBefore, typed);
    // The text is written back only if it was changed, because setText moves the cursor to the end
    // and would disturb an edit in the middle of the code.
    if (kept != typed) {
        m_codeEdit->setText(QString::fromLatin1(kept.c_str()));
        m_codeEdit->setCursorPosition(int(kept.size()));
    }
    m_codeBefore = kept;
    // Six characters are the most the edit takes, so a complete code applies itself without Enter.
    if (kept.size() == 6)
        ApplyCodeFilter();
}

void CMainFrame::OnLayoutFilterControls()
{
    // The label and the edit sit a little closer together than their places.
    if (m_codeLabel->isVisible())
        m_codeLabel->setContentsMargins(0, 3, 0, 0);
    if (m_codeEdit->isVisible())
        m_codeEdit->setFixedWidth(80);
}

// For function 3007 the key is GNTIP_3007; a missing key reads as an empty tip. The first
// comma-separated field goes into pane 1, where it replaces the status text that Create put there.
void CMainFrame::OnHelpTip(int functionId)
{
    char key[40];
    std::snprintf(key, sizeof key, "GNTIP_%d", functionId);
    char tip[256] = {};
    GetPrivateProfileStringA("HELPTIP", key, "", tip, sizeof tip, g_clientConfig.brokerSettings.c_str());
    char first[128] = {};
    GetCommaField(tip, first, 1, sizeof first);
    m_status->SetPaneText(1, ConvertToBig5Text(first));
}

void CMainFrame::PlaceAnimation()
{
    if (!m_animation)
        return;
    // The label has the size of the animation's frames and is kept 4 pixels from the top and right
    // edges. It belongs to no layout, so it has to be placed again on every resize and raised
    // above the toolbar.
    m_animation->setGeometry(width() - 80 - 4, 4, 80, 20);
    m_animation->raise();
}

void CMainFrame::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    PlaceAnimation();
}

void CMainFrame::OnCommand(int id)
{
    // Locking, the about box and the code filter do not restart the idle timer; the other commands
    // count as activity.
    if (id != 32788 && id != 32831 && id != 32830)
        ::RestartIdleTimer();
    // Can be null, in which case the commands that need a dialog from it do nothing.
    FrameDialogs* dialogs = FrameDialogs::Get();
    switch (id) {
    case 32791:
        AskAndEnd(true);
        break;
    case 32785:
        RunPersonalSettings(this);
        break;
    case 32818:
        if (dialogs)
            dialogs->TradeSettings(this);
        break;
    case 32778:
        if (g_branchNotice.text.empty())
            ShowTradeMessageBox("该营业部无通告!", "提示", 0, 64, 0);
        else if (dialogs)
            dialogs->BranchNotice(this);
        break;
    case 32793:
        if ((wtshell::CurrentFormKind() == 1 || wtshell::CurrentFormKind() == -2) && wtshell::CurrentFormWindow())
            PostMessage(wtshell::CurrentFormWindow(), 0x5544, 0, 0);
        break;
    case 32786:
        if (wtshell::CurrentFormKind() > 0 && wtshell::CurrentFormWindow()) {
            wtshell::ActivateRightPane();
            PostMessage(wtshell::CurrentFormWindow(), 0x5540, 0, 0);
        }
        break;
    case 32821:
    case 32847:
        // Both summaries need an open form and an account without futures. The one by security
        // also needs the stock page on the left, and is told apart by 1 in wParam.
        if (wtshell::CurrentFormKind() > 0 && !g_loginFacts.futuresAccount && wtshell::CurrentFormWindow() &&
            (id == 32821 || g_shownPageId == kPageStock)) {
            wtshell::ActivateRightPane();
            PostMessage(wtshell::CurrentFormWindow(), 0x5562, id == 32847 ? 1 : 0, 0);
        }
        break;
    case 32788:
        if (g_brokerSettings.MOCK)
            break;
        if (ShowTradeMessageBox("你确定锁定交易客户端吗?", "锁定确认", 1, 32, 0) == IDOK) {
            // The idle timer has nothing to do while the client is locked; kTimerUnlock starts it
            // again after the unlock.
            KillTimer(kTimerIdleLock);
            LockAway();
            g_clientLocked = 1;
            WriteNewmodem("OTHER", "BLOCKING", "1");
        }
        break;
    case 32813:
        ToggleTopMost();
        break;
    case 32815:
        ToggleFullScreen();
        break;
    case 32811: {
        const std::string& page = g_relayConfig.myPage;
        // The address comes with the gateway's settings: only a web address opens.
        if (!page.empty() && g_relayConfig.webUserName.empty() && plat::IsWebAddress(page))
            plat::OpenUrl(page);
        break;
    }
    case 32832:
        ShowHelpFile();
        break;
    case 32831:
        if (dialogs)
            dialogs->About(this);
        break;
    case 32789:
        // Goes through closeEvent, so this command and the window's own close button lead to the
        // same question.
        close();
        break;
    case 32830:
        ApplyCodeFilter();
        break;
    default:
        break;
    }
    // A click flips a checkable button by itself, while a WM_COMMAND does not, and a toggle can
    // return without changing anything. Setting both buttons from the frame's state keeps them
    // right in each case.
    if (QAction* a = m_toolBar->Command(32813))
        a->setChecked(m_topMost);
    if (QAction* a = m_toolBar->Command(32815))
        a->setChecked(m_fullScreen);
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    CWtConnection* c = g_linkState.connection;
    // The state is gathered in plain values first, so the rules in the frame model decide without
    // touching the link objects.
    frame::SessionState s;
    s.connectionExists = c != nullptr;
    s.connected = c && c->IsConnected();
    s.requestBusy = g_linkState.requestBusy != 0;
    s.receiveBusy = g_linkState.receiveBusy != 0;
    s.reconnecting = g_linkState.reconnecting != 0;
    s.batchRunning = wtshell::BusyFlags().batchSending != 0;
    s.locked = g_clientLocked != 0;
    s.verifyDialogOpen = m_unlockOpen;
    s.lockInfo = g_clientConfig.lockInfo;
    switch (id) {
    case kTimerKeepAlive:
        if (frame::KeepAliveDue(s) && g_linkState.request)
            g_linkState.request->SendKeepAlive();
        break;
    case kTimerIdleLock: {
        const frame::IdleLockAction a = frame::OnIdleLockTimer(s);
        // The order matters: the timer stops, the client locks, and the notice is posted, so it is
        // handled after the frame has gone away.
        if (a.killTimer)
            KillTimer(kTimerIdleLock);
        if (a.lock)
            LockClient();
        if (a.postNotice)
            PostMessage(*this, kMsgLockNotice, 0, 0);
        break;
    }
    case kTimerUnlock:
        // Started with 1 ms by the unlock, this timer keeps firing until the connection is up, and
        // only then lets the idle lock run again. A message 0x502 in the meantime skips that
        // restart once.
        if (s.connectionExists && s.connected) {
            KillTimer(kTimerUnlock);
            if (!m_verifyClosedByMessage && !g_brokerSettings.MOCK)
                SetTimer(kTimerIdleLock, UINT(std::max(g_idleLockInterval, 1)));
            m_verifyClosedByMessage = false;
        }
        break;
    case kTimerReply:
        // Nothing happens until the connection is up and reconnecting is allowed; the timer keeps
        // running until then.
        if (s.connectionExists && s.connected && g_linkState.autoReconnectAllowed) {
            KillTimer(kTimerReply);
            if (g_linkState.reconnecting && g_linkState.randomHostMode) {
                ReconnectAndRelogin(1);
            } else {
                // The flag goes up before the old connection is taken down, so the link counts as
                // reconnecting throughout. The request slot is released and the global pointer
                // cleared before the delete; c still holds the object for it.
                g_linkState.reconnecting = 1;
                ReleaseRequestSlot();
                SetCurrentWtConnection(nullptr);
                delete c;
                ReconnectAndRelogin(0);
            }
        }
        break;
    default:
        break;
    }
}

void CMainFrame::LockClient()
{
    // With the unlock dialog open the client is locked already, and the loop below could cancel
    // that very dialog.
    if (m_unlockOpen)
        return;
    // Dialogs of the client close as cancelled first.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Windows without a title, such as popups, are passed over, and the parent walk below
        // leaves alone what does not belong to this frame.
        if (w == this || !w->isVisible() || w->windowTitle().isEmpty())
            continue;
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (p == this) {
                // Both ways of cancelling are queued, so no dialog closes during the loop, and
                // each one ends through its own cancel path.
                if (auto* wnd = dynamic_cast<plat::Wnd*>(w))
                    PostMessage(*wnd, WM_COMMAND, IDCANCEL, 0);
                else
                    QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
                break;
            }
    }
    // The frame goes away before the flag is set, so the events of the minimising do not yet meet
    // a locked client and ask for the password.
    LockAway();
    g_clientLocked = 1;
    WriteNewmodem("OTHER", "BLOCKING", "1");
}

bool CMainFrame::ShowAgain()
{
    // Every way back to a locked frame goes through the password.
    if (g_clientLocked && !OnRestoreRequest())
        return false;
    plat::RestoreWindow(this);
    // True means the frame was brought back; callers clear m_hiddenByKey on that alone, so a
    // refused unlock can be tried again.
    return true;
}

// True means that the frame may be shown. Anything but IDOK, a missing dialog provider included,
// leaves the client locked.
bool CMainFrame::OnRestoreRequest()
{
    if (!g_clientLocked)
        return true;
    if (m_unlockOpen)
        return false;
    // Messages can still arrive while the dialog runs; the flag turns a second restore request
    // away and tells the idle lock that the dialog is open.
    m_unlockOpen = true;
    const int r = FrameDialogs::Get() ? FrameDialogs::Get()->Unlock(this) : IDCANCEL;
    m_unlockOpen = false;
    if (r != IDOK)
        return false;
    g_clientLocked = 0;
    WriteNewmodem("OTHER", "BLOCKING", "0");
    SetTimer(kTimerUnlock, 1);
    return true;
}

void CMainFrame::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) {
        auto* sc = static_cast<QWindowStateChangeEvent*>(e);
        const bool wasMin = sc->oldState() & Qt::WindowMinimized;
        const bool isMin = windowState() & Qt::WindowMinimized;
        if (isMin && !wasMin) {
            // Sent, not posted, so both panes have handled the message before this handler goes
            // on.
            for (plat::Wnd* v : {m_splitter->PaneView(0), m_splitter->PaneView(1)})
                if (v)
                    SendMessage(*v, kMsgRememberFocus, 0, 0);
            if (!m_maskedTitle.empty()) {
                setWindowTitle(DisplayOf(m_maskedTitle));
                m_fullTitleShown = false;
            }
            // Where nothing can iconify, the program's own minimising hides
            // the frame at once; a frame still shown that the display alone
            // called minimised (as a bare X server does after its flags
            // change) is still on the screen.
            if (e->spontaneous() && !plat::CanIconify())
                QTimer::singleShot(0, this, [this] { ShowTitleAgain(); });
        } else if (wasMin && !isMin && g_clientLocked && isVisible()) {
            // The system restored the frame already. A hidden frame's state
            // changes show nothing: its showing is caught in showEvent.
            AskBeforeShowing();
        } else if (wasMin && !isMin && isVisible()) {
            ShowTitleAgain();
        }
    } else if (e->type() == QEvent::ActivationChange && isActiveWindow() && !m_fullTitleShown &&
               !m_fullTitle.empty()) {
        setWindowTitle(DisplayOf(m_fullTitle));
        m_fullTitleShown = true;
    }
}

void CMainFrame::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Shown by the program while locked, other than by the unlock: away
    // again, then ask. What the window system shows comes as a state change.
    if (g_clientLocked && !m_lockingAway && !e->spontaneous())
        AskBeforeShowing();
    else
        ShowTitleAgain();
}

void CMainFrame::ShowTitleAgain()
{
    // Back on the screen, unlocked: the full title again. The activation
    // does so where a window manager runs; a display without one activates
    // no window that a program shows (nor one whose flags change), so the
    // masked title would stay until the first click.
    if (!g_clientLocked && !m_fullTitleShown && !m_fullTitle.empty() && isVisible() &&
        (!isMinimized() || !plat::CanIconify()))
        ShowFullTitle();
}

void CMainFrame::AskBeforeShowing()
{
    // Once, though one restore can bring more than one state change.
    if (m_restoreQueued)
        return;
    m_restoreQueued = true;
    // Deferred to the event loop, so the frame is not minimised again from inside the event that
    // reports its restoring.
    QTimer::singleShot(0, this, [this] {
        LockAway();
        ShowAgain();
        // Lowered after ShowAgain returns, so the state changes made by the minimising and the
        // dialog do not queue a second question.
        m_restoreQueued = false;
    });
}

void CMainFrame::LockAway()
{
    // Covers the whole call, so a show event that the minimising itself causes is not taken for a
    // return of the locked frame.
    m_lockingAway = true;
    plat::MinimizeWindow(this);
    m_lockingAway = false;
}

void CMainFrame::SaveWindowPosition()
{
    // In these states the geometry is not the normal one, so the last saved position stays in the
    // file.
    if (isMinimized() || isMaximized() || m_fullScreen || g_clientConfig.newmodemIni.empty())
        return;
    const QRect g = frameGeometry();
    WriteNewmodem("OTHER", "WTTOP", std::to_string(g.top()));
    WriteNewmodem("OTHER", "WTLEFT", std::to_string(g.left()));
    // left + width, because QRect::right() is one less: left 100 and width 800 give 900 here but
    // 899 there.
    WriteNewmodem("OTHER", "WTRIGHT", std::to_string(g.left() + g.width()));
    WriteNewmodem("OTHER", "WTBOTTOM", std::to_string(g.top() + g.height()));
}

void CMainFrame::EndSession()
{
    ReleaseRequestSlot();
    // The timers stop before the link objects are freed, since OnTimer works on the connection and
    // the request. The watch on the link is also taken off before the connection is deleted.
    for (UINT_PTR t : {kTimerIdleLock, kTimerKeepAlive, kTimerReply, kTimerSpare})
        KillTimer(t);
    g_linkState.autoReconnectArmed = 0;
    WatchLinkForClose(false);
    FreeTradingLinkObjects();
    g_linkState.exiting = 1;
    SaveWindowPosition();
    m_sessionEnded = true;
}

void CMainFrame::CloseFrame()
{
    // The flag lets the close pass closeEvent without the question.
    m_sessionEnded = true;
    close();
}

void CMainFrame::RestartProgram()
{
    wtshell::StartShellProgram(plat::ExecutableWinPath(), {});
}

bool CMainFrame::AskAndEnd(bool relogin)
{
    const bool waiting = g_linkState.requestBusy != 0;
    const char* text = relogin ? (waiting ? "信息还没有返回,你确定要重新登录吗?" : "你确定要重新登录吗?")
                               : (waiting ? "信息还没有返回,你确定要退出交易系统吗?" : "你确定要退出交易系统吗?");
    if (ShowTradeMessageBox(text, relogin ? "重新登录确认" : "退出确认", 1, 32, 0) != IDOK)
        return false;
    if (relogin) {
        // Written before the restart, so the note is in the file when the new program starts. The
        // session ends in between, so the old connection is gone by then.
        WriteNewmodem("OTHER", "RELOGIN", "1");
        EndSession();
        RestartProgram();
    } else {
        if (m_hotKeyRegistered)
            UnregisterHotKey(*this, kHotKeyId);
        // Lowered so that the destructor does not release the key a second time.
        m_hotKeyRegistered = false;
        WriteNewmodem("OTHER", "RELOGIN", "0");
        WriteNewmodem("OTHER", "FILTERGP", m_codeText);
        EndSession();
    }
    CloseFrame();
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // onClosed runs from the event loop after the close is done. Its context is the application,
    // so it still runs if the frame has been deleted by then.
    if (m_sessionEnded) {
        e->accept();
        if (onClosed)
            QTimer::singleShot(0, qApp, onClosed);
        return;
    }
    ::RestartIdleTimer();
    e->ignore();
    // The question runs outside the close event, so a nested loop cannot
    // close the frame twice.
    QTimer::singleShot(0, this, [this] { AskAndEnd(false); });
}

void CMainFrame::OnHotKey(int id)
{
    if (id != kHotKeyId)
        return;
    // The key works as a switch: a visible frame hides, after a question unless
    // g_accountSwitches.info is set, and a hidden one comes back through the unlock if it is
    // locked.
    if (isVisible()) {
        if (!g_accountSwitches.info) {
            char text[300];
            std::snprintf(text, sizeof text, "确定要隐藏 %sV%.2f 吗?", g_clientConfig.productTitle.c_str(),
                          double(g_clientConfig.version));
            if (ShowTradeMessageBox(text, "提示", 1, 32, 0) == IDCANCEL)
                return;
        }
        hide();
    } else {
        ShowAgain();
    }
}

void CMainFrame::OnToggleHide(WPARAM w)
{
    if (w != 1)
        return;
    // Goes by its own flag, not by visibility. While the unlock is refused the flag stays set, so
    // the next message tries to show the frame again.
    if (m_hiddenByKey) {
        if (ShowAgain())
            m_hiddenByKey = false;
        return;
    }
    if (!g_accountSwitches.info) {
        char text[300];
        std::snprintf(text, sizeof text, "确定要隐藏 %sV%.2f 吗?", g_clientConfig.productTitle.c_str(),
                      double(g_clientConfig.version));
        const std::string big5 = ConvertToBig5Text(text);
        const std::string caption = ConvertToBig5Text("提示");
        if (MessageBoxA(GetSafeHwnd(), big5.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
    }
    hide();
    // 0 means that the name could not be registered, and then there is nothing to broadcast.
    if (const UINT m = RegisterWindowMessageA("_HideWtSoftKey"))
        plat::BroadcastRegisteredMessage(m, 0, 0);
    m_hiddenByKey = true;
}

void CMainFrame::ToggleTopMost()
{
    if (m_topMostBusy)
        return;
    m_topMostBusy = true;
    m_topMost = !m_topMost;
    // Changing a window flag makes Qt hide the window, so a visible frame must be shown again,
    // while a hidden one stays hidden. The busy flag turns away a toggle that arrives during this.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, m_topMost);
    if (shown)
        show();
    m_topMostBusy = false;
}

void CMainFrame::ToggleFullScreen()
{
    if (m_fullScreen) {
        m_fullScreen = false;
        // The state goes back before the geometry, so the saved rectangle is set on a frame that
        // is no longer full screen.
        setWindowState(m_savedState & ~Qt::WindowFullScreen);
        setGeometry(m_savedGeometry);
        return;
    }
    // Both are saved before the state changes, as afterwards geometry() would describe the full
    // screen.
    m_savedGeometry = geometry();
    m_savedState = windowState();
    m_fullScreen = true;
    setWindowState(windowState() | Qt::WindowFullScreen);
}

bool CMainFrame::OwnsWidget(QObject* o) const
{
    auto* w = qobject_cast<QWidget*>(o);
    // isAncestorOf stops at window borders, so widgets in the client's dialogs do not count as the
    // frame's own.
    return w && (w == this || isAncestorOf(w));
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Qt offers an unaccepted key press to one parent after the other, and the filter sees each
    // delivery. The focus test makes it act on the first one, so a key is not posted several
    // times.
    if (event->type() == QEvent::KeyPress && OwnsWidget(watched) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->hasFocus()) {
        auto* k = static_cast<QKeyEvent*>(event);
        ::RestartIdleTimer();
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && watched == m_codeEdit) {
            ApplyCodeFilter();
            return true;
        }
        // The frame's accelerators for the next and the previous pane.
        if (k->key() == Qt::Key_F6 && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            ActivateOtherPane();
            return true;
        }
        const int vk = VirtualKeyOf(k);
        // The left view gets a copy of the key. The event is not consumed here, so the focused
        // control handles it as well.
        if (vk && m_splitter && m_splitter->PaneView(0))
            PostMessage(*m_splitter->PaneView(0), kMsgFrameKey, WPARAM(vk), 0);
    }
    return QMainWindow::eventFilter(watched, event);
}

LRESULT CMainFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_COMMAND:
        OnCommand(int(LOWORD(wParam)));
        return 0;
    case WM_HOTKEY:
        OnHotKey(int(wParam));
        return 0;
    // Ends the session without asking; kMsgRestart does the same and starts the program again
    // before the frame closes.
    case kMsgEndSession:
        WriteNewmodem("OTHER", "RELOGIN", "0");
        EndSession();
        CloseFrame();
        return 0;
    case kMsgToggleHide:
        OnToggleHide(wParam);
        return 0;
    case kMsgIgnored:
        return 0;
    case kMsgRestart:
        WriteNewmodem("OTHER", "RELOGIN", "1");
        EndSession();
        RestartProgram();
        CloseFrame();
        return 0;
    case kMsgLockNotice:
        if (FrameDialogs* dialogs = FrameDialogs::Get())
            dialogs->LockNotice(this);
        return 0;
    case kMsgLayoutFilters:
        OnLayoutFilterControls();
        return 0;
    case kMsgRebuildFilter:
        RebuildMarketFilter(int(wParam));
        return 0;
    case kMsgHelpTip:
        OnHelpTip(int(wParam));
        return 0;
    // Remembered until kTimerUnlock next finds the connection up, which then leaves the idle lock
    // off and clears the flag.
    case 0x502:
        m_verifyClosedByMessage = true;
        return 0;
    default:
        // m_restoreMessage is 0 if the registration failed; the second test keeps a message 0 from
        // passing as a restore request.
        if (message == m_restoreMessage && message) {
            if (ShowAgain())
                m_hiddenByKey = false;
            return 0;
        }
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
}
