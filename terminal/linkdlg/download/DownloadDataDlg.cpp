/*
 * Lets the user choose kinds of data, date ranges and securities on four tabs and runs the
 * download through m_download. The widgets show one tab at a time, while m_lists and the date
 * members hold the state of the tabs: StoreDates saves the visible dates before a switch, and
 * SetUpTab shows and enables what belongs to the new tab. OnOK gathers all this into a
 * DownloadChoice and starts the run, or offers to cancel one already going. During a run OnHqReply
 * passes replies to m_download, which reports back through Status, Progress, Running and the other
 * view methods, with m_replyTimer watching for a missing answer.
 */
#include "terminal/linkdlg/download/DownloadDataDlg.h"

#include "shared/ui/AppMessageBox.h"
#include "shared/ui/PercentProgressCtrl.h"
#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/MessagePump.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/market/StockDataStore.h"

#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char kAskPartial[] = "下载部分股票的数据,可能会造成全市场选股和排行的片面性,\r\n您确定吗?";
const char kNoMin5[] = "当前行情主站不允许下载5分钟数据!";
const char kAskCancel[] = "您确定取消下载吗？";
const char kPickSource[] = "下载主站中有多种基本资料,请选择一种:";

CDownloadDataDlg* g_activeDownloadDataDlg = nullptr;
// Created empty on first use and shared by all dialogs. OnAdd does nothing while it is unset,
// whereas an unset source picker is replaced by an input dialog in OnOK.
CDownloadDataDlg::SecurityPicker& Picker()
{
    static CDownloadDataDlg::SecurityPicker picker;
    return picker;
}
CDownloadDataDlg::SourcePicker& Sources()
{
    static CDownloadDataDlg::SourcePicker picker;
    return picker;
}

QString ToDisplay(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// Dates are kept as decimal yyyymmdd numbers. 20010203 gives 20010203 / 10000 = 2001, 200102 % 100
// = 2 and 20010203 % 100 = 3; FromDate puts the parts together again.
QDate ToDate(int32_t d) { return QDate(d / 10000, d / 100 % 100, d % 100); }
int32_t FromDate(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

QCheckBox* Box(QWidget* parent, int id, const char16_t* text)
{
    auto* b = new QCheckBox(QString::fromUtf16(text), parent);
    plat::Dialog::SetItemId(b, id);
    return b;
}

} // namespace

void CDownloadDataDlg::SetSecurityPicker(SecurityPicker picker) { Picker() = std::move(picker); }
void CDownloadDataDlg::SetSourcePicker(SourcePicker picker) { Sources() = std::move(picker); }
CDownloadDataDlg* CDownloadDataDlg::Active() { return g_activeDownloadDataDlg; }

void CDownloadDataDlg::DownloadNow(HWND parent)
{
    plat::Wnd* owner = plat::FromHandle(parent);
    CDownloadDataDlg dlg(owner ? owner->widget() : nullptr);
    // Must come before DoModal, since OnInitDialog reads the flag to decide whether to start by
    // itself. The call returns when the dialog has closed.
    dlg.SetDownloadNow(true);
    dlg.DoModal();
}

CDownloadDataDlg::CDownloadDataDlg(QWidget* parent, CHqProtocol* protocol)
    : plat::Dialog(parent), m_download(protocol ? protocol : HqProtocol(), this)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"盤后數據下載"));
    const std::string userIni = AppGlobals().userFolder + "user.ini";
    const std::string connectCfg = AppGlobals().programFolder + "connect.cfg";
    SetHasExDay(GetPrivateProfileInt("Other", "HasExDay", 0, connectCfg.c_str()) != 0);
    const HqServerState& server = HqServer();
    // Needs the user's setting, which is on by default, the server's 0x08 flag and its indexed
    // information together. It is worked out once, when the dialog is built, and OnOK adds the
    // test for a live link.
    m_segmented = GetPrivateProfileInt("Other", "F10Segment", 1, userIni.c_str()) != 0 && (server.flags & 0x08)
                  && server.indexedInfo;

    m_tabs = new QTabBar(this);
    SetItemId(m_tabs, IDC_TABS);
    // A tab's position is stored in m_tab, which is compared with the kList constants and indexes
    // m_lists, so this order has to stay in line with them.
    for (const char16_t* t : {u"日線數據", u"5分鐘數據", u"分時圖數據", u"基本資料"})
        m_tabs->addTab(QString::fromUtf16(t));
    auto* day = Box(this, IDC_DAY, u"日線和行情數據");
    auto* exDay = Box(this, IDC_EXDAY, u"日線擴展數據");
    auto* min5 = Box(this, IDC_MIN5, u"5分鐘分析數據");
    auto* intraday = Box(this, IDC_INTRADAY, u"當日分時圖數據(僅供當天脫機分析使用)");
    auto* info = Box(this, IDC_INFO, u"基本資料");
    auto* all = Box(this, IDC_ALL, u"下載所有股票的數據");
    m_start = new QDateEdit(this);
    SetItemId(m_start, IDC_START_DATE);
    m_end = new QDateEdit(this);
    SetItemId(m_end, IDC_END_DATE);
    for (QDateEdit* e : {m_start, m_end}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
    }
    auto* tilde = new QLabel(QString::fromUtf16(u"～"), this);
    SetItemId(tilde, IDC_TILDE);
    m_listView = new QTreeWidget(this);
    SetItemId(m_listView, IDC_LIST);
    m_listView->setRootIsDecorated(false);
    m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView->setHeaderLabels({QString::fromUtf16(u"股票代碼"), QString::fromUtf16(u"股票名稱")});
    m_listView->header()->resizeSection(0, 60);
    m_listView->header()->resizeSection(1, 65);
    auto* add = new QPushButton(QString::fromUtf16(u"添加股票"), this);
    SetItemId(add, IDC_ADD);
    auto* remove = new QPushButton(QString::fromUtf16(u"移去股票"), this);
    SetItemId(remove, IDC_REMOVE);
    auto* status = new QLabel(this);
    SetItemId(status, IDC_STATUS);
    auto* explain = new QLabel(QString::fromUtf16(u"下載的數據存放在本機,供脫機分析使用"), this);
    SetItemId(explain, IDC_EXPLAIN);
    explain->setWordWrap(true);
    m_progress = new CPercentProgressCtrl(this, IDC_PROGRESS);
    m_progress->setMinimumHeight(16);
    auto* start = new QPushButton(QString::fromUtf16(u"開始下載"), this);
    SetItemId(start, IDOK);
    auto* close = new QPushButton(QString::fromUtf16(u"關閉"), this);
    SetItemId(close, IDCANCEL);

    auto* dates = new QHBoxLayout;
    dates->addWidget(m_start);
    dates->addWidget(tilde);
    dates->addWidget(m_end);
    auto* left = new QVBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(day), static_cast<QWidget*>(exDay), static_cast<QWidget*>(min5),
                       static_cast<QWidget*>(intraday), static_cast<QWidget*>(info)})
        left->addWidget(w);
    left->addLayout(dates);
    left->addWidget(all);
    left->addStretch();
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(add);
    listButtons->addWidget(remove);
    auto* right = new QVBoxLayout;
    right->addWidget(m_listView);
    right->addLayout(listButtons);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(close);
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_tabs);
    top->addLayout(body);
    top->addWidget(status);
    top->addWidget(explain);
    top->addWidget(m_progress);
    top->addLayout(buttons);

    // Connected only after the tabs were added, because QTabBar reports the first tab added as a
    // change of the current one.
    QObject::connect(m_tabs, &QTabBar::currentChanged, this, [this](int t) { OnTabChange(t); });
    QObject::connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    QObject::connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    // clicked is emitted for user clicks and not by setChecked, so these handlers do not run when
    // a box is merely set from code.
    QObject::connect(day, &QCheckBox::clicked, this, [this] { OnDayBox(); });
    QObject::connect(exDay, &QCheckBox::clicked, this, [this] { OnDayBox(); });
    QObject::connect(min5, &QCheckBox::clicked, this, [this] { OnMin5Box(); });
    QObject::connect(all, &QCheckBox::clicked, this, [this] { OnAllBox(); });
    m_replyTimer.setSingleShot(true);
    QObject::connect(&m_replyTimer, &QTimer::timeout, this, [this] { OnReplyTimer(); });
    g_activeDownloadDataDlg = this;
}

CDownloadDataDlg::~CDownloadDataDlg()
{
    if (g_activeDownloadDataDlg == this)
        g_activeDownloadDataDlg = nullptr;
    // A dialog destroyed in mid-run would otherwise leave the shared flag saying that a download
    // is still going on.
    if (m_download.Running())
        DownloadFlags().downloading = false;
}

BOOL CDownloadDataDlg::OnInitDialog()
{
    item(IDC_STATUS)->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    item(IDC_EXPLAIN)->setStyleSheet(QStringLiteral("color: rgb(0, 64, 64);"));
    SetDateCtrlWideRange(m_start);
    SetDateCtrlWideRange(m_end);
    const int32_t dataDate = TableState().dataDate;
    // Capped so that the start never lies after the end. If the next weekday is 20010206 and
    // dataDate is 20010205, both ends become 20010205.
    m_dayStart = std::min(GetNextWeekday(GetLastLocalDayDate()), dataDate);
    m_dayEnd = dataDate;
    m_tab = 0;
    // Ticked before FillAll, which reads this box to decide whether the lists are filled or left
    // empty.
    CheckDlgButton(IDC_ALL, BST_CHECKED);
    FillAll();
    SetUpTab();
    if (m_downloadNow) {
        CheckDlgButton(IDC_DAY, BST_CHECKED);
        // Repeated because the dates are enabled only while a day box is ticked, and the tick was
        // set after the first set-up.
        SetUpTab();
        // The zero timer puts the start off until the event loop runs again, so this method has
        // returned before the download begins.
        QTimer::singleShot(0, this, [this] { OnOK(); });
    }
    return TRUE;
}

void CDownloadDataDlg::FillAll()
{
    // Only the two dated tabs follow the box for all securities; the intraday and information
    // lists keep what the user added.
    m_lists[kListDay].clear();
    m_lists[kListMin5].clear();
    if (IsDlgButtonChecked(IDC_ALL)) {
        m_lists[kListDay] = CDataDownload::AllSecurities(true);
        m_lists[kListMin5] = m_lists[kListDay];
    }
}

void CDownloadDataDlg::StoreDates()
{
    // On the other two tabs the date fields are hidden and still hold the values of an earlier
    // tab, so nothing is stored from them.
    if (m_tab == kListDay) {
        m_dayStart = FromDate(m_start->date());
        m_dayEnd = FromDate(m_end->date());
    } else if (m_tab == kListMin5) {
        m_min5Start = FromDate(m_start->date());
        m_min5End = FromDate(m_end->date());
    }
}

void CDownloadDataDlg::ShowRange(int32_t start, int32_t end)
{
    // Zero means that no date is known, and the field then keeps what it shows.
    if (start > 0)
        m_start->setDate(ToDate(start));
    if (end > 0)
        m_end->setDate(ToDate(end));
}

void CDownloadDataDlg::OnTabChange(int tab)
{
    if (tab < 0 || tab > 3 || tab == m_tab)
        return;
    // Has to run before m_tab changes, since m_tab decides which pair of members receives the
    // visible dates.
    StoreDates();
    m_tab = tab;
    SetUpTab();
}

void CDownloadDataDlg::SetUpTab()
{
    const bool dated = m_tab == kListDay || m_tab == kListMin5;
    ShowItem(IDC_DAY, m_tab == kListDay);
    ShowItem(IDC_EXDAY, m_tab == kListDay && m_hasExDay);
    ShowItem(IDC_MIN5, m_tab == kListMin5);
    ShowItem(IDC_INTRADAY, m_tab == kListIntraday);
    ShowItem(IDC_INFO, m_tab == kListInfo);
    for (int id : {IDC_START_DATE, IDC_END_DATE, IDC_TILDE, IDC_ALL})
        ShowItem(id, dated);
    const bool running = m_download.Running();
    if (m_tab == kListDay) {
        ShowRange(m_dayStart, m_dayEnd);
        const bool on = IsDlgButtonChecked(IDC_DAY) || IsDlgButtonChecked(IDC_EXDAY);
        for (int id : {IDC_START_DATE, IDC_END_DATE, IDC_ALL})
            EnableItem(id, on && !running);
    } else if (m_tab == kListMin5) {
        // The 5-minute range is worked out when this tab is first shown and kept from then on,
        // including the user's edits. The start is capped by dataDate, as for the day range.
        if (m_min5Start == 0 || m_min5End == 0) {
            const int32_t dataDate = TableState().dataDate;
            m_min5Start = std::min(dataDate, GetLastLocal5MinDate(nullptr));
            m_min5End = dataDate;
        }
        ShowRange(m_min5Start, m_min5End);
        for (int id : {IDC_START_DATE, IDC_END_DATE, IDC_ALL})
            EnableItem(id, IsDlgButtonChecked(IDC_MIN5) && !running);
    }
    // The box for all securities counts only on the dated tabs; on the others the list can be
    // edited whenever no download is running.
    const bool editable = dated ? !IsDlgButtonChecked(IDC_ALL) : true;
    EnableItem(IDC_ADD, editable && !running);
    EnableItem(IDC_REMOVE, editable && !running);
    if (m_tabs->currentIndex() != m_tab) {
        // Without the blocker the new index would come back through OnTabChange.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_tab);
    }
    FillList();
}

void CDownloadDataDlg::FillList()
{
    m_listView->clear();
    CStockDataStore* store = StockStore();
    if (!store)
        return;
    QList<QTreeWidgetItem*> rows;
    for (int16_t number : m_lists[m_tab]) {
        const StockRecord* s = store->GetStock(number);
        // A number unknown to the store stays in m_lists and is still part of the download choice,
        // but gets no row.
        if (!s)
            continue;
        auto* row = new QTreeWidgetItem;
        row->setText(0, QString::fromLatin1(s->code, static_cast<int>(strnlen(s->code, 6))));
        // Names are display text once the table is loaded.
        row->setText(1, plat::DecodeText(950, s->name, static_cast<int>(strnlen(s->name, sizeof s->name))));
        // OnRemove reads the number back from here, so it does not depend on the row order or the
        // text shown.
        row->setData(0, Qt::UserRole, static_cast<int>(number));
        rows.append(row);
    }
    m_listView->addTopLevelItems(rows);
}

void CDownloadDataDlg::OnAdd()
{
    if (!Picker())
        return;
    // Bound before the picker runs, so its answer goes to the tab that was open when the user
    // asked.
    auto& list = m_lists[m_tab];
    for (int16_t number : Picker()(this)) {
        // Once the list is full the remaining numbers are passed over. Duplicates are dropped
        // below.
        if (number < 0 || number >= 10000 || static_cast<int>(list.size()) >= kDownloadMaxList)
            continue;
        if (std::find(list.begin(), list.end(), number) == list.end())
            list.push_back(number);
    }
    FillList();
}

void CDownloadDataDlg::OnRemove()
{
    std::vector<int16_t> drop;
    for (QTreeWidgetItem* row : m_listView->selectedItems())
        drop.push_back(static_cast<int16_t>(row->data(0, Qt::UserRole).toInt()));
    auto& list = m_lists[m_tab];
    // m_lists is the state that counts and the rows are rebuilt from it, so the numbers are
    // gathered first and no item is deleted singly.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](int16_t n) { return std::find(drop.begin(), drop.end(), n) != drop.end(); }),
               list.end());
    FillList();
}

void CDownloadDataDlg::OnDayBox()
{
    const bool on = IsDlgButtonChecked(IDC_DAY) || IsDlgButtonChecked(IDC_EXDAY);
    // Running is not tested here because EnableControls disables both day boxes during a download.
    for (int id : {IDC_START_DATE, IDC_END_DATE, IDC_ALL})
        EnableItem(id, on);
}

void CDownloadDataDlg::OnMin5Box()
{
    // A server without the newer list protocol refuses this choice. The tick is taken back first,
    // so the state read below turns the dates off as well.
    if (IsDlgButtonChecked(IDC_MIN5) && !HqServer().NewerListProtocol()) {
        CheckDlgButton(IDC_MIN5, BST_UNCHECKED);
        AppMessageBox(GetSafeHwnd(), kNoMin5, MB_OK | MB_ICONWARNING);
    }
    const bool on = IsDlgButtonChecked(IDC_MIN5);
    for (int id : {IDC_START_DATE, IDC_END_DATE, IDC_ALL})
        EnableItem(id, on);
}

void CDownloadDataDlg::OnAllBox()
{
    // Clearing the box asks for consent, and a refusal puts the tick back. The state is therefore
    // read again on the next line.
    if (!IsDlgButtonChecked(IDC_ALL) && AppMessageBox(GetSafeHwnd(), kAskPartial, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        CheckDlgButton(IDC_ALL, BST_CHECKED);
    const bool all = IsDlgButtonChecked(IDC_ALL);
    EnableItem(IDC_ADD, !all);
    EnableItem(IDC_REMOVE, !all);
    // Both dated lists share this box: ticking it replaces securities picked by hand with the full
    // list, and clearing it leaves both lists empty.
    m_lists[kListDay].clear();
    m_lists[kListMin5].clear();
    if (all) {
        m_lists[kListDay] = CDataDownload::AllSecurities(false);
        m_lists[kListMin5] = m_lists[kListDay];
    }
    FillList();
}

void CDownloadDataDlg::OnOK()
{
    // The same button starts and cancels, so a press during a run asks first and then only stops
    // the download; the dialog stays open.
    if (m_download.Running()) {
        if (AppMessageBox(GetSafeHwnd(), kAskCancel, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
        m_download.Cancel();
        return;
    }
    if (!TableState().online)
        return;
    // Takes in the dates on the visible tab. Those of the other dated tab were stored when the
    // user left it.
    StoreDates();
    DownloadChoice c;
    c.day = IsDlgButtonChecked(IDC_DAY);
    c.exDay = m_hasExDay && IsDlgButtonChecked(IDC_EXDAY);
    c.min5 = IsDlgButtonChecked(IDC_MIN5);
    c.intraday = IsDlgButtonChecked(IDC_INTRADAY);
    c.info = IsDlgButtonChecked(IDC_INFO);
    c.allSecurities = IsDlgButtonChecked(IDC_ALL);
    c.dayStart = m_dayStart;
    c.dayEnd = m_dayEnd;
    c.min5Start = m_min5Start;
    c.min5End = m_min5End;
    // The choices of all four tabs are passed on, not just those of the visible one.
    for (int t = 0; t < 4; ++t)
        c.lists[t] = m_lists[t];
    const HqServerState& server = HqServer();
    // The user is asked only if information is wanted for at least one security and the server
    // offers more than one source.
    if (c.info && !c.lists[kListInfo].empty() && server.infoSourceCount > 1) {
        std::vector<std::string> names;
        // The count and the list of names may differ, and the smaller one wins: 3 sources with 2
        // names give 2 entries.
        for (int i = 0; i < std::min<int>(server.infoSourceCount, static_cast<int>(server.infoSourceNames.size())); ++i)
            names.push_back(ConvertText(server.infoSourceNames[static_cast<size_t>(i)].c_str()));
        int chosen = 0;
        if (Sources()) {
            chosen = Sources()(this, ConvertText(kPickSource), names);
        } else {
            QStringList items;
            for (const std::string& n : names)
                items << plat::DecodeText(950, n.c_str());
            bool ok = false;
            const QString pick = QInputDialog::getItem(this, windowTitle(), ToDisplay(kPickSource), items, 0, false, &ok);
            // Cancelling gives -1, as a set source picker may also return, and the download is
            // then not started.
            chosen = ok ? static_cast<int>(items.indexOf(pick)) : -1;
        }
        if (chosen < 0)
            return;
        c.infoSource = chosen;
    }
    // The link is tested again because the question about the source may have kept the dialog
    // waiting since the first test.
    m_download.Start(c, m_segmented && TableState().online);
}

void CDownloadDataDlg::OnCancel()
{
    // Not while a download runs on a live link.
    if (m_download.Running() && TableState().online)
        return;
    // With the link down this is reached even in mid-run, so the timer may still be going; the
    // destructor then clears the shared download flag.
    m_replyTimer.stop();
    EndDialog(IDCANCEL);
}

void CDownloadDataDlg::OnHqReply(uint16_t tag, int16_t routing, const uint8_t* body, int length)
{
    // Only the reply to the latest request ends the wait. Others are still handed to m_download,
    // but the timer goes on.
    if (m_download.Running() && tag == m_download.LastTag())
        m_replyTimer.stop();
    m_download.OnReply(tag, routing, body, length);
}

void CDownloadDataDlg::Status(const std::string& text) { SetDlgItemText(IDC_STATUS, ConvertText(text.c_str())); }

void CDownloadDataDlg::Progress(int range, int position)
{
    m_progress->SetRange32(0, std::max(range, 0));
    m_progress->SetPos(position);
}

int CDownloadDataDlg::Ask(const char* text, UINT type) { return AppMessageBox(GetSafeHwnd(), text, type); }

void CDownloadDataDlg::EnableControls(bool enable)
{
    EnableItem(IDCANCEL, enable);
    EnableItem(IDC_TABS, enable);
    for (int id : {IDC_DAY, IDC_EXDAY, IDC_MIN5, IDC_INTRADAY, IDC_INFO})
        EnableItem(id, enable);
    // Works one way only: dates and list buttons are switched off here, while switching them on
    // depends on the tab and its boxes and is left to SetUpTab. IDOK is left out because it serves
    // as the cancel button during a run.
    if (!enable) {
        for (int id : {IDC_START_DATE, IDC_END_DATE, IDC_ALL})
            EnableItem(id, false);
        if (m_tab != kListDay) {
            EnableItem(IDC_ADD, false);
            EnableItem(IDC_REMOVE, false);
        }
    }
}

void CDownloadDataDlg::Running(bool running)
{
    SetDlgItemText(IDOK, ConvertText(running ? "取消下载" : "开始下载"));
    EnableControls(!running);
    if (running)
        return;
    m_replyTimer.stop();
    // Follows EnableControls, which does not bring back the dates and list buttons; this sets them
    // for the current tab.
    SetUpTab();
    // A dialog opened by DownloadNow closes itself when the run ends, with IDOK only if it
    // finished.
    if (m_downloadNow)
        EndDialog(m_download.end() == CDataDownload::End::Finished ? IDOK : IDCANCEL);
}

void CDownloadDataDlg::ShowTab(int tab)
{
    if (tab == m_tab)
        return;
    // Same order as in OnTabChange, dates before m_tab, with the tab bar's signal blocked so that
    // the switch is handled once. tab must be 0 to 3, as FillList uses it as an index.
    StoreDates();
    m_tab = tab;
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(tab);
    SetUpTab();
    EnableControls(!m_download.Running());
}

void CDownloadDataDlg::Beeps()
{
    QApplication::beep();
    QApplication::beep();
}

int CDownloadDataDlg::Pump() { return PumpMessages(); }

// Starting a timer that is already active restarts it, so each request gets the full waiting time.
void CDownloadDataDlg::RequestSent() { m_replyTimer.start(kReplyWaitMs); }
