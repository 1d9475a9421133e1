/*
 * A tick-list dialog with two modes: it picks one bank from a table, or the conditions by which a
 * query is summarised. The caller sets bankMode and the matching data before the dialog runs.
 * OnInitDialog gives each row its index in that data as row value, and OnOK turns the ticked rows
 * back into indices, stored in chosenBank or in block. The help window is created on first use and
 * destroyed by DestroyHelp when the dialog goes.
 */
#include "trading/shell/controls/ChoiceListDlg.h"

#include "outside/ordicom/WtDict.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/login/LoginDialogs.h"

#include "platform/gdi/Gdi.h"

#include <QPainter>
#include "trading/shell/controls/SummaryHelpDlg.h"
#include "trading/shell/controls/WtReportCtrl.h"
#include "trading/shell/controls/XHeaderCtrl.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <cstring>

// When nonzero, OnInitDialog ends the dialog with IDOK at once. OnOK does not run then, so block
// keeps the choice it came with.
int g_querySummaryDisplay = 0;

namespace {

constexpr COLORREF kRowTextChoiceListDlg = RGB(0, 0, 255);

// The length is bounded by the field, so one filled to its last byte without a terminator is not
// read past its end: an array of 4 holding ABCD gives four characters.
std::string Cut(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

} // namespace

// Returns an index into banks.banks, or -1 when no login dialogs are available or the choice was
// not confirmed. The dialog keeps a pointer to the table, which is valid because it lives no
// longer than this call.
int ChooseBank(const BankTable& banks, QWidget* parent)
{
    LoginDialogs* dialogs = LoginDialogsOrTrace("bank choice");
    if (!dialogs)
        return -1;
    CChoiceListDlg dlg(parent);
    dlg.bankMode = true;
    dlg.banks = &banks;
    return dialogs->BankChoice(dlg) == IDOK ? dlg.chosenBank : -1;
}

CChoiceListDlg::CChoiceListDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(wtshell::DisplayText("查询汇总条件"));
    setFixedSize(300, 330);
    m_list = PlaceDlgItem(new CWtReportCtrl(this), IDC_LIST, 10, 10, 280, 220);
    m_onlySummary =
        PlaceDlgItem(new QCheckBox(wtshell::DisplayText("只显示汇总行"), this), IDC_ONLY_SUMMARY, 10, 236, 200, 22);
    // The prompt lies over the check box at the same position; OnInitDialog hides whichever the
    // mode does not use.
    m_prompt = PlaceDlgItem(new QLabel(this), IDC_PROMPT, 10, 236, 280, 22);
    m_prompt->setStyleSheet(QStringLiteral("color: rgb(255,0,0)"));
    auto button = [this](int id, const char* gbk, int x, int w) {
        auto* b = new CDlgButton(this);
        b->setText(wtshell::DisplayText(gbk));
        PlaceDlgItem(b, id, x, 290, w, 25);
        return b;
    };
    button(IDOK, "确定", 60, 75)->setDefault(true);
    button(IDCANCEL, "取消", 150, 75);
    QObject::connect(button(IDC_HELP, "?", 250, 30), &QPushButton::clicked, this, [this] { OnHelp(); });
}

CChoiceListDlg::~CChoiceListDlg()
{
    DestroyHelp();
}

BOOL CChoiceListDlg::OnInitDialog()
{
    if (bankMode) {
        ShowItem(IDC_ONLY_SUMMARY, false);
        EnableItem(IDC_ONLY_SUMMARY, false);
        m_prompt->setText(wtshell::DisplayText("请选择银证通开户银行!"));
        setWindowTitle(wtshell::DisplayText("选择开户银行"));
    } else {
        m_onlySummary->setChecked(block.onlySummaryRows != 0);
        ShowItem(IDC_PROMPT, false);
        EnableItem(IDC_PROMPT, false);
    }
    m_list->SetUpTickList(GetSafeHwnd(), wtshell::SchemeColour(7), wtshell::SchemeColour(8));
    m_list->SetSingleCheck(bankMode ? 1 : 0);
    m_list->SetTitle(ConvertToBig5Text(bankMode ? "银行列表" : "汇总条件"));
    const std::string heading = ConvertToBig5Text(bankMode ? "银行" : "汇总条件组合");
    LVCOLUMN col;
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = heading.c_str();
    const QFontMetrics fm(font());
    // The column starts as wide as its heading plus 12 and grows with the widest row. With a
    // heading of 72 it starts at 84; a condition of 100 in rows 18 high then makes it 130.
    int width = fm.horizontalAdvance(wtshell::DisplayText(bankMode ? "银行" : "汇总条件组合")) + 12;
    col.cx = width;
    m_list->InsertColumn(0, &col);
    const COLORREF back = wtshell::SchemeColour(4);
    // Painting is held back while the rows go in, and turned on again once the final width is set.
    m_list->setUpdatesEnabled(false);
    // The row value carries the source index, because hidden conditions are left out and row
    // numbers then differ: if condition 1 of three is hidden, row 1 has value 2.
    auto addRow = [&](const std::string& gbk, int value) {
        const std::string shown = ConvertToBig5Text(gbk.c_str());
        const int row = m_list->InsertRow(m_list->GetItemCount(), shown.c_str(), kRowTextChoiceListDlg, back, 0);
        if (row >= 0)
            m_list->SetRowValue(row, value);
        int w = fm.horizontalAdvance(wtshell::DisplayText(gbk)) + 12;
        if (!bankMode)
            w += m_list->GetRowHeight();
        width = std::max(width, w);
        return row;
    };
    if (bankMode) {
        // The count is clamped before it is used as a loop bound. Without a table the list stays
        // empty, and OnOK then refuses.
        const int count = banks ? std::clamp(banks->count, 0, kMaxBanks) : 0;
        for (int i = 0; i < count; ++i)
            addRow(Cut(banks->banks[i].name, sizeof banks->banks[i].name), i);
    } else {
        const int count = std::clamp(int(block.count), 0, SummaryConditionBlock::kMax);
        const int chosen = std::clamp(int(block.chosenCount), 0, SummaryConditionBlock::kMax);
        for (int i = 0; i < count; ++i) {
            const int id = block.fieldIds[i];
            // Ids 98 and 99 are listed without asking the dictionary. Another id is left out only
            // if it belongs to this function's fields and its entry is marked hidden; one the
            // function does not know stays in the list.
            if (id != 98 && id != 99 && g_wtDict.FieldIndex(functionNumber + 1, id) >= 0) {
                const _FIELDINFO* info = g_wtDict.GetFieldInfo(id);
                if (info && info->hidden != 0)
                    continue;
            }
            const int row = addRow(Cut(block.names[i], sizeof block.names[i]), i);
            // block.chosen holds indices into the block, not field ids, so the comparison is with
            // i. This brings back the ticks of the choice passed in.
            bool isChosen = false;
            for (int k = 0; k < chosen; ++k)
                isChosen = isChosen || block.chosen[k] == i;
            if (row >= 0 && isChosen)
                m_list->SetCellCheck(row, 0, 1);
        }
    }
    m_list->SetColumnWidth(0, width);
    m_list->setUpdatesEnabled(true);
    RestartIdleTimer();
    ShowItem(IDC_HELP, true);
    EnableItem(IDC_HELP, true);
    if (g_querySummaryDisplay)
        EndDialog(IDOK);
    return TRUE;
}

// In bank mode a bank must be ticked before the dialog closes; in condition mode an empty choice
// is accepted.
void CChoiceListDlg::OnOK()
{
    RestartIdleTimer();
    const bool only = m_onlySummary->isChecked();
    if (bankMode) {
        int checked = -1;
        for (int r = 0; r < m_list->GetItemCount() && checked < 0; ++r)
            if (m_list->GetCellCheck(r, 0) == 1)
                checked = r;
        const int count = banks ? std::clamp(banks->count, 0, kMaxBanks) : 0;
        // A missing tick becomes -1 and fails the range check, which also guards the array access
        // below. The dialog then stays open.
        const int bank = checked < 0 ? -1 : m_list->GetRowValue(checked);
        if (bank < 0 || bank >= count) {
            ShowTradeMessageBox("请选择开户银行，否则无法使用银证通功能!", "提示", 0, 64, 0);
            m_list->setFocus();
            return;
        }
        chosenBank = bank;
        // An accepted bank is stored twice: as an index for the caller and as a code in the
        // session.
        g_wtSession.bankCode = Cut(banks->banks[bank].code, sizeof banks->banks[bank].code);
        EndDialog(IDOK);
        return;
    }
    const int count = std::clamp(int(block.count), 0, SummaryConditionBlock::kMax);
    int n = 0;
    // These are indices into the block, and stay -1 when it has no such field. Row values start at
    // 0, so an absent field is never taken as ticked.
    int code = -1, name = -1;
    bool codeChosen = false, nameChosen = false;
    for (int i = 0; i < count; ++i) {
        const int id = block.fieldIds[i];
        if (id == 140 || id == 402)
            code = i;
        if (id == 141 || id == 403)
            name = i;
    }
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        if (m_list->GetCellCheck(r, 0) != 1)
            continue;
        const int number = m_list->GetRowValue(r);
        if (n < SummaryConditionBlock::kMax)
            block.chosen[n++] = number;
        codeChosen = codeChosen || number == code;
        nameChosen = nameChosen || number == name;
    }
    block.pairFlag = 0;
    if (codeChosen || nameChosen) {
        block.pairFlag = 1;
        // Code and name go together: the missing one is added.
        const int other = codeChosen && !nameChosen ? name : (!codeChosen && nameChosen ? code : -1);
        // With code 2, name 3 and just condition 2 ticked, chosen becomes 2, 3. If the partner is
        // not in the block, other is -1 and nothing is added, though pairFlag stays 1.
        if (other >= 0 && n < SummaryConditionBlock::kMax)
            block.chosen[n++] = other;
    }
    block.chosenCount = n;
    // Showing summary rows alone takes effect only with at least one condition; otherwise the tick
    // is stored as 0.
    block.onlySummaryRows = n > 0 && only ? 1 : 0;
    DestroyHelp();
    EndDialog(IDOK);
}

// Leaves block and chosenBank as they were.
void CChoiceListDlg::OnCancel()
{
    DestroyHelp();
    EndDialog(IDCANCEL);
}

void CChoiceListDlg::closeEvent(QCloseEvent* event)
{
    DestroyHelp();
    plat::Dialog::closeEvent(event);
}

// The first click creates the help window and shows it beside the dialog; later clicks hide and
// show that same window.
void CChoiceListDlg::OnHelp()
{
    if (!m_help) {
        m_help = new CSummaryHelpDlg(this);
        m_help->ShowBeside(this);
        m_helpShown = true;
        return;
    }
    m_helpShown = !m_helpShown;
    m_help->setVisible(m_helpShown);
}

// May run more than once, for example from OnOK and again from the destructor. Resetting the
// pointer makes the second delete harmless and lets OnHelp create a new window.
void CChoiceListDlg::DestroyHelp()
{
    delete m_help;
    m_help = nullptr;
    m_helpShown = false;
}

// The scheme background is painted after the base class, so it is not covered by the base's own
// painting.
void CChoiceListDlg::paintEvent(QPaintEvent* event)
{
    plat::Dialog::paintEvent(event);
    wtshell::PaintSchemeBack(this);
}
