/*
 * Keeps prepared orders in a file, lists them with check boxes and sends the ticked ones as one
 * series. LoadFile reads the file into m_records, and each row carries the index of its record,
 * which editing, deleting and sending use to get back to it. OnSend puts each order sent into
 * m_pending, and answers are matched from the front of that queue, in send order. Failed and
 * declined rows lose their tick, so when FinishSend offers the refresh, the rows still ticked are
 * those that succeeded, and OnDelete removes them. While m_idle is false, the buttons' handlers do
 * nothing.
 */
#include "trading/orders/preorders/Maidan.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/FormDialogs.h"
#include "trading/formkit/FormList.h"
#include "trading/formkit/FormText.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

using formkit::FormatText;

namespace {

constexpr COLORREF kMaidanBuyColour = RGB(255, 0, 0);
constexpr COLORREF kMaidanSellColour = RGB(0, 0, 255);

// A column's GBK title and the kind number handed to the list header.
struct MaidanColumn {
    const char* title;
    int kind;
};
// The order must match the indexes filled in MaidanCells, and the titles also give the smallest
// column widths.
constexpr MaidanColumn kMaidanColumns[CMaidan::kColumns] = {
    {"埋单日期", 1}, {"操作", 2},     {"股票代码", 1}, {"价格", 3},
    {"交易数量", 1}, {"交易单位", 2}, {"股东代码", 2}, {"帐号类型", 2},
};

// Two decimals for codes priced that way, three for all others. OnSend compares the result with
// "%.2f" to pick its confirmation text, so a further format would need a text there too.
const char* PriceFormatOf(const char* code)
{
    return GetPriceDecimalsOfCode(code) == 2 ? "%.2f" : "%.3f";
}

// The cell texts of a record (GBK).
std::vector<std::string> MaidanCells(const MaidanOrderRecord& r)
{
    // Texts stay in GBK here; FillRow converts them for the list. Any direction other than '0'
    // reads as a sell, which is why LoadFile first drops records whose operation is not a shown
    // one.
    std::vector<std::string> c(CMaidan::kColumns);
    c[0] = std::to_string(r.date);
    c[1] = r.direction == '0' ? "买入" : "卖出";
    c[2] = r.code;
    // A price that cannot be sent is listed without one.
    c[3] = maidan::HasPrice(r.price) ? FormatText(PriceFormatOf(r.code), double(r.price)) : std::string();
    c[4] = std::to_string(r.quantity);
    c[5] = maidan::UnitName(r.unit);
    c[6] = r.shareholder;
    // A market type the table does not know shows as its number.
    c[7] = r.market >= 0 ? FormatFieldValue(125, std::to_string(r.market).c_str()) : std::to_string(r.market);
    return c;
}

} // namespace

// Routes answer 804 to OnOrderAnswer. The form tag starts as kFunctionId and follows the
// FunctionId setting; it goes out with each order as the function number.
CMaidan::CMaidan(int) : formkit::FormBase(IDD)
{
    Answers<CMaidan>({{804, &CMaidan::OnOrderAnswer}});
    Setting(FormSetting::FunctionId, [this](int id) { SetFormTag(id); });
    SetFormTag(kFunctionId);
    BuildControls();
}

CMaidan::~CMaidan()
{
    KillTimer(kSendWatchTimer);
    m_series.Abandon();
    // Another window may have registered itself in the meantime, and its registration must stay.
    if (MaidanWindow() == GetSafeHwnd())
        RegisterMaidanWindow(nullptr);
    ForgetForm(GetSafeHwnd());
}

// The connections below address m_buttons by position, so a button added or moved in the table
// needs the matching index changed there.
void CMaidan::BuildControls()
{
    struct {
        int id;
        const char16_t* text;
    } const buttons[] = {
        {IDC_ADD, u"增  加"}, {IDC_MODIFY, u"修  改"}, {IDC_DELETE, u"刪  除"},
        {IDC_ALL, u"全  選"}, {IDC_NONE, u"全取消"},   {IDC_SEND, u"下  單"},
    };
    int x = 8;
    for (const auto& b : buttons) {
        auto* button = Place(b.id, new CDlgButton, x, 6, 76, 26);
        button->setText(QString::fromUtf16(b.text));
        // Keeps Enter from pressing a button, as OnFormKey uses that key to modify the selected
        // order.
        button->setAutoDefault(false);
        m_buttons.push_back(button);
        x += 84;
    }
    connect(m_buttons[0], &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { OnModify(); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { OnCheckAll(); });
    connect(m_buttons[4], &QPushButton::clicked, this, [this] { OnUncheckAll(); });
    connect(m_buttons[5], &QPushButton::clicked, this, [this] { OnSend(); });
    for (CDlgButton* b : m_buttons)
        connect(b, &QPushButton::pressed, this, [] { RestartIdleTimer(); });
    m_list = Place(IDC_LIST, new CWtReportCtrl, 0, 38, 640, 360);
    // The mouse events of an item view arrive at its viewport, so the filter is set there and not
    // on the list itself.
    m_list->viewport()->installEventFilter(this);
    SetReportList(m_list);
}

// Sets up the list once; a second call returns at the flag, because the columns would otherwise be
// inserted again. The file itself is read later, on kMsgStart, and needs the name stored here.
void CMaidan::OnInitialUpdate()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_list->SetCheckBoxes(1);
    m_list->SetKeepText(1);
    m_list->SetOwnerWindow(GetSafeHwnd());
    m_list->SetTitle(ConvertToBig5Text("预埋单"));
    SetupColumns();
    ApplyColours();
    m_fileName = g_tradeSettings.preOrderFile;
    // The entry dialog hands its new records to this window.
    RegisterMaidanWindow(GetSafeHwnd());
    RestartIdleTimer();
}

// Inserts the columns at the width of their titles plus 20 pixels. m_widths keeps these values,
// FillRow raises them for wider cells and FitColumns applies them.
void CMaidan::SetupColumns()
{
    const QFontMetrics metrics(m_list->font());
    m_widths.assign(kColumns, 0);
    for (int i = 0; i < kColumns; ++i) {
        const std::string shown = ConvertToBig5Text(kMaidanColumns[i].title);
        LVCOLUMN col;
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        col.fmt = LVCFMT_CENTER;
        col.cx = metrics.horizontalAdvance(wtshell::DisplayText(kMaidanColumns[i].title)) + 20;
        // The column only points at the text, so shown must live until InsertColumn returns.
        col.pszText = shown.c_str();
        m_list->InsertColumn(i, &col);
        m_list->GetHeader()->SetColumnKind(i, kMaidanColumns[i].kind);
        m_widths[size_t(i)] = col.cx;
    }
}

void CMaidan::ApplyColours()
{
    QPalette pal = palette();
    const COLORREF back = wtshell::SchemeColour(1);
    pal.setColor(QPalette::Window, QColor(GetRValue(back), GetGValue(back), GetBValue(back)));
    setPalette(pal);
    formkit::ApplyListColours(m_list);
    m_list->viewport()->update();
}

// Kept apart from SetIdle because FinishSend unlocks the list first and the buttons only after the
// summary and the deletion are done.
void CMaidan::EnableButtons(bool enable)
{
    for (CDlgButton* b : m_buttons)
        b->setEnabled(enable);
}

// Locks or frees the list, its header and the input together. OnAdd, OnModify, OnDelete and OnSend
// test m_idle themselves, so a call that does not come from a button is held back too.
void CMaidan::SetIdle(bool idle)
{
    m_idle = idle;
    m_list->setEnabled(idle);
    if (QWidget* header = m_list->GetHeader())
        header->setEnabled(idle);
    SetInputReady(idle);
}

// The two parts are joined as they are, so the folder setting has to end with its separator.
std::string CMaidan::FilePathOf(const std::string& name) const
{
    return g_clientConfig.programFolder + name;
}

// Gives the record behind a row, or null when the row or its stored index is out of range. The
// pointer goes into m_records and is good only until that vector changes, so callers copy the
// record before they open a dialog.
const MaidanOrderRecord* CMaidan::RecordOfRow(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const int index = m_list->GetRowValue(row);
    return index >= 0 && size_t(index) < m_records.size() ? &m_records[size_t(index)] : nullptr;
}

std::string CMaidan::Cell(int row, int column) const
{
    return ConvertToGbkText(m_list->GetCellText(row, column).c_str());
}

// Writes a record into a row, either a new one or one already there. For a new row column 0
// creates it and the other columns then fill it. Widths only grow here, and the caller applies
// them with FitColumns after its last row.
void CMaidan::FillRow(int row, const MaidanOrderRecord& record, int index, bool insert)
{
    const COLORREF text = record.direction == '0' ? kMaidanBuyColour : kMaidanSellColour;
    const COLORREF back = wtshell::SchemeColour(4);
    const std::vector<std::string> cells = MaidanCells(record);
    const QFontMetrics metrics(m_list->font());
    for (int c = 0; c < kColumns; ++c) {
        const std::string shown = ConvertToBig5Text(cells[size_t(c)].c_str());
        if (c == 0 && insert)
            m_list->InsertRow(row, shown.c_str(), text, back, 0);
        else
            m_list->SetCellText(row, c, shown.c_str(), text, back);
        m_widths[size_t(c)] =
            std::max(m_widths[size_t(c)], metrics.horizontalAdvance(wtshell::DisplayText(cells[size_t(c)])) + 20);
    }
    // The row keeps the index of its record: hidden records and sorting
    // part row and file positions.
    m_list->SetRowValue(row, index);
    m_list->RedrawRow(row);
}

void CMaidan::FitColumns()
{
    for (int c = 0; c < kColumns; ++c)
        m_list->SetColumnWidth(c, m_widths[size_t(c)]);
}

// Reads the file and rebuilds the list. It returns false only when there is no account or file
// name, and the blank view is shown then; a failed read is reported but still returns true.
bool CMaidan::LoadFile()
{
    if (g_wtSession.customerAccount.empty() || m_fileName.empty()) {
        Box("你没有资金帐号,也没有客户号,不能预埋单!", 16, "错误");
        formkit::SetFormIdle(1);
        ActivateBlankView();
        return false;
    }
    m_key = maidan::BuildFileKey(m_fileName, maidan::ReadKeyTexts(g_clientConfig.connectCfg));
    // Path and key must be set before Read, and the later Write, Remove and Truncate calls work on
    // this same object.
    m_file.Set(FilePathOf(m_fileName), m_key);
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllRows();
    m_records.clear();
    // Back to the title widths, so that wide cells of an earlier load do not keep the columns
    // wide.
    m_widths.assign(kColumns, 0);
    {
        const QFontMetrics metrics(m_list->font());
        for (int c = 0; c < kColumns; ++c)
            m_widths[size_t(c)] = metrics.horizontalAdvance(wtshell::DisplayText(kMaidanColumns[c].title)) + 20;
    }
    std::string error;
    const maidan::MaidanFile::ReadResult read = m_file.Read(m_records, error);
    if (read == maidan::MaidanFile::ReadResult::Failed) {
        m_list->setUpdatesEnabled(true);
        Box(FormatText("读文件失败!%s;\r\nfilename=%s", error.c_str(), m_fileName.c_str()), 16, "错误");
        formkit::SetFormIdle(1);
        return true;
    }
    const int32_t today = maidan::Today();
    for (size_t i = 0; i < m_records.size(); ++i) {
        MaidanOrderRecord& r = m_records[i];
        r.unit = maidan::NormalUnit(r.unit);
        // A skipped record stays in m_records, so rows and records may differ in number. With
        // three records of which the second is hidden, rows 0 and 1 carry the indexes 0 and 2.
        if (!maidan::IsShownOperation(r.direction))
            continue;
        if (g_brokerSettings.TODAYMAIDAN && r.date != today)
            continue;
        FillRow(m_list->GetItemCount(), r, int(i), true);
    }
    FitColumns();
    m_list->setUpdatesEnabled(true);
    if (m_list->GetItemCount() > 0)
        m_list->SelectOnlyRow(0);
    m_rememberedRow = m_list->GetItemCount() > 0 ? 0 : -1;
    m_list->viewport()->update();
    m_list->setFocus();
    formkit::SetFormIdle(1);
    return true;
}

// Without a dialog provider the result is IDCANCEL, which OnModify treats like a cancelled entry.
int CMaidan::RunEntry(CMaidanEntryDlg& dialog)
{
    FormDialogs* dialogs = FormDialogsOrTrace("preorder entry");
    return dialogs ? dialogs->Entry(dialog) : IDCANCEL;
}

void CMaidan::OnAdd()
{
    RestartIdleTimer();
    if (!m_idle)
        return;
    // The dialog's result is not needed: a new record arrives through kMsgMaidanRecord and is
    // stored by OnRecordEdited.
    CMaidanEntryDlg dialog(GetSafeHwnd());
    RunEntry(dialog);
}

// Opens the entry dialog for each selected row in turn, and afterwards selects the last one
// handled.
void CMaidan::OnModify()
{
    RestartIdleTimer();
    if (!m_idle)
        return;
    const int rows = m_list->GetItemCount();
    // The rows are collected before the first dialog opens, because the selection may change while
    // the dialogs run.
    std::vector<int> selected;
    for (int r = 0; r < rows; ++r)
        if (m_list->IsRowSelected(r))
            selected.push_back(r);
    if (selected.empty()) {
        if (rows > 0)
            Box("请选择你要修改的埋单!", 64, "埋单提示");
        return;
    }
    int last = -1;
    for (int row : selected) {
        const MaidanOrderRecord* stored = RecordOfRow(row);
        // The dialog works on this copy, so a cancelled entry leaves the stored record as it was.
        if (!stored)
            continue;
        // The order is read from its record, not back from the cells.
        MaidanOrderRecord record = *stored;
        record.date = 0;
        CMaidanEntryDlg dialog(GetSafeHwnd());
        dialog.m_edit = 1;
        dialog.m_record = &record;
        if (RunEntry(dialog) == IDOK)
            OnRecordEdited(&record, row);
        last = row;
    }
    if (last >= 0 && last < m_list->GetItemCount())
        m_list->SelectOnlyRow(last);
}

// Stores a new or changed record in the file, then in m_records, then in the list. A negative row
// means a new record allocated with new, which is owned and deleted here; otherwise the pointer
// belongs to the caller, as with the local copy in OnModify. When the write fails, memory and list
// keep their old state.
void CMaidan::OnRecordEdited(MaidanOrderRecord* record, int row)
{
    if (!record)
        return;
    const bool added = row < 0;
    MaidanOrderRecord r = *record;
    if (added)
        delete record;
    r.unit = maidan::NormalUnit(r.unit);
    std::string error;
    int written = -1;
    if (added) {
        // Index -1 asks for a new record, and written returns the position it got in the file. A
        // first failure is reported and tried once more with the flag set; only the second failure
        // gives up.
        if (!m_file.Write(-1, r, false, written, error)) {
            Box(FormatText("写入文件失败!%s;\r\nj=%d,filename=%s", error.c_str(), -1, m_fileName.c_str()), 16,
                "增加错误1");
            if (!m_file.Write(-1, r, true, written, error)) {
                Box(FormatText("写入文件失败!%s;\r\nj=%d;filename=%s", error.c_str(), -1, m_fileName.c_str()), 16,
                    "增加错误2");
                m_list->setFocus();
                return;
            }
        }
        // The vector has to reach the position the file reports: with 3 records in memory and
        // written at 5 it grows to 6.
        if (m_records.size() < size_t(written) + 1)
            m_records.resize(size_t(written) + 1);
        m_records[size_t(written)] = r;
        const int newRow = m_list->GetItemCount();
        FillRow(newRow, r, written, true);
        m_list->SelectOnlyRow(newRow);
        m_list->ScrollToRow(newRow);
    } else {
        if (row >= m_list->GetItemCount())
            return;
        const int index = m_list->GetRowValue(row);
        if (index < 0 || size_t(index) >= m_records.size() || !m_file.Write(index, r, false, written, error)) {
            // When the index check fails, Write is not called and leaves no text, so the message
            // gets one here.
            if (error.empty())
                error = "record not in the file";
            Box(FormatText("写入文件失败!%s;\r\nj=%d,filename=%s", error.c_str(), row, m_fileName.c_str()), 16,
                "修改错误");
            m_list->setFocus();
            return;
        }
        m_records[size_t(index)] = r;
        FillRow(row, r, index, false);
    }
    FitColumns();
    m_list->setFocus();
    m_list->viewport()->update();
}

void CMaidan::Reselect(int row)
{
    if (row >= 0 && row < m_list->GetItemCount())
        m_list->SelectOnlyRow(row);
}

// Takes deleted records out of the list and m_records after the file has lost them. The rows must
// come in ascending order. Each remaining row's index drops by the number of removed indexes below
// it: with 1 and 3 removed, index 2 becomes 1 and index 4 becomes 2.
void CMaidan::RemoveRows(const std::vector<int>& rows)
{
    // Rows and records leave together; the rows below keep their records.
    std::vector<int> indices;
    // The indexes are read while the rows still exist, and sorted because a sorted list may show
    // the records in another order and lower_bound needs them ascending.
    for (int row : rows)
        indices.push_back(m_list->GetRowValue(row));
    std::sort(indices.begin(), indices.end());
    // From the bottom up, so that a deletion does not shift rows still to be deleted.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_list->DeleteRow(*it);
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        const int index = m_list->GetRowValue(r);
        const int below = int(std::lower_bound(indices.begin(), indices.end(), index) - indices.begin());
        m_list->SetRowValue(r, index - below);
    }
    // Highest index first, for the same reason: erasing a record moves those behind it.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
        if (*it >= 0 && size_t(*it) < m_records.size())
            m_records.erase(m_records.begin() + *it);
}

// Deletes the ticked orders. FinishSend sets m_silent to remove the sent ones without questions,
// even if the form is not idle.
void CMaidan::OnDelete()
{
    RestartIdleTimer();
    const bool silent = m_silent;
    // Used up at once, so that an early return cannot leave the flag set for the user's next
    // deletion, which has to ask.
    m_silent = false;
    if (!silent && !m_idle)
        return;
    const int all = m_list->GetItemCount();
    // Gathered from top to bottom, which gives RemoveRows the ascending order it relies on.
    std::vector<int> ticked;
    for (int r = 0; r < all; ++r)
        if (m_list->GetCellCheck(r, 0) == 1)
            ticked.push_back(r);
    const int n = int(ticked.size());
    if (n == 0) {
        if (all > 0)
            Box("请选择要删除的埋单!", 64, "埋单提示");
        Reselect(m_rememberedRow);
        return;
    }
    std::string error;
    // Every record of the file is ticked: the file is emptied. With records
    // the list does not show, only the ticked ones go.
    if (n == all && m_records.size() == size_t(all)) {
        if (!silent) {
            if (!Confirm(n == 1 ? "你确定要撤消该埋单吗?" : "你确定要撤消所有埋单吗?", "埋单提示"))
                return;
        }
        if (!m_file.Truncate(error)) {
            Box("删除失败!", 16, "错误");
            return;
        }
        m_list->DeleteAllRows();
        m_records.clear();
        m_list->setFocus();
        return;
    }
    std::vector<int> marked;
    if (silent) {
        marked = ticked;
    } else if (n == all) {
        if (!Confirm(n == 1 ? "你确定要撤消该埋单吗?" : "你确定要撤消所有埋单吗?", "埋单提示"))
            return;
        marked = ticked;
    } else if (!g_tradeSettings.cdts && n > 1) {
        if (!Confirm("你确定要撤消这些埋单吗?", "埋单提示")) {
            Box("删除操作取消!", 64, "提示");
            return;
        }
        marked = ticked;
    } else {
        for (int row : ticked) {
            // Starts as a refusal, so a box that sets no answer deletes nothing.
            int answer = IDCANCEL;
            Box(FormatText("你确定要撤消第%d个埋单吗?", row + 1), 32, "埋单提示", 1, &answer);
            if (answer == IDOK)
                marked.push_back(row);
            else
                m_list->SetCellCheck(row, 0, 0);
        }
    }
    if (!marked.empty()) {
        std::vector<int> indices;
        for (int row : marked)
            indices.push_back(m_list->GetRowValue(row));
        // The file goes first, and the rows leave only when it reports Removed; after a failure
        // the list still shows what the file holds.
        switch (m_file.Remove(indices, error)) {
        case maidan::MaidanFile::RemoveResult::ReadFailed: Box("读文件失败,不能删除!", 16, "错误"); break;
        case maidan::MaidanFile::RemoveResult::WriteFailed: Box("删除文件内容失败!没有真正删除!", 16, "错误"); break;
        case maidan::MaidanFile::RemoveResult::Removed: RemoveRows(marked); break;
        }
    }
    m_list->setFocus();
    if (m_list->GetItemCount() > 0)
        m_list->SelectOnlyRow(0);
}

// Ticks all rows, but only while neither the form nor a running send is busy, since the send loop
// reads the ticks as it goes.
void CMaidan::OnCheckAll()
{
    RestartIdleTimer();
    if (!formkit::FormIdle() || !m_idle)
        return;
    const int rows = m_list->GetItemCount();
    if (m_list->CountCheckedRows() == rows)
        return;
    for (int r = 0; r < rows; ++r)
        m_list->SetCellCheck(r, 0, 1);
    m_list->viewport()->update();
}

void CMaidan::OnUncheckAll()
{
    RestartIdleTimer();
    if (!formkit::FormIdle() || !m_idle)
        return;
    if (m_list->CountCheckedRows() == 0)
        return;
    for (int r = 0; r < m_list->GetItemCount(); ++r)
        m_list->SetCellCheck(r, 0, 0);
    m_list->viewport()->update();
}

// Marks an order as not sent. Losing the tick is what saves it from the deletion after the
// summary. A row no longer in the list is passed over, and a failure without a known text leaves
// the last known reason in place.
void CMaidan::FailRow(int row, const std::string& reason, bool known)
{
    if (row >= 0 && row < m_list->GetItemCount()) {
        m_list->SetCellCheck(row, 0, 0);
        m_list->HighlightRow(row);
    }
    if (known)
        m_lastReason = reason;
}

// Sends the ticked orders from top to bottom. The form is locked first, then each order is
// checked, given a shareholder and sent, and its row joins m_pending. Each ticked row must be
// reported to the series as sent, not sent or skipped; otherwise the series could not tell when it
// is complete.
void CMaidan::OnSend()
{
    RestartIdleTimer();
    if (!formkit::FormIdle() || !m_idle || m_series.Running())
        return;
    const int rows = m_list->GetItemCount();
    if (rows == 0)
        return;
    const int n = m_list->CountCheckedRows();
    if (n == 0) {
        Box("请选择你要发送的交易单!", 48, "预埋单提示");
        return;
    }
    formkit::SetFormIdle(0);
    // One order, or every order with CDTS on, is confirmed on its own.
    const bool each = g_tradeSettings.cdts || n == 1;
    if (!each) {
        if (!Confirm("你确定要发送这些预埋单吗?", "预埋单提示")) {
            formkit::SetFormIdle(1);
            return;
        }
    }
    SetIdle(false);
    EnableButtons(false);
    // Confirmation boxes let timer messages through, so this flag keeps OnTimer from judging the
    // series before the loop is done.
    m_sendLoop = true;
    m_pending.clear();
    m_lastReason.clear();
    m_watchTicks = 0;
    if (!m_series.Begin(n)) {
        m_sendLoop = false;
        SetIdle(true);
        EnableButtons(true);
        formkit::SetFormIdle(1);
        return;
    }
    SetTimer(kSendWatchTimer, 1000);
    bool linkGone = false;
    // The list can be emptied by kMsgResetList while a confirmation is open, so the row is checked
    // against the current count as well as the starting one.
    for (int row = 0; row < rows && m_series.Running(); ++row) {
        if (row >= m_list->GetItemCount() || m_list->GetCellCheck(row, 0) != 1)
            continue;
        // Without the link the rest cannot go: they fail, unticked, so the
        // refresh after the summary keeps them.
        if (linkGone || !g_linkState.connection || !g_linkState.request) {
            linkGone = true;
            FailRow(row, GetGatewayErrorText(-5), true);
            m_series.NotSent();
            continue;
        }
        const MaidanOrderRecord* stored = RecordOfRow(row);
        if (!stored) {
            FailRow(row, {}, false);
            m_series.NotSent();
            continue;
        }
        // Copied, because the confirmation may let other messages change m_records before the
        // order goes out.
        const MaidanOrderRecord r = *stored;
        const char* priceFormat = PriceFormatOf(r.code);
        if (each) {
            const std::string text =
                FormatText(std::strcmp(priceFormat, "%.2f") == 0
                               ? "你确定要以股东 %s %s'%s'吗?\r\n价格:%.2f\r\n数量:%ld%s"
                               : "你确定要以股东 %s %s'%s'吗?\r\n价格:%.3f\r\n数量:%ld%s",
                           r.shareholder, r.direction == '0' ? "买入" : "卖出", r.code, double(r.price),
                           long(r.quantity), maidan::UnitName(r.unit));
            if (!Confirm(text, "交易确认")) {
                m_list->SetCellCheck(row, 0, 0);
                // A declined order leaves the series instead of failing. If all are declined,
                // Parts() falls to 0 and EndWithoutAnswers closes the send.
                m_series.Skipped();
                continue;
            }
        }
        int quantity = 0;
        const std::string code = r.code;
        // Orders without a price, a quantity or a whole code do not go out.
        if (!maidan::HasPrice(r.price) || !maidan::SentQuantity(r, quantity) || code.size() != 6 ||
            !maidan::IsShownOperation(r.direction)) {
            FailRow(row, {}, false);
            m_series.NotSent();
            continue;
        }
        // Bounded by the table size, so that the search below cannot run past the shareholder
        // array.
        const int count = std::min(g_wtSession.shareholderCount, kMaxShareholders);
        if (count <= 0) {
            FailRow(row, {}, false);
            m_series.NotSent();
            continue;
        }
        int entry = 0;
        for (int i = 0; i < count; ++i)
            if (formkit::EntryCodeText(g_wtSession.shareholders[i]) == r.shareholder) {
                entry = i;
                break;
            }
        // A copy, so that choosing the account for this code leaves the session's table unchanged.
        ShareholderEntry holder = g_wtSession.shareholders[entry];
        // The exchange of the repo check is the record's market.
        const int exchange = IsShanghaiMarketType(r.market) ? 1 : 0;
        const int repo = GetBondKindOfCode(code, int16_t(exchange)) == 3 ? 1 : 0;
        SelectShareholderForCode(holder, code.c_str(), repo);
        const std::string holderCode = formkit::EntryCodeText(holder);
        // Lots go out as pieces.
        const int unit = maidan::NormalUnit(r.unit) == 1 ? 2 : maidan::NormalUnit(r.unit);
        m_lastRow = row;
        const uint8_t kind = r.direction == '1' ? 1 : 0;
        const OrderTicket ticket {code, holder.market, holderCode, r.price, quantity, kind, unit, ""};
        const int sent = g_linkState.request->SendOrder(GetSafeHwnd(), ticket, short(FormTag()));
        if (sent > 0) {
            // Orders given up leave the queue before the new one joins, so that the front again
            // stands for the next answer expected.
            DropGivenUp();
            m_pending.push_back({row, std::chrono::steady_clock::now()});
            m_series.Sent();
        } else {
            FailRow(row, {}, false);
            m_series.NotSent();
            // Once the link is lost, the remaining ticked rows fail with the link error instead of
            // each trying to send.
            if (!formkit::LinkConnected())
                linkGone = true;
        }
    }
    m_sendLoop = false;
    if (!m_series.Running())
        return; // ended meanwhile (the view was reset)
    // Only an empty series gets here without a summary: there was nothing to send once the
    // declined orders were taken out.
    if (m_series.Parts() == 0) {
        EndWithoutAnswers();
        return;
    }
    // Answers may have come in during the loop, so the end is tested here too; otherwise the last
    // answer in OnOrderAnswer finishes the send.
    m_series.AllSent();
    if (m_series.TryEnd())
        FinishSend();
}

// Fails the orders whose answer is overdue. The queue is in send order, so the oldest is in front
// and the loop can stop at the first one still in time. With a time-out of 30 seconds an order is
// dropped once it is 30 seconds old.
void CMaidan::DropGivenUp()
{
    // The request slot gives an answer up after the reply time-out (it is
    // dropped as stale when it comes): its order failed.
    const auto limit = std::chrono::seconds(g_linkState.replyTimeout);
    while (!m_pending.empty() && std::chrono::steady_clock::now() - m_pending.front().sent >= limit) {
        FailRow(m_pending.front().row, GetGatewayErrorText(0), true);
        m_pending.pop_front();
        m_series.Failed();
    }
}

// Closes a send in which every order was declined: no summary, only the form unlocked, and a hint
// if no tick is left.
void CMaidan::EndWithoutAnswers()
{
    KillTimer(kSendWatchTimer);
    m_series.Abandon();
    m_pending.clear();
    formkit::SetFormIdle(1);
    if (m_list->CountCheckedRows() == 0)
        Box("请选择要发送的交易单!", 64, "预埋单提示");
    SetIdle(true);
    EnableButtons(true);
}

// Takes the answer to the oldest order in m_pending. Answers carry no row, so the queue order is
// the only link between the two. An answer without a running series or a waiting order just frees
// the request slot.
void CMaidan::OnOrderAnswer(const formkit::FormReply& r)
{
    if (!m_series.Running() || m_pending.empty()) {
        if (r.HasPayload())
            ReleaseRequestSlot();
        return;
    }
    const int row = m_pending.front().row;
    m_pending.pop_front();
    // The watch counts from the latest answer, so a long series is not cut off while answers keep
    // coming.
    m_watchTicks = 0;
    bool ok = false;
    if (!r.HasPayload()) {
        // No payload: not known to be taken, so not deleted as sent.
        FailRow(row, "未知错误!", true);
    } else if (const int error = r.GatewayError()) {
        ReleaseRequestSlot();
        FailRow(row, std::string("身份校验失败!") + GetGatewayErrorText(error), true);
    } else {
        COrdicom rows(&g_wtDict);
        if (!r.Open(rows, 203)) {
            ReleaseRequestSlot();
            FailRow(row, "创建字典数据失败!", true);
        } else if (rows.GetReturnNo() != 0) {
            // The reason is copied out before the slot is released, because it is read from the
            // reply.
            const std::string reason = formkit::RefusalReason(rows);
            ReleaseRequestSlot();
            FailRow(row, reason, true);
        } else {
            ReleaseRequestSlot();
            ok = true;
        }
    }
    if (ok) {
        // A successful row is shaded but keeps its tick, which marks it for the deletion after the
        // summary.
        if (row >= 0 && row < m_list->GetItemCount())
            m_list->ShadeRow(row);
        m_series.Succeeded();
    } else {
        m_series.Failed();
    }
    if (m_series.TryEnd())
        FinishSend();
}

// During a send the error notice counts as the answer to the oldest waiting order. Outside a send
// it only unlocks a form that is still locked.
void CMaidan::OnErrorNotice()
{
    if (m_series.Running()) {
        // The gateway answered the order with its error text.
        if (!m_pending.empty()) {
            const int row = m_pending.front().row;
            m_pending.pop_front();
            FailRow(row, g_linkState.lastErrorText, true);
            m_series.Failed();
            if (m_series.TryEnd())
                FinishSend();
        }
        return;
    }
    if (m_idle)
        return;
    SetIdle(true);
    EnableButtons(true);
    formkit::SetFormIdle(1);
}

// Ends a send whose answers are no longer expected. The ticks must go before FinishSend, since
// that may delete the rows still ticked.
void CMaidan::AbandonSend(const char* reason)
{
    // What was not answered failed: unticked, so the refresh keeps it.
    for (const Pending& p : m_pending)
        FailRow(p.row, reason, true);
    m_pending.clear();
    if (m_series.Abandon())
        FinishSend();
}

// Watches a running send once a second. A lost link ends it at once, and the timer stops itself
// when no series is running.
void CMaidan::OnTimer(UINT_PTR id)
{
    if (id != kSendWatchTimer)
        return;
    if (!m_series.Running()) {
        KillTimer(kSendWatchTimer);
        return;
    }
    if (m_sendLoop)
        return;
    if (!formkit::LinkConnected()) {
        AbandonSend(GetGatewayErrorText(-5));
        return;
    }
    // An answer that never comes: the request slot gives up after the
    // reply time-out, the send a little later.
    if (!m_pending.empty() && ++m_watchTicks > g_linkState.replyTimeout + 5)
        AbandonSend(GetGatewayErrorText(0));
}

// Shows the summary once TryEnd or Abandon has ended the series. With 3 orders, 2 accepted and 1
// refused, it names 3 and 2 with the last known reason, and OK then deletes the two accepted ones.
void CMaidan::FinishSend()
{
    KillTimer(kSendWatchTimer);
    m_pending.clear();
    SetIdle(true);
    formkit::SetBatchRunning(0);
    formkit::SetFormIdle(1);
    const int sent = m_series.Parts();
    const int succeeded = m_series.SucceededCount();
    const std::string reasons =
        m_series.FailedCount() > 0 ? FormatText("\r\n证券系统返回的可能原因:%s", m_lastReason.c_str()) : std::string();
    const std::string text = FormatText("预埋单交易完成,总共交易次数%d,成功%d次,%s", sent, succeeded, reasons.c_str()) +
                             "\r\n\r\n是否需要刷新?(点\"确定\"刷新,点\"取消\"不刷新)";
    int answer = IDCANCEL;
    Box(text, 64, "提示", 1, &answer);
    // Without a success there is nothing to delete, so the list stays whatever the answer.
    if (succeeded > 0 && answer == IDOK) {
        m_silent = true;
        OnDelete();
        m_silent = false;
    } else {
        m_list->setFocus();
        Reselect(m_rememberedRow);
    }
    // Last of all, so that the buttons stay off while the summary is open and the rows are being
    // removed.
    EnableButtons(true);
}

// Enter in the list, or with no control named, modifies the selected orders; returning true
// reports the key as used.
bool CMaidan::OnFormKey(int controlId, QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (controlId == IDC_LIST || controlId == 0)) {
        OnModify();
        return true;
    }
    return false;
}

void CMaidan::OnFormSize(int width, int height)
{
    // The list fills the space below the buttons but never gets smaller than 100 by 40: a form
    // height of 60 leaves 22 below y = 38, and 40 is used.
    m_list->setGeometry(0, m_list->y(), std::max(width, 100), std::max(height - m_list->y(), 40));
}

// Remembers the clicked row for later reselection and opens the entry dialog on a double click.
// The events are only watched and still go on to the base class.
bool CMaidan::eventFilter(QObject* watched, QEvent* event)
{
    if (m_list && watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            RestartIdleTimer();
            // After the list has selected the row under the pointer.
            QTimer::singleShot(0, this, [this] {
                const int row = m_list->GetSelectedRow();
                if (row >= 0)
                    m_rememberedRow = row;
            });
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Clicks below the last row do not count: 3 rows of 20 pixels accept a y position
            // below 61.
            const bool onRow = m_list->GetItemCount() > 0 &&
                               mouse->position().y() < m_list->GetItemCount() * m_list->GetRowHeight() + 1;
            if (mouse->button() == Qt::LeftButton && onRow)
                QTimer::singleShot(0, this, [this] { OnModify(); });
        }
    }
    return FormBase::eventFilter(watched, event);
}

void CMaidan::mouseMoveEvent(QMouseEvent* event)
{
    if (m_idle)
        unsetCursor();
    else
        setCursor(Qt::WaitCursor);
    FormBase::mouseMoveEvent(event);
}

// Receives the window messages of the shell and of the entry dialog and passes unknown ones to the
// base class.
LRESULT CMaidan::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgStart:
        OnFormSize(width(), height());
        // A start message during a send must not reload the file, because m_pending refers to the
        // rows now shown.
        if (formkit::FormIdle() && m_idle)
            LoadFile();
        return 0;
    // wParam carries the record pointer and lParam the row; OnRecordEdited decides from the row
    // who owns the record.
    case kMsgMaidanRecord: OnRecordEdited(reinterpret_cast<MaidanOrderRecord*>(wParam), int(lParam)); return 0;
    case formkit::kMsgErrorReply: OnErrorNotice(); return 0;
    case kMsgMaidanClosed:
        m_list->setFocus();
        m_list->viewport()->update();
        return 0;
    case formkit::kMsgColours: ApplyColours(); return 0;
    // Only the rows go; m_records stays until the next LoadFile. Code that holds a row number
    // across messages therefore has to check it against the list again.
    case formkit::kMsgResetList:
        m_list->setUpdatesEnabled(false);
        m_list->DeleteAllRows();
        m_list->setUpdatesEnabled(true);
        return 0;
    case formkit::kMsgExport:
        // Runs after this message has returned. The list is the timer's context object, so the
        // call is dropped if the list is destroyed first.
        QTimer::singleShot(0, m_list, [list = m_list] { list->OnMenuCommand(ID_LIST_OUTPUT); });
        return 0;
    case WM_TIMER: OnTimer(UINT_PTR(wParam)); return 0;
    default: return FormBase::OnMessage(message, wParam, lParam);
    }
}

void RegisterMaidanForm()
{
    dispatch::RegisterForm<CMaidan>(dispatch::FormClass::Maidan);
}
