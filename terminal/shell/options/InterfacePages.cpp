/*
 * Builds two more pages of the options sheet and keeps their options in members that
 * DoDataExchange moves to and from the controls. COther3Page handles the hot key apart from that
 * exchange: an event filter turns key presses into a key with modifiers, and OnOK reads the result
 * from the control before storing the page in the user settings. COther4Page lets the user pick a
 * security and a short caption for each of four status slots, keeping the result in its members.
 * In both pages UpdateEnabling derives the usable controls from the current state of the boxes.
 */
#include "terminal/shell/options/InterfacePages.h"

#include "shared/controls/HotKeyCtrl.h"
#include "shared/controls/LinkStatic.h"
#include "shared/controls/NewMenu.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockRecord.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/shell/app/StartupDialogs.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/options/OptionControls.h"

#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

enum : int {
    kO3BossKey = 1807, kO3HotKey = 1766, kO3NoPrompt = 1412, kO3MenuClassic = 1767, kO3MenuXp = 1768,
    kO3XpDepth = 1777, kO3ClassXp = 1778, kO3Dollar = 7012, kO3HongKong = 7013, kO3AutoConnect = 1761,
    kO3Together = 1780, kO3InfoDlg = 1781, kO3ZbTab = 1782, kO3ClearTab = 1783, kO3Tray = 1787,
    kO3VolColour = 1760, kO3F10Segment = 1762, kO3BigVol = 1769, kO3PerScale = 1844, kO3PerSect = 1845,
};
enum : int {
    // The label ids do not rise with the slots: the second slot has 1845 and the third 1844. Code
    // therefore goes through kO4Labels and does not count up from the first id.
    kO4Label1 = 1843, kO4Label2 = 1845, kO4Label3 = 1844, kO4Label4 = 1846, kO4Set1 = 1592, kO4BigStatus = 1075,
    kO4Junj0 = 1373, kO4Junj1 = 1374, kO4Junj2 = 1375, kO4BigHq = 1072, kO4Pillar = 1071, kO4MmpChg = 1912,
    kO4Pin = 1913, kO4Left = 1074, kO4Bold = 1073, kO4TpPrice = 1076, kO4LockK = 1850, kO4KNum = 1851,
    kO4Gap = 1911, kO4Local = 1932, kO4Bs = 1880, kO4LockSort = 1077, kO4CodeSort = 1078, kO4BlockPrompt = 1874,
};
constexpr int kO4Labels[4] = {kO4Label1, kO4Label2, kO4Label3, kO4Label4};

std::string ConnectCfg() { return AppGlobals().programFolder + "connect.cfg"; }
std::string UserIniPath() { return AppGlobals().userFolder + "user.ini"; }

} // namespace

// ---------------------------------------------------------------- 設置3

COther3Page::COther3Page(QWidget* parent) : CPropertyPage(ConvertText("設置3"), parent)
{
    const UserSettingsRecord& s = UserSettings();
    BOSSKEY = s.BOSSKEY;
    INFO = s.INFO;
    VIRTKEY = static_cast<UINT>(s.VIRTKEY);
    COMBOKEY = static_cast<UINT>(s.COMBOKEY);
    // Reduced to 0 or 1 because it serves as the index of a two-button radio group.
    MenuMode = s.MenuMode ? 1 : 0;
    ExtendXPStyle = s.ExtendXPStyle;
    // When connect.cfg switches this option off, the box is hidden, ClassXP starts at 0 and the
    // exchange skips it, so OnOK stores 0.
    m_classXpShown = GetPrivateProfileIntA("Other", "EnableClassXP", 1, ConnectCfg().c_str()) != 0;
    ClassXP = m_classXpShown ? s.ClassXP : 0;
    DOLLAR_RATE = s.DOLLAR_RATE;
    HONKONG_RATE = s.HONKONG_RATE;
    UseAutoConnect = s.UseAutoConnect;
    ActTogether = s.ActTogether;
    FxtShowInfoDlg = s.FxtShowInfoDlg;
    FxtShowTab = s.FxtShowTab;
    TranparentTab = s.TranparentTab;
    Min2Tray = s.Min2Tray;
    DiffVolColor = s.DiffVolColor;
    F10Segment = s.F10Segment;
    BigVolTick = s.BigVolTick;
    // The settings hold whole numbers, but the page edits floats; OnOK turns them back.
    PerScale = static_cast<float>(s.PerScale);
    PerSect = static_cast<float>(s.PerSect);

    auto* all = new QVBoxLayout(this);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(options::Check(this, kO3BossKey, u"快捷鍵:"_qs));
    m_hotKey = new CHotKeyCtrl(this);
    SetItemId(m_hotKey, kO3HotKey);
    // Lets this page see the control's key presses before the control does; eventFilter below
    // decides which of them it takes over.
    m_hotKey->installEventFilter(this);
    keyRow->addWidget(m_hotKey);
    keyRow->addWidget(options::Check(this, kO3NoPrompt, u"隱藏時,不提示"_qs));
    keyRow->addStretch();
    all->addLayout(keyRow);

    auto* menuRow = new QHBoxLayout;
    QRadioButton* classic = options::Radio(this, kO3MenuClassic, u"傳統菜單"_qs);
    QRadioButton* xp = options::Radio(this, kO3MenuXp, u"XP風格"_qs);
    options::Group({classic, xp});
    menuRow->addWidget(classic);
    menuRow->addWidget(xp);
    menuRow->addWidget(options::Check(this, kO3XpDepth, u"增強質感"_qs));
    QCheckBox* classXp = options::Check(this, kO3ClassXp, u"控件界面XP化(重進生效)"_qs);
    menuRow->addWidget(classXp);
    menuRow->addStretch();
    classXp->setVisible(m_classXpShown);
    all->addLayout(menuRow);

    auto* rates = new QGridLayout;
    rates->addWidget(new QLabel(u"美元/人民幣："_qs, this), 0, 0);
    rates->addWidget(options::Edit(this, kO3Dollar, 70), 0, 1);
    rates->addWidget(new QLabel(u"港元/人民幣："_qs, this), 0, 2);
    rates->addWidget(options::Edit(this, kO3HongKong, 70), 0, 3);
    rates->addWidget(new QLabel(u"(設置后重新進入系統生效)"_qs, this), 1, 0, 1, 4);
    all->addLayout(rates);

    const std::pair<int, QString> boxes[] = {
        {kO3AutoConnect, u"掉線不提示,在后臺自動重連"_qs},
        {kO3Together, u"個股信息地雷和資料等聯動"_qs},
        {kO3InfoDlg, u"在分析圖中移動時顯示行情小窗口"_qs},
        {kO3ZbTab, u"在分析圖中顯示常用指標切換按鈕"_qs},
        {kO3ClearTab, u"采用透明切換按鈕"_qs},
        {kO3Tray, u"最小化到托盤區"_qs},
        {kO3VolColour, u"分時圖中成交量顏色區分顯示"_qs},
        {kO3F10Segment, u"基本資料分段瀏覽(資料小時可不設置)"_qs},
    };
    auto* checks = new QGridLayout;
    int i = 0;
    for (const auto& [id, text] : boxes) {
        checks->addWidget(options::Check(this, id, text), i / 2, i % 2);
        ++i;
    }
    all->addLayout(checks);

    auto* edits = new QGridLayout;
    edits->addWidget(new QLabel(u"主力大單成交門限值:"_qs, this), 0, 0);
    edits->addWidget(options::Edit(this, kO3BigVol), 0, 1);
    edits->addWidget(new QLabel(u"手"_qs, this), 0, 2);
    edits->addWidget(new QLabel(u"等比坐標間隔:"_qs, this), 1, 0);
    edits->addWidget(options::Edit(this, kO3PerScale), 1, 1);
    edits->addWidget(new QLabel(u"%"_qs, this), 1, 2);
    edits->addWidget(new QLabel(u"等分坐標份數:"_qs, this), 2, 0);
    edits->addWidget(options::Edit(this, kO3PerSect), 2, 1);
    edits->setColumnStretch(3, 1);
    all->addLayout(edits);
    all->addStretch();

    // The hot key box and the two menu radios govern other controls, so each triggers a fresh
    // computation of the enabling.
    connect(static_cast<QCheckBox*>(item(kO3BossKey)), &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(classic, &QRadioButton::clicked, this, [this] { UpdateEnabling(); });
    connect(xp, &QRadioButton::clicked, this, [this] { UpdateEnabling(); });
}

// The hot key is not part of this exchange: OnInitDialog puts it into its control and OnOK reads
// it from there.
void COther3Page::DoDataExchange(plat::DataExchange& dx)
{
    using namespace plat;
    DDX_Check(dx, kO3BossKey, BOSSKEY);
    DDX_Check(dx, kO3NoPrompt, INFO);
    DDX_Radio(dx, {kO3MenuClassic, kO3MenuXp}, MenuMode);
    DDX_Check(dx, kO3XpDepth, ExtendXPStyle);
    // A hidden box must not overwrite ClassXP, so it takes no part in either direction.
    if (m_classXpShown)
        DDX_Check(dx, kO3ClassXp, ClassXP);
    DDX_Text(dx, kO3Dollar, DOLLAR_RATE, "%.3f");
    DDX_Text(dx, kO3HongKong, HONKONG_RATE, "%.3f");
    DDX_Check(dx, kO3AutoConnect, UseAutoConnect);
    DDX_Check(dx, kO3Together, ActTogether);
    DDX_Check(dx, kO3InfoDlg, FxtShowInfoDlg);
    DDX_Check(dx, kO3ZbTab, FxtShowTab);
    DDX_Check(dx, kO3ClearTab, TranparentTab);
    DDX_Check(dx, kO3Tray, Min2Tray);
    DDX_Check(dx, kO3VolColour, DiffVolColor);
    DDX_Check(dx, kO3F10Segment, F10Segment);
    DDX_Text(dx, kO3BigVol, BigVolTick);
    // The range applies to the number just read from the edit; anything below 400 or above 100000
    // fails the exchange.
    DDV_MinMaxInt(dx, kO3BigVol, BigVolTick, 400, 100000);
    DDX_Text(dx, kO3PerScale, PerScale, "%g");
    DDX_Text(dx, kO3PerSect, PerSect, "%g");
    // No ticked radio counts as the classic menu.
    if (dx.save && MenuMode < 0)
        MenuMode = 0;
}

void COther3Page::UpdateEnabling()
{
    const bool boss = IsDlgButtonChecked(kO3BossKey) == BST_CHECKED;
    EnableItem(kO3HotKey, boss);
    EnableItem(kO3NoPrompt, boss);
    EnableItem(kO3XpDepth, IsDlgButtonChecked(kO3MenuXp) == BST_CHECKED);
}

BOOL COther3Page::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The key is shown even when the option is off; UpdateEnabling then only disables the control.
    m_hotKey->SetHotKey(VIRTKEY, COMBOKEY);
    UpdateEnabling();
    return TRUE;
}

// Returns true when the press is dealt with here and false when it should go on to the control.
// Presses with Alt, Ctrl or Shift held, and the editing keys listed below, are passed on.
bool COther3Page::OnHotKeyPress(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    switch (qtKey) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Space: return false;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Menu: return true; // swallowed
    default: break;
    }
    const UINT vk = CHotKeyCtrl::VirtualKeyOf(qtKey);
    // A key without a virtual-key code is swallowed and the combination shown so far stays.
    if (!vk)
        return true;
    // Enter (0x0D) and F1 to F24 (0x70 to 0x87) may stand alone. Other keys get Ctrl+Alt added, as
    // a single letter would otherwise be taken from normal typing: pressing K gives Ctrl+Alt+K.
    const bool plain = vk == 0x0D || (vk >= 0x70 && vk <= 0x87);
    m_hotKey->SetHotKey(vk, plain ? 0 : CHotKeyCtrl::HOTKEYF_CONTROL | CHotKeyCtrl::HOTKEYF_ALT);
    return true;
}

bool COther3Page::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses of the hot key control are examined; other events and unhandled presses go
    // to the base class.
    if (watched == m_hotKey && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (OnHotKeyPress(k->key(), k->modifiers()))
            return true;
    }
    return CPropertyPage::eventFilter(watched, event);
}

void COther3Page::OnOK()
{
    UserSettingsRecord& s = UserSettings();
    // The key is taken from the control first, as VIRTKEY and COMBOKEY still hold what the
    // constructor loaded.
    VIRTKEY = m_hotKey->VirtualKey();
    COMBOKEY = m_hotKey->Modifiers();
    s.BOSSKEY = BOSSKEY;
    s.INFO = INFO;
    s.VIRTKEY = static_cast<int>(VIRTKEY);
    s.COMBOKEY = static_cast<int>(COMBOKEY);
    s.MenuMode = MenuMode;
    s.ExtendXPStyle = ExtendXPStyle;
    s.ClassXP = ClassXP;
    s.DOLLAR_RATE = DOLLAR_RATE;
    s.HONKONG_RATE = HONKONG_RATE;
    s.UseAutoConnect = UseAutoConnect;
    s.ActTogether = ActTogether;
    s.FxtShowInfoDlg = FxtShowInfoDlg;
    s.FxtShowTab = FxtShowTab;
    s.TranparentTab = TranparentTab;
    s.Min2Tray = Min2Tray;
    s.DiffVolColor = DiffVolColor;
    s.F10Segment = F10Segment;
    s.BigVolTick = BigVolTick;
    // Truncated toward zero, then held in their ranges.
    s.PerScale = std::clamp(static_cast<int>(std::trunc(std::clamp(PerScale, -1e6f, 1e6f))), 1, 10000);
    // The inner clamp comes before the cast because converting a float beyond the range of int is
    // undefined. 0.9 is cut to 0 and raised to 1, 12.9 becomes 12, 250 becomes 100.
    s.PerSect = std::clamp(static_cast<int>(std::trunc(std::clamp(PerSect, -1e6f, 1e6f))), 1, 100);
    char text[48];
    const std::string ini = UserIniPath();
    // The rates are also saved as text with three decimals. 48 bytes are enough for the largest
    // float: sign, 39 digits, point and three decimals make 44 characters plus the terminator.
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(DOLLAR_RATE));
    WritePrivateProfileStringA("RATE", "DOLLAR_RATE", text, ini.c_str());
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(HONKONG_RATE));
    WritePrivateProfileStringA("RATE", "HONKONG_RATE", text, ini.c_str());
    // The menu style is applied at once: classic is draw mode 1, XP is 2, and XP with the extended
    // look is 3. ExtendXPStyle has no effect on the classic menu.
    CNewMenu::SetMenuDrawMode(MenuMode == 0 ? 1 : ExtendXPStyle ? 3 : 2);
}

// ---------------------------------------------------------------- 設置4

std::string COther4Page::CutOnCharacter(const std::string& gbk, size_t bytes)
{
    // Advances by whole characters and stops before the one that would pass the limit, so a
    // double-byte character is never split. Two Chinese characters and a letter take 5 bytes: a
    // limit of 4 keeps both characters, a limit of 3 only the first.
    size_t cut = 0;
    while (cut < gbk.size()) {
        const int n = plat::CharBytes(936, gbk.c_str() + cut, static_cast<int>(gbk.size() - cut));
        // A length of zero or less also ends the loop, which could not advance otherwise.
        if (n <= 0 || cut + static_cast<size_t>(n) > bytes)
            break;
        cut += static_cast<size_t>(n);
    }
    return gbk.substr(0, cut);
}

COther4Page::COther4Page(QWidget* parent) : CPropertyPage(ConvertText("設置4"), parent)
{
    const UserSettingsRecord& s = UserSettings();
    // A slot joins three parallel settings arrays: the caption shown, the market and the code.
    for (size_t i = 0; i < statusSlots.size(); ++i)
        statusSlots[i] = {s.StatusGP_Script[i], s.StatusGP_SetCode[i], s.StatusGP_Code[i]};
    BigStatusBar = s.BigStatusBar;
    ShowJUNJ = s.ShowJUNJ;
    BigHQ = s.BigHQ;
    PillarBSChart = s.PillarBSChart;
    ShowMmpChg = s.ShowMmpChg;
    PinAssistPad = s.PinAssistPad;
    LeftHQInfo = s.LeftHQInfo;
    BoldZSTLine = s.BoldZSTLine;
    ShowTPPriceInZST = s.ShowTPPriceInZST;
    InitKNum = s.InitKNum;
    ShowKGap = s.ShowKGap;
    LocalData = s.LocalData;
    ShowBS = s.ShowBS;
    LockHQSort = s.LockHQSort;
    CodeCanSort = s.CodeCanSort;
    AddBlockPrompt = s.AddBlockPrompt;

    auto* all = new QVBoxLayout(this);
    auto* slotGrid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        // Two slots share a row, each taking three columns: slot index 3 sits in row 1, columns 3
        // to 5.
        slotGrid->addWidget(new QLabel(QStringLiteral("品種%1:").arg(i + 1), this), i / 2, (i % 2) * 3);
        auto* label = new CLinkStatic(this, kO4Labels[i]);
        label->setMinimumWidth(80);
        slotGrid->addWidget(label, i / 2, (i % 2) * 3 + 1);
        auto* set = new QPushButton(QStringLiteral("設置品種%1").arg(i + 1), this);
        // The four buttons take consecutive ids from kO4Set1, 1592 to 1595; UpdateEnabling counts
        // on this to find the fourth.
        SetItemId(set, kO4Set1 + i);
        set->setAutoDefault(false);
        slotGrid->addWidget(set, i / 2, (i % 2) * 3 + 2);
        connect(set, &QPushButton::clicked, this, [this, i] { OnSetSlot(i); });
    }
    all->addLayout(slotGrid);
    all->addWidget(options::Check(this, kO4BigStatus, u"大字體顯示狀態欄(重進生效)"_qs));
    auto* junj = new QHBoxLayout;
    QRadioButton* j0 = options::Radio(this, kO4Junj0, u"顯示委比,委差等"_qs);
    QRadioButton* j1 = options::Radio(this, kO4Junj1, u"顯示均價,現量等"_qs);
    QRadioButton* j2 = options::Radio(this, kO4Junj2, u"顯示振幅,金額等"_qs);
    options::Group({j0, j1, j2});
    for (QRadioButton* r : {j0, j1, j2})
        junj->addWidget(r);
    junj->addStretch();
    all->addLayout(junj);
    const std::pair<int, QString> boxes[] = {
        {kO4BigHq, u"行情信息區大字布局模式"_qs},
        {kO4Pillar, u"買賣盤用柱圖顯示"_qs},
        {kO4MmpChg, u"提示買賣盤的委托量變動"_qs},
        {kO4Pin, u"固定分時和分析圖右下角切換區"_qs},
        {kO4Left, u"行情等信息放在左邊"_qs},
        {kO4Bold, u"分時走勢線使用粗線"_qs},
        {kO4TpPrice, u"分時走勢圖中顯示漲跌停價"_qs},
        {kO4Gap, u"提示分析圖中的最新缺口"_qs},
        {kO4Local, u"分析圖使用本地日線數據(不推薦)"_qs},
        {kO4Bs, u"成交明細中顯示B,S買賣標記"_qs},
        {kO4LockSort, u"在報價分析中鎖定排序狀態"_qs},
        {kO4CodeSort, u"板塊報價中的代碼欄點擊可排序"_qs},
        {kO4BlockPrompt, u"添加股票到自定義板塊時,若它已\n在另一板塊中,提示此板塊中刪除"_qs},
    };
    auto* checks = new QGridLayout;
    int i = 0;
    for (const auto& [id, text] : boxes) {
        checks->addWidget(options::Check(this, id, text), i / 2, i % 2);
        ++i;
    }
    auto* kRow = new QHBoxLayout;
    kRow->addWidget(options::Check(this, kO4LockK, u"鎖定分析圖初始K線數:"_qs));
    kRow->addWidget(options::Edit(this, kO4KNum));
    kRow->addStretch();
    // Put below the boxes: after 13 of them, which end in row 6, i / 2 + 1 is 7.
    checks->addLayout(kRow, i / 2 + 1, 0, 1, 2);
    all->addLayout(checks);
    all->addStretch();

    for (int id : {kO4BigStatus, kO4BigHq, kO4Pillar, kO4LockK})
        connect(static_cast<QCheckBox*>(item(id)), &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    // Connected to clicked, which setChecked does not emit, so loading a ticked value asks
    // nothing. Any answer but yes takes the tick away again.
    connect(static_cast<QCheckBox*>(item(kO4Local)), &QCheckBox::clicked, this, [this](bool ticked) {
        if (!ticked)
            return;
        if (AppMessageBox(GetSafeHwnd(),
                          "使用本地数据模式时,分析图中的日/周/月/季/年线数据将直接使用盘后下载数据,\r\n"
                          "请注意保持盘后数据的正确完整.\r\n\r\n确认打开此选项吗?[不推荐使用]",
                          MB_YESNO | MB_ICONQUESTION) != IDYES)
            CheckDlgButton(kO4Local, BST_UNCHECKED);
    });
}

void COther4Page::DoDataExchange(plat::DataExchange& dx)
{
    using namespace plat;
    // InitKNum carries two controls in one number: 5 or more means locked at that count, less
    // means unlocked. 200 gives a ticked box with 200; -1 gives an unticked box with 120 as a
    // suggestion.
    if (!dx.save) {
        m_lockKNum = InitKNum >= 5 ? 1 : 0;
        m_kNum = InitKNum >= 5 ? InitKNum : 120;
    }
    DDX_Check(dx, kO4BigStatus, BigStatusBar);
    DDX_Radio(dx, {kO4Junj0, kO4Junj1, kO4Junj2}, ShowJUNJ);
    DDX_Check(dx, kO4BigHq, BigHQ);
    DDX_Check(dx, kO4Pillar, PillarBSChart);
    DDX_Check(dx, kO4MmpChg, ShowMmpChg);
    DDX_Check(dx, kO4Pin, PinAssistPad);
    DDX_Check(dx, kO4Left, LeftHQInfo);
    DDX_Check(dx, kO4Bold, BoldZSTLine);
    DDX_Check(dx, kO4TpPrice, ShowTPPriceInZST);
    DDX_Check(dx, kO4LockK, m_lockKNum);
    DDX_Text(dx, kO4KNum, m_kNum);
    DDX_Check(dx, kO4Gap, ShowKGap);
    DDX_Check(dx, kO4Local, LocalData);
    DDX_Check(dx, kO4Bs, ShowBS);
    DDX_Check(dx, kO4LockSort, LockHQSort);
    DDX_Check(dx, kO4CodeSort, CodeCanSort);
    DDX_Check(dx, kO4BlockPrompt, AddBlockPrompt);
    // The two controls are joined again only when the whole exchange succeeded. An unticked box
    // saves -1 whatever number the edit shows.
    if (dx.save && !dx.failed) {
        InitKNum = m_lockKNum ? m_kNum : -1;
        if (ShowJUNJ < 0)
            ShowJUNJ = 0;
    }
}

// The large status bar takes the fourth slot out of use. The large quote layout locks the
// bar-chart box and the three radios, and the bar-chart box alone locks the radios too.
void COther4Page::UpdateEnabling()
{
    const bool bigStatus = IsDlgButtonChecked(kO4BigStatus) == BST_CHECKED;
    EnableItem(kO4Label4, !bigStatus);
    EnableItem(kO4Set1 + 3, !bigStatus);
    const bool bigHq = IsDlgButtonChecked(kO4BigHq) == BST_CHECKED;
    const bool pillar = IsDlgButtonChecked(kO4Pillar) == BST_CHECKED;
    EnableItem(kO4Pillar, !bigHq);
    for (int id : {kO4Junj0, kO4Junj1, kO4Junj2})
        EnableItem(id, !bigHq && !pillar);
    EnableItem(kO4KNum, IsDlgButtonChecked(kO4LockK) == BST_CHECKED);
}

BOOL COther4Page::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    for (int i = 0; i < 4; ++i)
        if (auto* label = dynamic_cast<CLinkStatic*>(item(kO4Labels[i]))) {
            label->SetTextColour(RGB(0, 64, 255));
            label->SetWindowText(statusSlots[static_cast<size_t>(i)].script.c_str());
        }
    UpdateEnabling();
    // The edit is enabled only when the box beside it is ticked, so this test has to follow
    // UpdateEnabling.
    if (QWidget* k = item(kO4KNum); k && k->isEnabled())
        k->setFocus();
    return TRUE;
}

// Picks a security, asks for a caption and stores both in the slot. Leaving at any point before
// the final assignments keeps the old slot. pickSecurity and askText, when set, take the place of
// the two dialogs.
void COther4Page::OnSetSlot(int slot)
{
    if (slot < 0 || slot >= 4)
        return;
    int number = -1;
    if (pickSecurity) {
        number = pickSecurity();
    } else {
        CSelectGpDlg dlg(this);
        dlg.single = 1;
        if (dlg.DoModal() == IDOK && !dlg.result.empty())
            number = dlg.result.front();
    }
    CStockDataStore* store = StockStore();
    // A cancelled choice leaves number at -1, which gives no stock and ends the method.
    const StockRecord* stock = number >= 0 && store ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    if (!stock)
        return;
    // The name is held for display: the question gets its first 8 bytes back in GBK.
    const std::string shown(stock->name, strnlen(stock->name, sizeof stock->name));
    // The name is converted from code page 950 to 936 first, so the limit counts GBK bytes: 8
    // bytes are four Chinese characters.
    std::string text = CutOnCharacter(plat::Recode(950, 936, shown), 8);
    if (askText) {
        if (!askText(text))
            return;
    } else {
        CInputTextDlg dlg(this);
        dlg.prompt = "请输入显示字串:";
        dlg.title = "显示字串";
        dlg.result = text;
        if (dlg.DoModal() != IDOK)
            return;
        text = dlg.result;
    }
    text = CutOnCharacter(text, 19);
    // A stored close above 100 leaves the caption only 4 bytes, two Chinese characters; 100 or
    // less leaves 8.
    text = CutOnCharacter(text, stock->storedClose > 100 ? 4 : 8);
    StatusSlotValue& v = statusSlots[static_cast<size_t>(slot)];
    // The edited caption is GBK, so it is converted before it is kept and shown.
    v.script = ConvertText(text.c_str());
    v.market = stock->market;
    // At most six characters of the code are taken, with or without a terminator after them.
    v.code.assign(stock->code, strnlen(stock->code, 6));
    if (auto* label = dynamic_cast<CLinkStatic*>(item(kO4Labels[slot])))
        label->SetWindowText(v.script.c_str());
}

void COther4Page::OnOK()
{
    // Only this option goes to user.ini here; the other values stay in the page's members.
    WritePrivateProfileStringA("Other", "BigStatusBar", BigStatusBar ? "1" : "0", UserIniPath().c_str());
}
