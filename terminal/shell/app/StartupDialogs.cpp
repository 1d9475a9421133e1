/*
 * Builds the shell's small dialogs and carries their answers back to settings, an ini file or the
 * security table. Constructors lay out the controls and give them ids; OnInitDialog then fills
 * them through item(), so a caller sets the public fields between construction and the modal run.
 * Answers return through those fields or through references taken by the constructor. GBK strings
 * reach the screen through ShownText, while Res takes literals already in the display script. The
 * about box and the countdown also live on timers, handled in OnMessage.
 */
#include "terminal/shell/app/StartupDialogs.h"

#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "shared/controls/CreditsPanel.h"
#include "shared/controls/LinkStatic.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/Navigator.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/login/ConnectConfig.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// ConvertText turns GBK into code page 950, so the result is decoded as 950. Text already in 950
// must skip this function, as the stock names in the debug dialog do.
QString ShownText(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }
QString Res(const char16_t* text) { return QString::fromUtf16(text); }

QPushButton* AddButton(plat::Dialog* dlg, QLayout* row, int id, const QString& text)
{
    auto* b = new QPushButton(text, dlg);
    plat::Dialog::SetItemId(b, id);
    row->addWidget(b);
    return b;
}

QLabel* AddLabel(plat::Dialog* dlg, QLayout* into, int id)
{
    auto* l = new QLabel(dlg);
    plat::Dialog::SetItemId(l, id);
    l->setWordWrap(true);
    into->addWidget(l);
    return l;
}

// Characters of a GBK text (a double-byte character counts once).
int CharCount(const std::string& gbk)
{
    // Stepping with CharNext in code page 936 passes both bytes of a double-byte character at
    // once: two Chinese characters are four bytes but count 2.
    int n = 0;
    for (const char* p = gbk.c_str(); *p; p = plat::CharNext(936, p))
        ++n;
    return n;
}

// An empty cancel text leaves the Cancel button out, which is how the one-button dialogs are made.
void OkCancelRow(plat::Dialog* dlg, QVBoxLayout* box, const QString& ok, const QString& cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    AddButton(dlg, row, IDOK, ok);
    if (!cancel.isEmpty())
        AddButton(dlg, row, IDCANCEL, cancel);
    box->addLayout(row);
}

} // namespace

// The first matching edition wins: with littleFluxVersion set and ShareMode 1, only the
// low-traffic suffix appears. Local data is tested last, so another edition hides it. The version
// is added whatever the suffix.
std::string AboutBoxTitle(const ConnectConfig& cfg, const StartupSwitches& sw, int useLocalData)
{
    std::string title = cfg.titleName;
    if (cfg.littleFluxVersion)
        title += "(小流量版)";
    else if (cfg.torvelVersion)
        title += "(Torvel证券版)";
    else if (sw.FerrowStyle)
        title += "(Ferrow证券版)";
    else if (sw.ShareMode == 1)
        title += "(无盘版-网卡个人目录)";
    else if (sw.ShareMode == 2)
        title += "(无盘版-单独个人目录)";
    else if (useLocalData)
        title += "(本地数据版)";
    if (cfg.showVersion) {
        char v[32];
        std::snprintf(v, sizeof v, "V%s ", sw.MAINVERSION.c_str());
        title += v;
    }
    return title;
}

// __DATE__ pads a one-digit day with a blank, which %d skips: "Mar  5 2024" and "14:07:33" give
// "20240305.1407". A null or unreadable date gives an empty string, a null time gives 0000 as the
// hour and minute.
std::string MakeBuildNo(const char* buildDate, const char* buildTime)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    char name[4] = {};
    if (!buildDate || std::sscanf(buildDate, "%3s %d %d", name, &day, &year) != 3)
        return "";
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(name, kMonths[i]) == 0)
            month = i + 1;
    if (buildTime)
        std::sscanf(buildTime, "%d:%d", &hour, &minute);
    char out[32];
    std::snprintf(out, sizeof out, "%04d%02d%02d.%02d%02d", year, month, day, hour, minute);
    return out;
}

CAboutBoxDlg::CAboutBoxDlg(QWidget* parent) : plat::Dialog(parent)
{
    setWindowTitle(Res(u"關于本系統"));
    auto* box = new QVBoxLayout(this);
    // The wide top margin leaves room for the word that paintEvent draws at height 60, above the
    // first label.
    box->setContentsMargins(12, 70, 12, 10);
    AddLabel(this, box, IDC_TITLE)->setStyleSheet(u"font-weight: bold"_qs);
    AddLabel(this, box, IDC_VERSION);
    auto* company = new CLinkStatic(this, IDC_COMPANY);
    company->setMinimumHeight(16);
    box->addWidget(company);
    auto* text = new QTextEdit(this);
    SetItemId(text, IDC_TEXT);
    text->setReadOnly(true);
    text->setStyleSheet(u"background: white"_qs);
    text->setMinimumHeight(120);
    box->addWidget(text);
    AddLabel(this, box, IDC_DISK);
    AddLabel(this, box, IDC_MEMORY);
    auto* row = new QHBoxLayout;
    m_creditsButton = AddButton(this, row, IDC_CREDITS, Res(u"協作團隊"));
    m_creditsButton->hide();
    QObject::connect(m_creditsButton, &QPushButton::clicked, this, [this] { ToggleCredits(); });
    row->addStretch();
    AddButton(this, row, IDOK, Res(u"確定"));
    box->addLayout(row);
    resize(420, 380);
}

CAboutBoxDlg::~CAboutBoxDlg() { delete m_panel; }

BOOL CAboutBoxDlg::OnInitDialog()
{
    static_cast<CLinkStatic*>(item(IDC_COMPANY))->SetTextColour(0xFF0000);
    SetTimer(kBlinkTimer, 750);
    SetTimer(kCreditsTimer, 120000);
    const ProgramFolderSettings& ps = ProgramSettings();
    const std::string title = AboutBoxTitle(Shell().connect, ps.startup, Shell().connect.useLocalData);
    SetDlgItemText(IDC_TITLE, ConvertText(title.c_str()));
    char version[96];
    std::snprintf(version, sizeof version, "主程序:%s Build:%s", kProgramVersion, MakeBuildNo(__DATE__, __TIME__).c_str());
    SetDlgItemText(IDC_VERSION, ConvertText(version));
    SetWindowTextFromString(static_cast<CLinkStatic*>(item(IDC_COMPANY)), ConvertText(Shell().connect.corp.c_str()));
    auto* pane = static_cast<QTextEdit*>(item(IDC_TEXT));
    if (Shell().connect.riskPost) {
        std::string risk;
        plat::ReadWholeFile(AppGlobals().programFolder + "risk.txt", risk, 1u << 20);
        pane->setPlainText(ShownText(risk));
    } else {
        pane->hide();
    }
    // sysconf returns -1 for a value it cannot give, and then 0 MB is shown. Widening before the
    // multiplication avoids overflow where long has 32 bits: 4194304 pages of 4096 bytes, shifted
    // right by 20, are 16384 MB.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    const unsigned long memoryMb =
        pages > 0 && pageSize > 0 ? static_cast<unsigned long>((static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)) >> 20) : 0;
    static_cast<QLabel*>(item(IDC_MEMORY))->setText(Res(u"最大可用內存:      %1 MB").arg(memoryMb));
    struct statvfs vfs {};
    const std::string folder = plat::ToNativePath(AppGlobals().programFolder.empty() ? std::string(".\\")
                                                                                    : AppGlobals().programFolder);
    if (::statvfs(folder.c_str(), &vfs) == 0) {
        const unsigned long freeMb =
            static_cast<unsigned long>((static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize) >> 20);
        const char drive = AppGlobals().programFolder.size() > 1 && AppGlobals().programFolder[1] == ':'
                               ? AppGlobals().programFolder[0]
                               : 'C';
        static_cast<QLabel*>(item(IDC_DISK))->setText(Res(u"%1盤上可用硬盤空間: %2 MB").arg(QChar(drive)).arg(freeMb));
    } else {
        static_cast<QLabel*>(item(IDC_DISK))->setText(Res(u"硬盤空間不夠"));
    }
    raise();
    return TRUE;
}

LRESULT CAboutBoxDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        if (wParam == kBlinkTimer && m_credits)
            update();
        else if (wParam == kCreditsTimer)
            ToggleCredits();
        return 0;
    }
    if (message == WM_CHAR) {
        OnChar(static_cast<char>(wParam));
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

// m_typed is the number of letters matched so far and so the index of the next one expected. A
// wrong letter starts over, but counts if it is itself the first letter: after "mu", another "m"
// leaves 1, not 0. Reaching 6 resets it, so the index stays inside the word.
void CAboutBoxDlg::OnChar(char c)
{
    static const char kSequence[] = "mupkra";
    if (c == kSequence[m_typed]) {
        if (++m_typed == 6) {
            m_typed = 0;
            m_credits = true;
            update();
        }
    } else {
        m_typed = c == kSequence[0] ? 1 : 0;
    }
}

// Printable ASCII goes to the key sequence and no further; keys such as Enter and Escape, whose
// text is not printable, still reach the base dialog.
void CAboutBoxDlg::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    if (t.size() == 1 && t[0].unicode() < 0x80 && t[0].isPrint()) {
        OnChar(static_cast<char>(t[0].unicode()));
        return;
    }
    plat::Dialog::keyPressEvent(e);
}

// The blink comes from counting paints: the timer asks for a repaint while m_credits is set, and
// the word is drawn on even counts, so paint 6 shows it and paint 7 does not. Repaints for other
// reasons count too.
void CAboutBoxDlg::paintEvent(QPaintEvent* e)
{
    plat::Dialog::paintEvent(e);
    ++m_paints;
    m_wordShown = m_credits && (m_paints % 2 == 0);
    if (!m_wordShown)
        return;
    QPainter p(this);
    QFont f(u"System"_qs);
    f.setPixelSize(20);
    p.setFont(f);
    p.setPen(QColor(255, 0, 0));
    p.drawText(2, 60, u"Solvanta"_qs);
}

// One call opens the panel and the next closes it. A null m_panel is what marks it as closed, so
// the pointer must be reset after the delete.
void CAboutBoxDlg::ToggleCredits()
{
    static const int kControls[] = {5030, 5031, IDC_COMPANY, IDC_VERSION, IDC_TEXT, IDC_TITLE};
    if (m_panel) {
        m_panel->close();
        delete m_panel;
        m_panel = nullptr;
        m_creditsButton->setText(Res(u"協作團隊"));
        for (int id : kControls)
            if (QWidget* w = item(id))
                w->show();
        return;
    }
    // Clearing the flag stops the blinking; the letters have to be typed again to bring the word
    // back.
    m_credits = false;
    m_panel = CCreditsPanel::CreatePanel(this);
    m_creditsButton->setText(Res(u"版權信息"));
    for (int id : kControls)
        if (QWidget* w = item(id))
            w->hide();
}

// pos counts lines from 0, and the file is read anew on each call. With three lines, pos 2 gives
// the last one, while pos 3 or a negative pos matches nothing and falls back to the first line
// with pos set to 0.
bool ReadTipLine(const std::string& path, int& pos, std::string& text)
{
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes, 16u << 20))
        return false;
    std::istringstream in(bytes);
    std::string line;
    int index = 0;
    bool found = false;
    std::string first;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (index == 0)
            first = line;
        if (index == pos) {
            text = line;
            found = true;
            break;
        }
        ++index;
    }
    if (!found) {
        pos = 0;
        // An index still at 0 means that getline never delivered a line, so there is no first line
        // to fall back on.
        text = index == 0 ? std::string("Tips文件中没有内容。") : first;
    }
    return true;
}

// pos and startTips are kept as references, so the variables must outlive the dialog. The file is
// read here just to learn whether it can be; ShowTip reads it again.
CTipOfDayDlg::CTipOfDayDlg(const std::string& tipsFile, int& pos, int& startTips, QWidget* parent)
    : plat::Dialog(parent), m_file(tipsFile), m_pos(pos), m_startTips(startTips)
{
    setWindowTitle(Res(u"每日一帖"));
    auto* box = new QVBoxLayout(this);
    QLabel* tip = AddLabel(this, box, IDC_TIP);
    tip->setMinimumSize(320, 120);
    tip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tip->setStyleSheet(u"background: white"_qs);
    auto* check = new QCheckBox(Res(u"系統啟動時顯示"), this);
    SetItemId(check, IDC_STARTUP);
    box->addWidget(check);
    auto* row = new QHBoxLayout;
    QObject::connect(AddButton(this, row, IDC_NEXT, Res(u"下一帖")), &QPushButton::clicked, this, [this] { OnNext(); });
    QObject::connect(AddButton(this, row, IDC_PREVIOUS, Res(u"上一帖")), &QPushButton::clicked, this,
                     [this] { OnPrevious(); });
    row->addStretch();
    AddButton(this, row, IDOK, Res(u"確定"));
    box->addLayout(row);
    std::string bytes;
    m_missing = !plat::ReadWholeFile(m_file, bytes, 16u << 20);
}

BOOL CTipOfDayDlg::OnInitDialog()
{
    CheckDlgButton(IDC_STARTUP, m_startTips ? BST_CHECKED : BST_UNCHECKED);
    if (m_missing) {
        EnableItem(IDC_NEXT, false);
        EnableItem(IDC_PREVIOUS, false);
        static_cast<QLabel*>(item(IDC_TIP))->setText(Res(u"每日一帖文件Tips.txt不存在!"));
        return TRUE;
    }
    ShowTip();
    return TRUE;
}

void CTipOfDayDlg::ShowTip()
{
    std::string line;
    if (!ReadTipLine(m_file, m_pos, line))
        return;
    m_text = "\n   " + line;
    static_cast<QLabel*>(item(IDC_TIP))->setText(ShownText(m_text));
}

// Stepping past the last tip is left to ReadTipLine, which sets m_pos back to 0 and gives the
// first.
void CTipOfDayDlg::OnNext()
{
    ++m_pos;
    ShowTip();
}

void CTipOfDayDlg::OnPrevious()
{
    if (m_pos > 0)
        --m_pos;
    ShowTip();
}

// Only the start-up switch waits for OK. m_pos refers to the caller's variable, so the tip
// position has already moved, whichever way the box is closed.
void CTipOfDayDlg::OnOK()
{
    m_startTips = IsDlgButtonChecked(IDC_STARTUP) == BST_CHECKED ? 1 : 0;
    plat::Dialog::OnOK();
}

// The difference is between yyyymmdd numbers, not a count of days: from 20240215 to 20240315 it is
// exactly 100 and the reminder is due, while 20240314 gives 99 and it is not.
bool UpgradeReminderDue(int32_t today, int32_t lastTime, int shareMode, int useLocalData, int littleFlux)
{
    return !shareMode && !useLocalData && !littleFlux && lastTime > 0 && today - lastTime >= 100;
}

CUpgradeReminderDlg::CUpgradeReminderDlg(QWidget* parent) : plat::Dialog(parent)
{
    setWindowTitle(Res(u"升級提示"));
    auto* box = new QVBoxLayout(this);
    AddLabel(this, box, IDC_TEXT)->setText(Res(u"您已經很久沒有升級本系統了,是否看一看有沒有新的版本?"));
    auto* check = new QCheckBox(Res(u"最近都不要來煩我"), this);
    SetItemId(check, IDC_QUIET);
    box->addWidget(check);
    OkCancelRow(this, box, Res(u"看一看吧"), Res(u"不看"));
}

BOOL CUpgradeReminderDlg::OnInitDialog()
{
    CheckDlgButton(IDC_QUIET, quiet ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CUpgradeReminderDlg::OnOK()
{
    quiet = IsDlgButtonChecked(IDC_QUIET) == BST_CHECKED;
    plat::Dialog::OnOK();
}

// Cancel reads the box too, because RunUpgradeReminder looks at quiet in just that case.
void CUpgradeReminderDlg::OnCancel()
{
    quiet = IsDlgButtonChecked(IDC_QUIET) == BST_CHECKED;
    plat::Dialog::OnCancel();
}

// Shows the dialog without testing the date; UpgradeReminderDue is the separate test. last is a
// reference into the user settings, so assigning it changes them in memory before the ini write. A
// Cancel without the tick writes the old date back, so the reminder can come again.
void RunUpgradeReminder(HWND mainWindow, int32_t today, const std::string& userIni, int (*run)(CUpgradeReminderDlg&))
{
    int& last = UserSettings().LastTime;
    CUpgradeReminderDlg dlg(plat::FromHandle(mainWindow) ? plat::FromHandle(mainWindow)->widget() : nullptr);
    const int r = run ? run(dlg) : dlg.DoModal();
    if (r == IDOK) {
        last = today;
        if (mainWindow)
            SendMessage(mainWindow, WM_COMMAND, 33296, 0);
    } else if (dlg.quiet) {
        last = today;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", last);
    WritePrivateProfileStringA("LevelUp", "LastTime", text, userIni.c_str());
}

// m_name is the caller's setting and changes only in OnOK; m_current is a working copy that
// follows the clicks, so Cancel leaves the setting untouched.
CInitialLayoutDlg::CInitialLayoutDlg(std::string& layoutName, QWidget* parent)
    : plat::Dialog(parent), m_name(layoutName), m_current(layoutName)
{
    setWindowTitle(Res(u"設置初始版面"));
    auto* box = new QVBoxLayout(this);
    m_use = new QCheckBox(Res(u"以定制版面為初始進入版面"), this);
    SetItemId(m_use, IDC_USE);
    box->addWidget(m_use);
    m_list = new QTreeWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({ShownText("版面简称"), ShownText("版面名称"), ShownText("快捷键")});
    m_list->setColumnWidth(0, 80);
    m_list->setColumnWidth(1, 110);
    m_list->setColumnWidth(2, 60);
    box->addWidget(m_list);
    OkCancelRow(this, box, Res(u"確定"), Res(u"取消"));
    QObject::connect(m_use, &QCheckBox::toggled, this, [this] { OnUseToggled(); });
    QObject::connect(m_list, &QTreeWidget::itemClicked, this,
                     [this](QTreeWidgetItem* it) { OnListClick(m_list->indexOfTopLevelItem(it)); });
    resize(300, 320);
}

BOOL CInitialLayoutDlg::OnInitDialog()
{
    // setChecked emits toggled, and so fills the list, only when the state changes. With an empty
    // name the box stays unticked and nothing is emitted, hence the explicit Refill.
    m_use->setChecked(!m_name.empty());
    Refill();
    return TRUE;
}

// Adds one row per entry of CustomLayoutList in the same order, since OnListClick and OnOK use a
// row as an index into it. A name that matches no layout selects the first row.
void CInitialLayoutDlg::Refill()
{
    m_list->clear();
    const std::vector<CustomLayoutEntry>& layouts = CustomLayoutList();
    int selected = 0;
    for (size_t i = 0; i < layouts.size(); ++i) {
        const CustomLayoutEntry& e = layouts[i];
        auto* it = new QTreeWidgetItem(m_list);
        it->setText(0, ShownText(e.title));
        it->setText(1, ShownText(e.name));
        it->setText(2, QString::fromLatin1(("." + FormatThreeDigitNumber(e.number)).c_str()));
        if (e.name == m_current)
            selected = static_cast<int>(i);
    }
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(selected));
    m_list->setEnabled(m_use->isChecked());
}

void CInitialLayoutDlg::OnListClick(int row)
{
    const std::vector<CustomLayoutEntry>& layouts = CustomLayoutList();
    if (row < 0 || row >= static_cast<int>(layouts.size()))
        return;
    m_current = layouts[static_cast<size_t>(row)].name;
    Refill();
}

void CInitialLayoutDlg::OnUseToggled() { Refill(); }

void CInitialLayoutDlg::OnOK()
{
    if (m_use->isChecked()) {
        // Reads the selected row and not m_current, since the arrow keys can move the selection
        // without a click. With no layouts the row is -1 and the old name is kept.
        const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
        const std::vector<CustomLayoutEntry>& layouts = CustomLayoutList();
        if (row >= 0 && row < static_cast<int>(layouts.size()))
            m_name = layouts[static_cast<size_t>(row)].name;
        AppMessageBox(GetSafeHwnd(), "提示:你设置的初始版面下次系统进入后才能生效!", MB_OK | MB_ICONINFORMATION);
    } else {
        m_name.clear();
    }
    plat::Dialog::OnOK();
}

CCountdownDlg::CCountdownDlg(QWidget* parent) : plat::Dialog(parent)
{
    setWindowTitle(Res(u"請等待..."));
    auto* box = new QVBoxLayout(this);
    auto* message = new CLinkStatic(this, IDC_MESSAGE);
    message->setMinimumSize(280, 40);
    box->addWidget(message);
    auto* count = new CLinkStatic(this, IDC_COUNT);
    count->setMinimumHeight(20);
    box->addWidget(count);
    OkCancelRow(this, box, Res(u"確定"), QString());
}

std::string CCountdownDlg::CountText() const { return m_count; }

// caption and message are read here, so they must be set before the dialog runs. The count stays
// blank until the first tick, one second later.
BOOL CCountdownDlg::OnInitDialog()
{
    auto* message = static_cast<CLinkStatic*>(item(IDC_MESSAGE));
    message->SetTextColour(0x0000FF);
    static_cast<CLinkStatic*>(item(IDC_COUNT))->SetTextColour(0xFF0000);
    SetWindowTextFromString(message, ConvertText(this->message.c_str()));
    setWindowTitle(ShownText(caption));
    SetTimer(kTimerId, 1000);
    return TRUE;
}

// Counts down before showing: 60 becomes "00:59" at the first tick, and 61 becomes "01:00". The
// tick that reaches 0 closes the dialog as OK would. The clamp serves a start value of 0 or less,
// which would otherwise print a negative time.
void CCountdownDlg::Tick()
{
    --seconds;
    const int s = std::max(seconds, 0);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
    m_count = text;
    SetWindowTextFromString(static_cast<CLinkStatic*>(item(IDC_COUNT)), m_count);
    if (seconds <= 0) {
        // Stopped before OnOK so that no further tick reaches a dialog that is closing.
        KillTimer(kTimerId);
        OnOK();
    }
}

LRESULT CCountdownDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kTimerId) {
        Tick();
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

CCheckPromptDlg::CCheckPromptDlg(QWidget* parent, int checkId, bool withCancel)
    : plat::Dialog(parent), m_checkId(checkId)
{
    setWindowTitle(Res(u"提示"));
    auto* box = new QVBoxLayout(this);
    AddLabel(this, box, IDC_MESSAGE)->setMinimumWidth(280);
    auto* check = new QCheckBox(this);
    SetItemId(check, checkId);
    box->addWidget(check);
    OkCancelRow(this, box, Res(u"確定"), withCancel ? Res(u"取消") : QString());
}

BOOL CCheckPromptDlg::OnInitDialog()
{
    static_cast<QLabel*>(item(IDC_MESSAGE))->setText(ShownText(message));
    auto* check = static_cast<QCheckBox*>(item(m_checkId));
    check->setText(ShownText(checkText));
    check->setChecked(checked != 0);
    // CheckShown is pure virtual in this class, so it is asked here, once the derived object is
    // complete, and not in the constructor.
    check->setVisible(CheckShown());
    return TRUE;
}

void CCheckPromptDlg::OnOK()
{
    checked = IsDlgButtonChecked(m_checkId) == BST_CHECKED;
    plat::Dialog::OnOK();
}

// The state is kept on Cancel as well, so a caller can honour the tick whichever button closed the
// prompt.
void CCheckPromptDlg::OnCancel()
{
    checked = IsDlgButtonChecked(m_checkId) == BST_CHECKED;
    plat::Dialog::OnCancel();
}

// Characters count, not bytes: a single Chinese character takes two bytes but counts 1 and leaves
// the box hidden.
bool CAskAgainDlg::CheckShown() const { return CharCount(checkText) >= 2; }

CInputTextDlg::CInputTextDlg(QWidget* parent) : plat::Dialog(parent)
{
    auto* box = new QVBoxLayout(this);
    AddLabel(this, box, IDC_PROMPT);
    auto* edit = new QLineEdit(this);
    SetItemId(edit, IDC_EDIT);
    box->addWidget(edit);
    OkCancelRow(this, box, Res(u"確定"), Res(u"取消"));
}

// result goes in as well as out: the caller's value is the edit's first text. It is decoded
// straight from GBK, without ConvertText, because OnOK encodes the field back to GBK.
BOOL CInputTextDlg::OnInitDialog()
{
    setWindowTitle(ShownText(title));
    static_cast<QLabel*>(item(IDC_PROMPT))->setText(ShownText(prompt));
    static_cast<QLineEdit*>(item(IDC_EDIT))->setText(plat::DecodeText(936, result.c_str()));
    return TRUE;
}

void CInputTextDlg::OnOK()
{
    result = plat::EncodeText(936, static_cast<QLineEdit*>(item(IDC_EDIT))->text());
    plat::Dialog::OnOK();
}

CNewStockDebugDlg::CNewStockDebugDlg(QWidget* parent) : plat::Dialog(parent)
{
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* oldCode = new QLineEdit(this);
    SetItemId(oldCode, IDC_OLD);
    oldCode->setMaxLength(6);
    auto* newCode = new QLineEdit(this);
    SetItemId(newCode, IDC_NEW);
    newCode->setMaxLength(6);
    row->addWidget(oldCode);
    row->addWidget(new QLabel(Res(u"換成"), this));
    row->addWidget(newCode);
    AddButton(this, row, IDOK, Res(u"更換"));
    box->addLayout(row);
    box->addWidget(new QLabel(Res(u"當日及當日以后變動的股本變遷:"), this));
    m_list = new QListWidget(this);
    SetItemId(m_list, IDC_LIST);
    box->addWidget(m_list);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* it) { OnListDoubleClick(m_list->row(it)); });
}

BOOL CNewStockDebugDlg::OnInitDialog()
{
    setWindowTitle(Res(u"調試界面(非專業人員慎用)"));
    m_list->clear();
    CStockDataStore* store = StockStore();
    CBaseInfoStore* info = store ? GetBaseInfoStore(store) : nullptr;
    if (!info)
        return TRUE;
    std::vector<CapitalChangeRecord> changes(kMaxChanges);
    // The clamp keeps the loop inside the buffer and treats a negative count as none.
    const int n = std::clamp(info->GetTodayCapitalChanges(changes.data(), kMaxChanges), 0, kMaxChanges);
    // Each security once, in the order of its first change.
    std::vector<std::string> seen;
    for (int i = 0; i < n; ++i) {
        const CapitalChangeRecord& r = changes[static_cast<size_t>(i)];
        // The market byte is part of the key, so the same code in two markets counts as two
        // securities.
        std::string key(1, static_cast<char>(r.market));
        key.append(r.code, 6);
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(key);
        // A code may fill all six bytes without a terminator; strnlen stops there.
        const std::string code(r.code, strnlen(r.code, 6));
        const int16_t number = store->GetNumberByCode(code.c_str());
        const StockRecord* rec = number >= 0 ? store->GetStock(number) : nullptr;
        if (!rec)
            continue;
        // The table's names are already in the display script.
        char line[40];
        std::snprintf(line, sizeof line, "%s-%s", code.c_str(), std::string(rec->name, strnlen(rec->name, sizeof rec->name)).c_str());
        auto* item = new QListWidgetItem(plat::DecodeText(950, line), m_list);
        // Skipped changes make a row differ from its index in changes, so the line carries the
        // security's number for the double click.
        item->setData(Qt::UserRole, static_cast<int>(number));
    }
    return TRUE;
}

void CNewStockDebugDlg::OnListDoubleClick(int row)
{
    QListWidgetItem* item = m_list->item(row);
    CStockDataStore* store = StockStore();
    const StockRecord* rec = item && store ? store->GetStock(static_cast<int16_t>(item->data(Qt::UserRole).toInt())) : nullptr;
    if (!rec)
        return;
    const std::string code(rec->code, strnlen(rec->code, sizeof rec->code));
    OpenStockChart(code.c_str(), rec->market, 0);
    KeepShown(SecurityView::Chart, SecurityRef{code, static_cast<int16_t>(rec->market)});
    UserSettings().CurrentJBM = -1;
    if (CTerminalView* txt = GetViewByKind("Txt"))
        txt->ShowCurrentSecurity();
}

// The base OnOK is not called, which keeps the dialog open. Equal codes, a missing store or an
// unknown old code change nothing.
void CNewStockDebugDlg::OnOK()
{
    const std::string oldCode = plat::EncodeText(936, static_cast<QLineEdit*>(item(IDC_OLD))->text().trimmed());
    const std::string newCode = plat::EncodeText(936, static_cast<QLineEdit*>(item(IDC_NEW))->text().trimmed());
    CStockDataStore* store = StockStore();
    if (oldCode == newCode || !store)
        return;
    StockRecord* rec = store->FindStockAnyMarket(oldCode.c_str());
    if (!rec)
        return;
    // Clearing first removes the tail of a longer old code: "600001" replaced by "8001" ends in
    // zero bytes.
    std::memset(rec->code, 0, sizeof rec->code);
    std::memcpy(rec->code, newCode.data(), std::min(newCode.size(), size_t{6}));
    // The indexes still hold the old code, so they are rebuilt before the base data is loaded.
    store->RebuildCodeIndexes();
    LoadBaseDbf();
    codesChanged = true;
}
