/*
 * Shows a live list of warnings in a modeless tool window, for the radar, the condition warnings,
 * or the server warnings with an optional favourites-only variant. BuildWarnRows turns the stored
 * records into rows, newest first, and FillList puts them in the tree while keeping the same rows
 * in m_rows for the actions on them. A new-warning message only marks the list as stale, and a
 * one-second timer does the refill. Closing goes through OnCancel, which saves size and position,
 * stops the timer, tells the frame and schedules the deletion. The mode chosen at construction
 * decides the data source, captions, columns, commands and stored position.
 */
#include "terminal/warnings/WarnGPDlg.h"
#include "terminal/blocks/BlockChooserDialogs.h"
#include "terminal/view/ToolWindows.h"

#include "terminal/warnings/RemoteWarnQueryDlg.h"
#include "terminal/warnings/WarnRecords.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/desktop/Screen.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/view/ListExport.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewKinds.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/frame/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Window sizes per mode (radar, condition, server, server favourites) for
// the life of the process.
QSize g_warnSizes[4];

// The conditional applies to the whole test, so slot 3 is for mode 2 with favourites, and other
// windows use their mode clamped to 0..2.
int SizeSlot(int mode, bool favourites) { return mode == 2 && favourites ? 3 : std::clamp(mode, 0, 2); }

std::string UserIni() { return AppGlobals().userFolder + "user.ini"; }

QString Big5Text(const char* gbk) { return WarnDisplay(gbk); }

std::string Hm(int hour, int minute)
{
    // The remainders keep each part to two digits, so the text fits the buffer: 9 and 5 give
    // "09:05".
    char t[16];
    std::snprintf(t, sizeof t, "%02d:%02d", hour % 100, minute % 100);
    return t;
}

// A plain chooser of the favourites, the condition results and the user
// blocks, where no block dialog is lent.
bool WarnPlainBlockChoice(QWidget* parent, int* block)
{
    QDialog dlg(parent);
    dlg.setWindowTitle(Big5Text("选择板块"));
    auto* box = new QVBoxLayout(&dlg);
    auto* list = new QListWidget(&dlg);
    // These two entries must stay ahead of the user blocks, because the result is the row less 2:
    // favourites give -2, the condition results -1, and the first user block 0. The blocks must
    // also keep the order of UserBlockList().
    list->addItem(Big5Text("自选股"));
    list->addItem(Big5Text("条件股"));
    for (const UserBlockEntry& b : UserBlockList())
        list->addItem(WarnDisplay(b.name));
    list->setCurrentRow(0);
    box->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
    box->addWidget(buttons);
    // On cancel, or with no current row, the caller's block number is left untouched.
    if (dlg.exec() != QDialog::Accepted || list->currentRow() < 0)
        return false;
    *block = list->currentRow() - 2;
    return true;
}

} // namespace

bool ChooseWarnExportFile(QWidget* parent, std::string* path)
{
    const QString file = QFileDialog::getSaveFileName(parent, QString(), QString(),
                                                      Big5Text("文本文件(*.txt)") + QStringLiteral(";;") +
                                                          Big5Text("所有文件(*.*)") + QStringLiteral(" (*)"));
    // A cancelled file dialog returns an empty name; path is then not written.
    if (file.isEmpty())
        return false;
    // A name without a suffix gets .txt, so "report" becomes "report.txt" while "report.csv" stays
    // as typed.
    const QString named = QFileInfo(file).suffix().isEmpty() ? file + QStringLiteral(".txt") : file;
    *path = plat::ToWinPath(named.toStdString());
    return true;
}

// The path arrives in Windows form, as ChooseWarnExportFile produces it, and must be turned back
// into a native one before it can become a file URL.
void OpenWarnDocument(const std::string& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(plat::ToNativePath(path))));
}

// Qt reports no active window when none of this application's windows has the focus.
bool NoWindowOfThisProgramActive() { return QApplication::activeWindow() == nullptr; }

// Returns display-ready rows for one mode, and an empty list while there is no stock store. Both
// branches walk their source backwards, so the last record stored becomes row 0. Records whose
// security cannot be resolved are left out, so a row index is not an index into the source list.
std::vector<WarnRow> BuildWarnRows(int mode, bool favouritesOnly)
{
    std::vector<WarnRow> rows;
    CStockDataStore* store = StockStore();
    if (!store)
        return rows;
    if (mode == 0 || mode == 1) {
        const auto& list = mode == 0 ? RadarList().List() : ConditionList().List();
        const bool bigVolume = Layouts().radar.largeVolumeOn != 0;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const WarnRecord& r = *it;
            // Records with a negative type are skipped in both lists. Type 5 is dropped from the
            // radar while the large-volume setting is off, though it stays in the stored list.
            if (r.type < 0 || (mode == 0 && r.type == 5 && !bigVolume))
                continue;
            StockRecord* s = store->GetStock(r.stock);
            if (!s || r.stock < 0)
                continue;
            WarnRow row;
            row.stock = r.stock;
            row.hint = r.state;
            if (mode == 0)
                row.image = ClassifyRadarSignal(r.type, r.direction);
            else
                row.image = r.state == 2 || r.state == 4 ? 4 : r.state == 3 || r.state == 5 ? 5 : 3;
            char price[32], volume[32];
            // Securities with three price decimals show three, all others two. The width of 5 pads
            // short prices on the left, so 9.5 with two decimals becomes " 9.50".
            std::snprintf(price, sizeof price, GetPriceDecimals(s) == 3 ? "%5.3f" : "%5.2f", static_cast<double>(r.price));
            std::snprintf(volume, sizeof volume, "%-5ld", static_cast<long>(r.volume));
            std::string signal = WarnSignalText(r);
            // In the radar list a favourite is marked by a suffix on its signal text, except when
            // the alert range is 1.
            if (mode == 0 && Alerts().range != 1 && IsInFavourites(s))
                signal += "-自";
            row.columns = {std::string(s->name, strnlen(s->name, sizeof s->name)), Hm(r.hour, r.minute), price, volume,
                           signal};
            rows.push_back(std::move(row));
        }
        return rows;
    }
    const ServerMessageStore& events = ServerWarnEvents();
    for (int i = events.Count() - 1; i >= 0; --i) {
        const ServerWarnEvent e = ServerWarnEventAt(events, i);
        const int number = ServerWarnEventStock(e);
        StockRecord* s = number >= 0 ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
        // A negative number means no lookup at all, and the favourites window keeps only
        // securities in the favourites.
        if (!s || (favouritesOnly && !IsInFavourites(s)))
            continue;
        const ServerWarnLookup c = LookupServerWarnCondition(e.condition);
        if (!c.shown)
            continue;
        WarnRow row;
        row.stock = static_cast<int16_t>(number);
        row.image = c.colourClass;
        const time_t t = static_cast<time_t>(e.time);
        struct tm local {};
        localtime_r(&t, &local);
        const char* period = WarnPeriodName(c.period);
        // The period must stay in column 3: OnAnalyse reads this text back to choose the chart
        // period. A condition without a period name gets an empty string there.
        row.columns = {std::string(s->name, strnlen(s->name, sizeof s->name)), Hm(local.tm_hour, local.tm_min), c.text,
                       period ? period : ""};
        rows.push_back(std::move(row));
    }
    return rows;
}

// Keeps the order of first appearance and drops negative numbers, so rows for 5, 9, 5 and -1 give
// 5, 9. Collection stops at 6000 securities.
std::vector<int16_t> DistinctWarnStocks(const std::vector<WarnRow>& rows)
{
    std::vector<int16_t> out;
    for (const WarnRow& r : rows) {
        if (out.size() >= 6000)
            break;
        if (r.stock >= 0 && std::find(out.begin(), out.end(), r.stock) == out.end())
            out.push_back(r.stock);
    }
    return out;
}

// Splits the width less 20 pixels by fixed weights over 288. At 340 pixels the name column gets
// 320 * 70 / 288 = 77. A client narrower than 20 pixels yields zero widths instead of negative
// ones.
std::vector<int> CWarnGPDlg::ColumnWidths(int mode, int clientWidth)
{
    static const int kListWeights[] = {70, 42, 54, 42, 78};
    static const int kServerWeights[] = {70, 42, 126, 50};
    std::vector<int> w;
    const int* weights = mode == 2 ? kServerWeights : kListWeights;
    const int n = mode == 2 ? 4 : 5;
    for (int i = 0; i < n; ++i)
        w.push_back(std::max(0, (clientWidth - 20) * weights[i] / 288));
    return w;
}

// Accepts positions partly off the screen as long as the top left corner stays within these
// limits. On a 1920 by 1080 screen, left may run from -179 to 1889 and top from -79 to 1049.
bool CWarnGPDlg::PositionAllowed(int left, int top, int screenWidth, int screenHeight)
{
    return left >= -179 && left < screenWidth - 30 && top >= -79 && top < screenHeight - 30;
}

// The mode is clamped to 0..2, while favourites counts only if the mode passed in is exactly 2.
// PositionSection and OnInitDialog index or switch on the clamped value.
CWarnGPDlg::CWarnGPDlg(CMainFrame* frame, int mode_, bool favourites_)
    : plat::Dialog(frame), mode(std::clamp(mode_, 0, 2)), favourites(mode_ == 2 && favourites_), m_frame(frame)
{
    setModal(false);
    setWindowFlag(Qt::Tool, true);
    setMinimumSize(320, 150);
    m_list = new QTreeWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setUniformRowHeights(true);
    m_list->setIconSize(QSize(16, 16));
    QObject::connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnAnalyse(); });
    auto button = [this](int id, const char* gbk) {
        auto* b = new QPushButton(Big5Text(gbk), this);
        SetItemId(b, id);
        // A focused autodefault button would take Enter for itself; this way the key goes on to
        // keyPressEvent, which opens the selected row.
        b->setAutoDefault(false);
        return b;
    };
    m_left = button(IDC_LEFT, "启动雷达");
    m_save = button(IDC_SAVE, "存盘");
    m_analyse = button(IDC_ANALYSE, "分析");
    m_settings = button(IDC_SETTINGS, "设置");
    QObject::connect(m_left, &QPushButton::clicked, this, [this] { OnLeftButton(); });
    QObject::connect(m_save, &QPushButton::clicked, this, [this] { OnSaveMenu(); });
    QObject::connect(m_analyse, &QPushButton::clicked, this, [this] { OnAnalyse(); });
    QObject::connect(m_settings, &QPushButton::clicked, this, [this] { OnSettings(); });
    resize(340, 200);
}

CWarnGPDlg::~CWarnGPDlg() = default;

// Names the section of user.ini holding this window's position. OnInitDialog reads it and OnCancel
// writes it, so each window kind remembers its own place, and renaming a section loses the
// position stored under the old name.
const char* CWarnGPDlg::PositionSection() const
{
    switch (mode) {
    case 0: return "WarnGPDlg";
    case 1: return "TJWarnGPDlg";
    default: return favourites ? "ServTJWarnGPDlg_Self" : "ServTJWarnGPDlg";
    }
}

BOOL CWarnGPDlg::OnInitDialog()
{
    const char* titles[] = {"市场雷达列表", "条件预警列表", favourites ? "自选股远程预警" : "服务器智能预警"};
    setWindowTitle(Big5Text(titles[mode]));
    // UpdateCaption sets the left button's text only in modes 0 and 1, so the server window's
    // label has to be set here.
    if (mode == 2)
        m_left->setText(Big5Text("历史查询"));
    // The size is restored before the default position is worked out, because that depends on the
    // width and height. A slot not yet used holds an invalid QSize and leaves the constructor's
    // size.
    const QSize remembered = g_warnSizes[SizeSlot(mode, favourites)];
    if (remembered.width() > 0 && remembered.height() > 0)
        resize(remembered);
    int sw = 0, sh = 0;
    plat::GetScreenSize(sw, sh);
    const int W = width(), H = height();
    // The defaults stack the windows upwards from the lower right. With a 1920 by 1080 screen and
    // a 340 by 200 window, left is 1572 and top is 800 for the radar, 575 for the conditions and
    // 350 for the server list. The favourites window stands one window further left, at 1224.
    int left = sw - W - 8;
    if (favourites)
        left = sw - 2 * W - 16;
    const int top = mode == 0 ? sh - H - 80 : mode == 1 ? sh - 2 * H - 105 : sh - 3 * H - 130;
    const std::string ini = UserIni();
    // The default is returned if nothing is stored. The casts to int let a negative coordinate,
    // which PositionAllowed accepts within limits, be compared as negative.
    const int storedLeft = static_cast<int>(GetPrivateProfileIntA(PositionSection(), "left", left, ini.c_str()));
    const int storedTop = static_cast<int>(GetPrivateProfileIntA(PositionSection(), "top", top, ini.c_str()));
    // If the position fails the test, no move is made and the placement is left to the window
    // system.
    if (PositionAllowed(storedLeft, storedTop, sw, sh))
        move(storedLeft, storedTop);
    QStringList heads;
    const char* listHeads[] = {"股票名称", "时", "价", "量", "描述"};
    const char* serverHeads[] = {"股票名称", "时", "描述", "周期"};
    for (int i = 0; i < (mode == 2 ? 4 : 5); ++i)
        heads << Big5Text(mode == 2 ? serverHeads[i] : listHeads[i]);
    m_list->setHeaderLabels(heads);
    // The list needs its real geometry first, as the column widths below are computed from its
    // width.
    PlaceControls();
    const std::vector<int> widths = ColumnWidths(mode, m_list->width());
    for (size_t i = 0; i < widths.size(); ++i)
        m_list->setColumnWidth(static_cast<int>(i), widths[i]);
    UpdateCaption();
    FillList();
    SetTimer(kRefreshTimer, 1000);
    PlaceControls();
    return TRUE;
}

void CWarnGPDlg::UpdateCaption()
{
    const UserSettingsRecord& us = UserSettings();
    if (mode == 0) {
        setWindowTitle(Big5Text(us.WarnSwitch ? "市场雷达[运行中]" : "市场雷达[已关闭]"));
        m_left->setText(Big5Text(us.WarnSwitch ? "关闭雷达" : "启动雷达"));
    } else if (mode == 1) {
        setWindowTitle(Big5Text(us.TjWarnSwitch ? "条件预警[运行中]" : "条件预警[已关闭]"));
        m_left->setText(Big5Text(us.TjWarnSwitch ? "关闭预警" : "启动预警"));
    } else {
        setWindowTitle(Big5Text(favourites ? "自选股远程预警[运行中]" : "服务器智能预警[运行中]"));
    }
}

// Tree items and m_rows are rebuilt together in the same order. OnAnalyse relies on that to get
// from an item to its row, so sorting or filtering the tree alone would make it open the wrong
// security. The rebuild also clears the user's selection.
void CWarnGPDlg::FillList()
{
    m_rows = BuildWarnRows(mode, favourites);
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    QPalette pal = m_list->palette();
    // A COLORREF keeps red in its lowest byte, then green, then blue, so 0x0000FF becomes pure
    // red.
    auto colour = [](COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    pal.setColor(QPalette::Base, colour(SchemeColour(kSlotGridBackground)));
    pal.setColor(QPalette::Text, colour(SchemeColour(kSlotChartText)));
    m_list->setPalette(pal);
    QList<QTreeWidgetItem*> items;
    for (const WarnRow& r : m_rows) {
        auto* item = new QTreeWidgetItem;
        // Column 0 is the security's name, display text already.
        for (size_t c = 0; c < r.columns.size(); ++c)
            item->setText(static_cast<int>(c), c == 0 ? WarnNameDisplay(r.columns[c]) : WarnDisplay(r.columns[c]));
        item->setIcon(0, WarnIcon(r.image));
        // In the condition list the item data carries two values: the stock number in the low 16
        // bits and the hint above them. Stock 300 with hint 2 is stored as 131372. The unsigned
        // cast keeps sign bits out of the upper half; the other modes store the plain number.
        item->setData(0, Qt::UserRole, mode == 1 ? (static_cast<uint16_t>(r.stock) | (r.hint << 16)) : r.stock);
        items.push_back(item);
    }
    m_list->addTopLevelItems(items);
    m_list->setUpdatesEnabled(true);
}

// New warnings only set refreshPending, and the timer does the work, so a burst of messages costs
// at most one refill per tick.
LRESULT CWarnGPDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgNewWarnings) {
        refreshPending = true;
        // The radar and condition windows ask for attention only if their popup setting is on; the
        // server window has no such setting here and counts as on.
        const bool popup = mode == 0   ? Layouts().radar.popupList != 0
                           : mode == 1 ? Layouts().warnExtras.popupList != 0
                                       : true;
        WarnWindowDesktop* desktop = WarnWindowDesktop::Get();
        const bool elsewhere = desktop ? desktop->OtherProgramActive() : NoWindowOfThisProgramActive();
        // The flash is for a user working in another program; while one of this program's windows
        // is active, the refreshed list is enough.
        if (popup && elsewhere) {
            if (desktop)
                desktop->FlashFrame(7);
            else if (m_frame)
                QApplication::alert(m_frame, 700);
        }
        return 0;
    }
    if (message == WM_TIMER && wParam == kRefreshTimer) {
        if (refreshPending) {
            FillList();
            UpdateCaption();
            refreshPending = false;
        }
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

void CWarnGPDlg::OnCancel()
{
    // A minimised window saves nothing, so the previous size and position stay in force. The size
    // is held for this process only, while the position goes to user.ini and outlasts it.
    if (!isMinimized()) {
        g_warnSizes[SizeSlot(mode, favourites)] = size();
        const std::string ini = UserIni();
        WritePrivateProfileStringA(PositionSection(), "left", std::to_string(x()).c_str(), ini.c_str());
        WritePrivateProfileStringA(PositionSection(), "top", std::to_string(y()).c_str(), ini.c_str());
    }
    KillTimer(kRefreshTimer);
    hide();
    if (m_frame)
        PostModelessClosed(m_frame->GetSafeHwnd(), this);
    // The frame keeps these windows by kind, not in its tool-window slots:
    // the window goes by itself, and the frame's pointer to it clears.
    deleteLater();
}

void CWarnGPDlg::closeEvent(QCloseEvent* e)
{
    // The event is refused so that Qt does not close the window by itself; OnCancel then does the
    // whole shutdown, the same way as for a cancel.
    e->ignore();
    OnCancel();
}

void CWarnGPDlg::OnLeftButton()
{
    UserSettingsRecord& us = UserSettings();
    if (mode == 0) {
        // The stock list is rebuilt only on switching on, after the switch has its new value.
        us.WarnSwitch = us.WarnSwitch ? 0 : 1;
        if (us.WarnSwitch)
            BuildAlertStockList();
    } else if (mode == 1) {
        // Condition warnings cannot be started with an empty list. Switching off skips this test,
        // so it still works after the last warning has been removed.
        if (!us.TjWarnSwitch && Alerts().priceWarn.empty()) {
            AppMessageBox(GetSafeHwnd(), "你没有指定预警股票,不能启动条件预警!", MB_OK | MB_ICONINFORMATION);
        } else {
            us.TjWarnSwitch = us.TjWarnSwitch ? 0 : 1;
            if (us.TjWarnSwitch)
                BuildAlertStockList();
        }
    } else {
        // The server window has no switch to toggle: its left button opens the remote query, in
        // the lent desktop if there is one and otherwise as a modal dialog. It returns early
        // because the caption does not change.
        if (WarnWindowDesktop* desktop = WarnWindowDesktop::Get()) {
            desktop->RemoteQuery(this);
        } else {
            CRemoteWarnQueryDlg dlg(this, m_frame);
            dlg.DoModal();
        }
        return;
    }
    UpdateCaption();
}

void CWarnGPDlg::OnSettings()
{
    const UINT command = mode == 0 ? 33093 : mode == 1 ? 33619 : 33621;
    if (m_frame)
        SendMessage(m_frame->GetSafeHwnd(), WM_COMMAND, command, 0);
    // SendMessage returns once the command has been handled, so the server list is rebuilt after
    // it. Its rows depend on which conditions are shown.
    if (mode == 2)
        FillList();
}

void CWarnGPDlg::OnAnalyse()
{
    QTreeWidgetItem* item = nullptr;
    const QList<QTreeWidgetItem*> sel = m_list->selectedItems();
    // The first selected row is used; with no selection the current item stands in, and with
    // neither nothing happens.
    if (!sel.isEmpty())
        item = sel.front();
    if (!item)
        item = m_list->currentItem();
    if (!item)
        return;
    const int index = m_list->indexOfTopLevelItem(item);
    // The index leads from the tree item back to its row data and is checked against m_rows before
    // use.
    if (index < 0 || static_cast<size_t>(index) >= m_rows.size())
        return;
    const WarnRow& row = m_rows[static_cast<size_t>(index)];
    CStockDataStore* store = StockStore();
    StockRecord* s = store ? store->GetStock(row.stock) : nullptr;
    if (!s)
        return;
    if (mode == 2 && m_frame) {
        // The period of the row's condition picks the chart period first.
        static const int kCodes[12] = {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
        static const int kFunctions[12] = {7, 0, 1, 2, 3, 8, 4, 5, 6, 9, 10, 11};
        // WarnPeriodIndex must return 0 to 11 for this table. A row without a fourth column passes
        // an empty text.
        const int code = kCodes[WarnPeriodIndex(row.columns.size() > 3 ? row.columns[3] : std::string())];
        // Both tables hold the codes 0 to 11 once each, so the search finds a match and the
        // function number lies between 801 and 812. For example, index 5 gives code 4, which
        // stands at position 6 of kFunctions, so function 807 runs. A code added to one table must
        // be added to the other.
        const int j = static_cast<int>(std::find(kFunctions, kFunctions + 12, code) - kFunctions);
        m_frame->RunFunction(2, 801 + j);
    }
    char code[10] = {};
    // One byte less than the field is copied into a zeroed buffer, which leaves a terminator even
    // if the field is full. This needs the field to be no longer than the 10-byte buffer.
    std::memcpy(code, s->code, sizeof s->code - 1);
    OpenStockChart(code, s->market, 0);
}

void CWarnGPDlg::OnSaveMenu()
{
    QMenu menu(this);
    QAction* toBlock = menu.addAction(Big5Text("将股票存为板块"));
    QAction* toFile = menu.addAction(Big5Text("将内容导为文件"));
    // The menu opens just below the save button. Dismissing it returns null, which matches neither
    // action.
    QAction* chosen = menu.exec(m_save->mapToGlobal(QPoint(0, m_save->height() + 2)));
    if (chosen == toBlock)
        OnSaveAsBlock();
    else if (chosen == toFile)
        OnExport();
}

void CWarnGPDlg::OnSaveAsBlock()
{
    // Saves each security of the list once, in list order. An empty list ends before any dialog is
    // shown.
    const std::vector<int16_t> stocks = DistinctWarnStocks(m_rows);
    if (stocks.empty())
        return;
    int block = 0;
    BlockChooserDialogs* dialogs = BlockChooserDialogs::Get();
    const bool chosen = dialogs ? dialogs->ChooseBlock(this, &block) : WarnPlainBlockChoice(this, &block);
    // Nothing is written until a block has been chosen and ConfirmOverwriteBlock has agreed to it.
    if (!chosen || !ConfirmOverwriteBlock(block))
        return;
    SaveStockListAsBlock(stocks.data(), static_cast<int>(stocks.size()), block, 0);
}

void CWarnGPDlg::OnExport()
{
    std::string path;
    WarnWindowDesktop* desktop = WarnWindowDesktop::Get();
    if (!(desktop ? desktop->ChooseExportFile(this, &path) : ChooseWarnExportFile(this, &path)))
        return;
    // The export reads the tree's model, so the file gets the displayed texts and not the raw
    // values in m_rows. An empty path or a failed export ends here without a message.
    if (path.empty() || !ExportListCtrlToText(m_list->model(), path))
        return;
    if (AppMessageBox(GetSafeHwnd(), "导出成功,是否打开此文件?", MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    // Only the file just written, and only as a document.
    if (desktop)
        desktop->OpenDocument(path);
    else
        OpenWarnDocument(path);
}

// Typed keys go to the current view, Enter opens the selected row, and the rest is left to the
// dialog. With no usable view, typed keys fall through to the later steps too.
void CWarnGPDlg::keyPressEvent(QKeyEvent* e)
{
    CTerminalView* view = ViewRegistry().m_currentView;
    const int vk = e->key();
    // Digits, letters, the keypad, F1 to F11, Delete and "?" open the
    // keyboard genie (or the function) in the current view.
    const bool typed = (vk >= Qt::Key_0 && vk <= Qt::Key_9) || (vk >= Qt::Key_A && vk <= Qt::Key_Z) ||
                       (vk >= Qt::Key_F1 && vk <= Qt::Key_F11) || vk == Qt::Key_Delete || vk == Qt::Key_Question ||
                       ((e->modifiers() & Qt::KeypadModifier) &&
                        (vk == Qt::Key_Asterisk || vk == Qt::Key_Plus || vk == Qt::Key_Minus || vk == Qt::Key_Period ||
                         vk == Qt::Key_Slash));
    // The registry must still contain the view before its window is asked for.
    if (view && ViewRegistry().Contains(view) && typed) {
        plat::Wnd* w = plat::FromHandle(view->GetViewWindow());
        if (QWidget* target = w ? w->widget() : nullptr) {
            // The keypad flag is removed so that the view handles a keypad digit like one from the
            // main row. A copy is sent because the modifiers of the original event are not to
            // change.
            QKeyEvent copy(e->type(), vk, e->modifiers() & ~Qt::KeypadModifier, e->text());
            QCoreApplication::sendEvent(target, &copy);
            return;
        }
    }
    if (vk == Qt::Key_Return || vk == Qt::Key_Enter) {
        OnAnalyse();
        return;
    }
    plat::Dialog::keyPressEvent(e);
}

void CWarnGPDlg::resizeEvent(QResizeEvent* e)
{
    plat::Dialog::resizeEvent(e);
    // The controls have no layout object, so they must be placed again after each size change.
    PlaceControls();
}

void CWarnGPDlg::PlaceControls()
{
    const int W = width(), H = height();
    // The client area: the list above a row of 21-pixel buttons.
    m_list->setGeometry(0, 0, W, std::max(0, H - 26));
    // The left button stays at the left edge and the other three keep their distance from the
    // right edge. At 340 by 200 the list is 174 high, the buttons start at y = 176, and save,
    // analyse and settings begin at x = 170, 231 and 284.
    const int y = H - 24;
    m_left->setGeometry(2, y, 56, 21);
    m_save->setGeometry(W - 170, y, 56, 21);
    m_analyse->setGeometry(W - 109, y, 48, 21);
    m_settings->setGeometry(W - 56, y, 48, 21);
}
