/*
 * Lists the session's shareholders of one market as tickable rows and spreads an order quantity
 * over the ticked ones, or collects the rows of a batch vote. The caller fills the public members
 * first, because OnInitDialog builds the columns, the rows and the sale limits from them. After
 * that the list cells themselves store the allotments and m_pool stores what is undistributed;
 * quick distribution and the in-place editor update both. OnOK reads the cells back into
 * g_batchLists, so that list and AllottedTotal hold this dialog's result only after IDOK.
 */
#include "trading/orders/BatchHolderDlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/FormDialogs.h"
#include "trading/formkit/FormList.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/DlgRow.h"
#include "trading/orders/WTBuyLots.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace batchholder {

// Works out a common share per ticked row, hands the rest out in steps of one lot from the top,
// and lets the last ticked row take what remains. 1000 over three rows with lot 100 gives share
// 300 and extra 100, so the rows get 400, 300 and 300.
Distribution Distribute(long total, long lot, const std::vector<bool>& ticked, const std::vector<long>* caps)
{
    Distribution d;
    d.allotted.assign(ticked.size(), 0);
    // The early return below leaves the whole total in the pool, so the caller sees it as
    // undistributed.
    d.pool = total;
    const long n = long(std::count(ticked.begin(), ticked.end(), true));
    // No lot, nothing ticked or nothing to spread: nothing moves.
    if (lot <= 0 || n == 0 || total <= 0)
        return d;
    // The division gives 0 when there are more ticked rows than units; the share then falls back
    // to one lot, or to the total if that is smaller.
    long share = total / n;
    if (share == 0)
        share = std::min(total, lot);
    // Rounds down to whole lots but not below one lot. 200 over three rows with lot 100 has a raw
    // share of 66, becomes 100, and leaves the third row with 0. A single ticked row needs no
    // rounding, as it takes the whole remainder.
    if (share % lot != 0 && n > 1)
        share = share < lot ? lot : lot * (share / lot);
    long remaining = total;
    // Negative when the share was raised to one lot (200 - 300 = -100); the test for extra > 0
    // then adds nothing.
    long extra = total - share * n;
    size_t last = 0;
    // The last ticked row has to be known beforehand, because it is the one that absorbs the
    // remainder.
    for (size_t i = 0; i < ticked.size(); ++i)
        if (ticked[i])
            last = i;
    for (size_t i = 0; i < ticked.size(); ++i) {
        if (!ticked[i])
            continue;
        long a = 0;
        if (i == last) {
            a = remaining;
        } else {
            a = std::min(share, remaining);
            if (extra > 0) {
                const long more = std::min(lot, extra);
                extra -= more;
                a += more;
            }
        }
        // The allotments never add up to more than the total.
        a = std::clamp(a, 0L, remaining);
        // What a cap cuts off stays in remaining and can only reach the last ticked row. 1000 over
        // caps 200 and 900 gives 200 and 800; with the caps swapped it gives 500 and 200 and
        // leaves 300 in the pool.
        if (caps && i < caps->size())
            a = std::min(a, std::max((*caps)[i], 0L));
        d.allotted[i] = a;
        remaining -= a;
    }
    d.pool = remaining;
    return d;
}

std::string PercentText(long allotted, long total)
{
    // The percent sign goes in as an argument, so the format string needs no escape; the test on
    // total avoids a division by zero.
    char text[40];
    std::snprintf(text, sizeof(text), "%.2f%s", total > 0 ? double(allotted) * 100.0 / double(total) : 0.0, "%");
    return text;
}

} // namespace batchholder

namespace {

constexpr COLORREF kHolderBlue = RGB(0, 0, 255);

// List cells and column titles take converted bytes, while labels and width measurements go
// through wtshell::DisplayText on the unconverted text.
std::string HolderShown(const std::string& gbk)
{
    return ConvertToBig5Text(gbk.c_str());
}

bool IsDefaultHolderCode(const std::string& code)
{
    // An empty code must not match a slot that is marked present but has no code.
    if (code.empty())
        return false;
    for (const auto& slot : g_defaultShareholders.slot)
        if (slot.present && code == slot.code)
            return true;
    return false;
}

// The holdings row of a shareholder code for a security in the saved
// holdings answer: its field 201, or -1 when there is none.
long HoldingOf(const std::string& holder, const std::string& code)
{
    // -1 and 0 mean different things to OnInitDialog: without a holdings row the shareholder is
    // left out of a sale, with a row of 0 it is listed with a limit of 0.
    long found = -1;
    formkit::DictList holdings(nullptr, 1115);
    // The callback returns true to go on and false to stop, so the first row matching both holder
    // and security decides.
    holdings.ForEachLine([&](const COrdicom& line, int) {
        if (formkit::DictList::Field(line, 123) != holder)
            return true;
        // The code is expanded in place, hence a zeroed buffer with room to grow; copying one byte
        // less than its size keeps the terminator. The code argument must already be in expanded
        // form to match.
        char security[16] = {};
        std::strncpy(security, formkit::DictList::Field(line, 140).c_str(), sizeof(security) - 1);
        ExpandFourDigitCode(security);
        if (code != security)
            return true;
        const std::string available = formkit::DictList::Field(line, 201);
        char* end = nullptr;
        const long v = std::strtol(available.c_str(), &end, 10);
        // A quantity that is not a number counts as none held.
        found = end != available.c_str() && v > 0 ? v : 0;
        return false;
    });
    return found;
}

} // namespace

// Creates the controls only. Columns and rows wait for OnInitDialog, because they depend on
// members the caller sets after construction.
CBatchHolderDlg::CBatchHolderDlg() : plat::Dialog(nullptr)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"選擇批量股東"));
    resize(560, 380);
    auto* column = new QVBoxLayout(this);
    m_status = new QLabel(this);
    SetItemId(m_status, IDC_STATUS);
    m_status->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    column->addWidget(m_status);
    m_list = new CWtReportCtrl(this);
    SetItemId(m_list, IDC_LIST);
    column->addWidget(m_list, 1);
    auto* figures = new QHBoxLayout;
    m_hint = new QLabel(QString::fromUtf16(u"右擊分配數量可修改"), this);
    SetItemId(m_hint, IDC_HINT);
    m_totalLabel = new QLabel(this);
    SetItemId(m_totalLabel, IDC_TOTAL);
    m_maxLabel = new QLabel(this);
    SetItemId(m_maxLabel, IDC_MAX);
    for (QLabel* l : {m_hint, m_totalLabel, m_maxLabel}) {
        l->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
        figures->addWidget(l);
    }
    figures->addStretch(1);
    column->addLayout(figures);
    auto* buttons = new QHBoxLayout;
    auto button = [&](int id, const char16_t* text) { return formkit::AddRowButton(this, buttons, id, text); };
    m_quick = button(IDC_QUICK, u"快速分配");
    auto* all = button(IDC_ALL, u"全選中");
    auto* none = button(IDC_NONE, u"全不選");
    buttons->addStretch(1);
    auto* ok = button(IDC_OK, u"確  定");
    auto* cancel = button(IDC_CANCEL, u"取  消");
    column->addLayout(buttons);
    connect(m_quick, &QPushButton::clicked, this, [this] { QuickDistribute(); });
    connect(all, &QPushButton::clicked, this, [this] { OnCheckAll(); });
    connect(none, &QPushButton::clicked, this, [this] { OnUncheckAll(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });

    // A child of the list's viewport, so that a cell rectangle can be used directly as the
    // editor's geometry.
    m_edit = new QLineEdit(m_list->viewport());
    SetItemId(m_edit, IDC_EDIT);
    // Nine digits give at most 999999999, which fits a 32-bit long.
    m_edit->setMaxLength(9);
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    m_edit->hide();
    // Qt emits editingFinished on Enter and again on loss of focus; OnAllocationEdited uses
    // m_editRow to ignore the second call.
    connect(m_edit, &QLineEdit::editingFinished, this, [this] { OnAllocationEdited(); });
}

CBatchHolderDlg::~CBatchHolderDlg() = default;

void CBatchHolderDlg::SetStatus(const char* gbk)
{
    m_status->setText(wtshell::DisplayText(gbk));
}

std::string CBatchHolderDlg::StatusText() const
{
    return wtshell::ToDisplayBytes(m_status->text());
}

BOOL CBatchHolderDlg::OnInitDialog()
{
    m_list->SetOwnerWindow(GetSafeHwnd());
    m_list->SetCheckBoxes(1);
    m_list->SetKeepText(1);
    m_list->SetTitle(ConvertToBig5Text("批量下单股东选择"));
    m_list->ClearClickColumns();
    // Column 1, the allotment, is the column OnEditAllocation accepts.
    m_list->AddClickColumn(1);
    m_list->EnableColumnClick(1);
    formkit::ApplyListColours(m_list);
    std::vector<const char*> titles;
    if (m_vote) {
        SetStatus("请选择要批量投票的股东!");
        for (QWidget* w : std::initializer_list<QWidget*> {m_quick, m_totalLabel, m_maxLabel, m_hint})
            w->hide();
        titles = {"股东代码", "议案序号", "表决意见", "股东姓名", "市场类别"};
    } else {
        SetStatus("请选择要批量下单的股东!");
        m_maxLabel->setText(wtshell::DisplayText(std::string(m_buy ? "最大可买:" : "最大可卖:") + m_maxText));
        titles = {"股东代码", "分配数量", "分配比例", "股东姓名",
                  m_lending ? "最大融券" : m_buy ? "市场类别" : "余股数量"};
    }
    const QFontMetrics metrics(m_list->font());
    for (size_t i = 0; i < titles.size(); ++i) {
        // col.pszText points into this string, so it has to live until InsertColumn returns.
        const std::string shown = HolderShown(titles[i]);
        LVCOLUMN col;
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        col.fmt = LVCFMT_CENTER;
        col.cx = metrics.horizontalAdvance(wtshell::DisplayText(titles[i])) + 16;
        col.pszText = shown.c_str();
        m_list->InsertColumn(int(i), &col);
        if (!m_vote) {
            // Column 4 holds a quantity for a sale or lending but the market name for a buy, so
            // its kind follows the mode.
            const bool count = i == 4 && (m_lending || !m_buy);
            m_list->GetHeader()->SetColumnKind(int(i), i == 1 || count ? 1 : i == 2 ? 3 : 2);
        }
    }

    const int marketType = GetMarketTypeOfCode(m_code.c_str());
    const COLORREF back = wtshell::SchemeColour(4);
    std::vector<int> widths(titles.size(), 0);
    for (size_t i = 0; i < titles.size(); ++i)
        widths[i] = metrics.horizontalAdvance(wtshell::DisplayText(titles[i])) + 16;
    m_caps.clear();
    // The session's count is bounded by the table size before it is used as an index limit.
    const int n = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    for (int i = 0; i < n; ++i) {
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        if (e.market != marketType)
            continue;
        const std::string holder = formkit::EntryCodeText(e);
        if (holder.empty())
            continue;
        long held = -1;
        // A plain sale lists only codes that have a holdings row for the security; lending skips
        // this test and uses a fixed limit of 10000 instead.
        if (SellMode() && !m_lending) {
            held = HoldingOf(holder, m_holdingsCode);
            if (held < 0)
                continue;
        }
        // One byte longer than the field, because memcpy of a completely filled name brings no
        // terminator.
        char name[sizeof(e.name) + 1] = {};
        std::memcpy(name, e.name, sizeof(e.name));
        std::string cells[5];
        // The mark for a default shareholder becomes part of the cell text, so the code must not
        // be read back from column 0; OnOK uses the row value instead.
        cells[0] = IsDefaultHolderCode(holder) ? holder + "(主)" : holder;
        if (m_vote) {
            cells[1] = std::to_string(m_proposal);
            cells[2] = m_opinion;
        } else {
            cells[1] = "0";
            cells[2] = "0.00%";
        }
        cells[3] = name;
        if (m_lending)
            cells[4] = "10000";
        else if (SellMode())
            cells[4] = std::to_string(held);
        else
            cells[4] = FormatFieldValue(125, std::to_string(e.market).c_str());
        const int row = m_list->GetItemCount();
        for (int c = 0; c < 5; ++c) {
            const std::string shown = HolderShown(cells[c]);
            // Column 0 creates the row, so it has to be written before the other cells.
            if (c == 0)
                m_list->InsertRow(row, shown.c_str(), kHolderBlue, back, 0);
            else
                m_list->SetCellText(row, c, shown.c_str(), kHolderBlue, back);
            widths[size_t(c)] = std::max(widths[size_t(c)], metrics.horizontalAdvance(wtshell::DisplayText(cells[c])) + 12);
        }
        // The row keeps its index into g_wtSession.shareholders; list rows and table entries
        // differ once an entry has been skipped.
        m_list->SetRowValue(row, i);
        // Grows in step with the rows, because RowCap looks the limit up by row number. A buy or a
        // vote stores -1, which RowCap does not read in those modes.
        m_caps.push_back(m_lending ? 10000 : held);
    }
    for (size_t i = 0; i < widths.size(); ++i)
        m_list->SetColumnWidth(int(i), widths[i]);
    if (m_vote) {
        if (m_list->GetItemCount() > 0)
            m_list->SelectRow(0);
        SetStatus("就绪.");
    } else {
        if (m_list->GetItemCount() == 0)
            SetStatus("没有对应市场的股东!");
        else
            m_list->SelectRow(0);
        char total[40];
        std::snprintf(total, sizeof(total), "%ld", m_total);
        m_totalLabel->setText(QString::fromLatin1(total));
    }
    return TRUE;
}

// Showing the dialog ticks every row and, outside a vote, runs the first distribution.
void CBatchHolderDlg::showEvent(QShowEvent* event)
{
    plat::Dialog::showEvent(event);
    OnCheckAll();
}

void CBatchHolderDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F12) {
        ShowHelpFile();
        return;
    }
    plat::Dialog::keyPressEvent(event);
}

bool CBatchHolderDlg::Ticked(int row) const
{
    return m_list->GetCellCheck(row, 0) == 1;
}

// A row outside m_caps gets 0, so nothing can be allotted to it; a buy or a vote gets LONG_MAX,
// which means no limit.
long CBatchHolderDlg::RowCap(int row) const
{
    // Only a sale is held to column 4 (the holdings, or the lending limit).
    if (!SellMode())
        return LONG_MAX;
    return row >= 0 && size_t(row) < m_caps.size() ? std::max(m_caps[size_t(row)], 0L) : 0;
}

// Reads the cell, as no separate array of allotments exists. In a vote column 1 shows the proposal
// number, so that number is what comes back.
long CBatchHolderDlg::RowAllotment(int row) const
{
    return std::atol(m_list->GetCellText(row, 1).c_str());
}

// Writes quantity and percentage together so that they cannot drift apart; the percentage refers
// to m_total, not to the sum of the rows.
void CBatchHolderDlg::WriteAllotment(int row, long value)
{
    const COLORREF back = wtshell::SchemeColour(4);
    m_list->SetCellText(row, 1, std::to_string(value).c_str(), kHolderBlue, back);
    m_list->SetCellText(row, 2, batchholder::PercentText(value, m_total).c_str(), kHolderBlue, back);
    m_list->RedrawRow(row);
}

void CBatchHolderDlg::OnCheckAll()
{
    const int rows = m_list->GetItemCount();
    // With every row ticked already nothing is redistributed, which keeps allotments changed by
    // hand.
    if (rows == 0 || m_list->CountCheckedRows() == rows)
        return;
    for (int r = 0; r < rows; ++r)
        m_list->SetCellCheck(r, 0, 1);
    if (!m_vote)
        QuickDistribute();
}

void CBatchHolderDlg::OnUncheckAll()
{
    const int rows = m_list->GetItemCount();
    if (m_list->CountCheckedRows() == 0)
        return;
    for (int r = 0; r < rows; ++r) {
        m_list->SetCellCheck(r, 0, 0);
        if (!m_vote)
            WriteAllotment(r, 0);
    }
}

// Recomputes all rows from m_total, so allotments typed by hand are replaced.
void CBatchHolderDlg::QuickDistribute()
{
    RestartIdleTimer();
    const int rows = m_list->GetItemCount();
    if (m_vote || m_lot <= 0 || rows == 0)
        return;
    std::vector<bool> ticked(static_cast<size_t>(rows), false);
    for (int r = 0; r < rows; ++r)
        ticked[size_t(r)] = Ticked(r);
    if (std::count(ticked.begin(), ticked.end(), true) == 0) {
        for (int r = 0; r < rows; ++r)
            WriteAllotment(r, 0);
        ShowTradeMessageBox("请选择要分配交易数量的股东!", "提示", 0, 64, 0);
        return;
    }
    // Stays empty for a buy, and Distribute then gets a null pointer and applies no limits.
    std::vector<long> caps;
    if (SellMode())
        for (int r = 0; r < rows; ++r)
            caps.push_back(RowCap(r));
    const batchholder::Distribution d =
        batchholder::Distribute(m_total, m_lot, ticked, caps.empty() ? nullptr : &caps);
    for (int r = 0; r < rows; ++r) {
        WriteAllotment(r, d.allotted[size_t(r)]);
        // A ticked row that got nothing loses its tick, so the ticks show who really takes part:
        // 200 in lots of 100 over three rows leaves two ticked.
        if (ticked[size_t(r)] && d.allotted[size_t(r)] == 0)
            m_list->SetCellCheck(r, 0, 0);
    }
    m_pool = d.pool;
}

void CBatchHolderDlg::OnEditAllocation(int row, int column)
{
    RestartIdleTimer();
    if (m_vote || column != 1 || row < 0 || row >= m_list->GetItemCount())
        return;
    // An open editor is settled first; its value must leave the pool before the next row's amount
    // is put back into it.
    if (m_editRow >= 0)
        OnAllocationEdited();
    m_editValue = RowAllotment(row);
    // The row's own amount returns to the pool for the time of the edit, so the pool is the most
    // that can be typed: 300 in the row and 100 undistributed allow up to 400.
    m_pool += m_editValue;
    // Nothing in the row and nothing undistributed leaves nothing to give, so no editor opens.
    if (m_pool == 0)
        return;
    m_editRow = row;
    CRect cell;
    if (m_list->GetCellRect(row, 1, LVIR_BOUNDS, &cell))
        m_edit->setGeometry(cell.left, cell.top, cell.Width(), cell.Height());
    m_edit->setText(QString::number(m_editValue));
    m_edit->show();
    m_edit->setFocus();
    m_edit->selectAll();
}

void CBatchHolderDlg::OnAllocationEdited()
{
    if (m_editRow < 0)
        return;
    const int row = m_editRow;
    // Reset before anything else, because hiding the editor takes its focus and can bring this
    // method in again.
    m_editRow = -1;
    const std::string typed = m_edit->text().toStdString();
    long value = 0;
    if (ValidateInputText(typed, 1) && !typed.empty()) {
        char* end = nullptr;
        const long long v = std::strtoll(typed.c_str(), &end, 10);
        value = v > LONG_MAX ? LONG_MAX : long(v);
    }
    // With a pool of 400, typing 500 gives 400 and leaves 0, while 250 leaves 150. Empty or
    // invalid text counts as 0, and a sale is cut further by the row's limit.
    value = std::clamp(value, 0L, m_pool);
    value = std::min(value, RowCap(row));
    if (row < m_list->GetItemCount())
        WriteAllotment(row, value);
    m_pool -= value;
    m_edit->hide();
}

// A changed tick redistributes the whole total over the rows now ticked; with none left all
// allotments go to 0 without a message box.
void CBatchHolderDlg::OnChecksChanged()
{
    if (m_vote)
        return;
    if (m_list->CountCheckedRows() > 0) {
        QuickDistribute();
        return;
    }
    for (int r = 0; r < m_list->GetItemCount(); ++r)
        WriteAllotment(r, 0);
}

void CBatchHolderDlg::OnOK()
{
    RestartIdleTimer();
    // Without a connection OK does nothing and the dialog stays open.
    if (!g_linkState.connection)
        return;
    // Settles an open editor, so that the cells read below include the typed value.
    if (m_editRow >= 0)
        OnAllocationEdited();
    std::vector<std::pair<int, long>> chosen;
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        if (!Ticked(r))
            continue;
        const long v = RowAllotment(r);
        // A vote takes every ticked row; an order drops rows without a quantity.
        if (m_vote || v > 0)
            chosen.emplace_back(m_list->GetRowValue(r), v);
    }
    // The lists hold 699 shareholders: more are refused, never written past.
    if (int(chosen.size()) > BatchLists::kMaxAccounts) {
        char text[128];
        std::snprintf(text, sizeof(text), "一次最多只能选择%d个股东!", BatchLists::kMaxAccounts);
        ShowTradeMessageBox(text, "提示", 0, 48, 0);
        return;
    }
    // Nothing chosen ends as a cancel, before the batch lists are touched.
    if (chosen.empty()) {
        EndDialog(IDCANCEL);
        return;
    }
    g_batchLists.Clear();
    m_allottedTotal = 0;
    for (size_t k = 0; k < chosen.size(); ++k) {
        const long v = std::min(chosen[k].second, long(INT_MAX));
        // allotted counts from 0, while selected keeps its number of entries in slot 0 and is
        // shifted by one: three rows fill allotted[0..2] and selected[1..3], with selected[0] = 3.
        g_batchLists.allotted[k] = int(v);
        g_batchLists.selected[k + 1] = chosen[k].first;
        // The sum stops at LONG_MAX instead of overflowing.
        m_allottedTotal = m_allottedTotal > LONG_MAX - v ? LONG_MAX : m_allottedTotal + v;
    }
    g_batchLists.selected[0] = int(chosen.size());
    EndDialog(IDOK);
}

LRESULT CBatchHolderDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_WT_CLICKCOLUMN: OnEditAllocation(int(wParam), int(lParam)); return 0;
    case WM_WT_CHECKTOGGLED: OnChecksChanged(); return 0;
    // Moving the focus to the list makes an open editor lose it, which settles the edit before the
    // click itself is handled.
    case WM_WT_CLICKCOLUMN_PRE: m_list->setFocus(); return 0;
    case 0x5534: EndDialog(IDCANCEL); return 0;
    default: return plat::Dialog::OnMessage(message, wParam, lParam);
    }
}

int CBatchHolderDlg::Run()
{
    FormDialogs* dialogs = FormDialogsOrTrace("batch shareholder");
    // Without form dialogs the result is IDCANCEL, so callers treat it like a closed dialog.
    return dialogs ? dialogs->BatchHolder(*this) : IDCANCEL;
}
