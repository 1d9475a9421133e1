/*
 * Drives a screening run over a list of securities and holds the window state around it. The
 * chosen range entries are expanded into security numbers, then one loop hands each security's
 * record to a caller-supplied test and packs the selected numbers into the results, which are
 * saved as a block at the end. The loop runs inside the window's own call and pumps between
 * securities, so a click on the close button arrives during the run. Two flags connect them: the
 * button clears the running flag, the loop sees it and stops, and the idle flag comes back last. A
 * derived class supplies the test and the enabling of controls, and must have the rows built
 * before a run or a status text is set.
 */
#include "terminal/formula/select/ScreeningDlg.h"
#include "terminal/view/ToolWindows.h"

#include "shared/controls/LinkStatic.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/StockKind.h"
#include "terminal/formula/FormulaPump.h"
#include "terminal/formula/SelectionControls.h"
#include "terminal/formula/SelectionPrompts.h"
#include "terminal/formula/select/SelectData.h"

#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/ui/PercentProgressCtrl.h"
#include "shared/TextConvert.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

// ConvertText's result is read as code page 950, so it must not be decoded as 936 like the
// unconverted text.
QString ScreenShow(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

// Title and prompt go through the display conversion, but the initial text is decoded and the
// answer encoded as 936, so the edited text keeps its stored form. On the Qt path out is
// overwritten even after a cancel, so test the result before using it.
bool ScreenInputText(QWidget* owner, const char* title, const char* prompt, const std::string& initial,
                     std::string* out)
{
    if (SelectionPrompts* prompts = SelectionPrompts::Get())
        return prompts->InputText(owner, title, prompt, initial, out);
    bool ok = false;
    const QString t = QInputDialog::getText(owner, ScreenShow(title), ScreenShow(prompt), QLineEdit::Normal,
                                            plat::DecodeText(936, initial.c_str()), &ok);
    *out = plat::EncodeText(936, t);
    return ok;
}

// A null data falls back to the terminal's shared object. The pointer is only borrowed, so a
// caller's own object must outlive the dialog.
CScreeningDlg::CScreeningDlg(HWND frame, QWidget* parent, CSelectData* data)
    : plat::Dialog(parent), m_frame(frame), m_data(data ? data : &TerminalSelectData())
{
}

// Rows are added in the order they appear from top to bottom. The helpers hand their widgets back
// through shared, and the members can be copied only after the helper that creates them has run.
void CScreeningDlg::AddRunRows(QVBoxLayout* mid)
{
    SelectionControls shared;
    auto* radios = new QHBoxLayout;
    AddSelectionRadios(this, radios, shared);
    m_exact = new QCheckBox(QString::fromUtf16(u"精確復權"), this);
    SetItemId(m_exact, IDC_EXACT);
    radios->addWidget(m_exact);
    radios->addStretch(1);
    mid->addLayout(radios);
    AddSelectionRangeRow(this, mid, shared);
    AddSelectionCounts(this, mid, shared);
    m_and = shared.andRadio;
    m_or = shared.orRadio;
    m_changeRange = shared.changeRange;
    m_rangeText = shared.rangeText;
    m_rangeCount = shared.rangeCount;
    m_selected = shared.selected;
    m_progress = new CPercentProgressCtrl(this, IDC_PROGRESS);
    m_progress->setMinimumHeight(16);
    mid->addWidget(m_progress);
    m_status = new CLinkStatic(this, IDC_STATUS);
    m_status->setMinimumHeight(18);
    m_status->SetTextColour(RGB(240, 0, 0));
    mid->addWidget(m_status);
    AddSelectionRunRow(this, mid, shared);
    m_runBlock = shared.runBlock;
    m_run = shared.run;
    m_close = shared.close;
    for (QPushButton* b : {m_changeRange, m_runBlock, m_run, m_close}) {
        // Without this, Enter in the dialog could press one of these buttons, as Qt makes push
        // buttons in a dialog auto-default.
        b->setAutoDefault(false);
        b->setProperty("qorRouted", true);
    }
    connect(m_changeRange, &QPushButton::clicked, this, [this] { OnChangeRange(); });
    connect(m_run, &QPushButton::clicked, this, [this] { RunSelection(-1); });
    connect(m_runBlock, &QPushButton::clicked, this, [this] { OnRunToBlock(); });
    connect(m_close, &QPushButton::clicked, this, [this] { OnCancel(); });
}

void CScreeningDlg::SetStatus(const char* gbk)
{
    m_statusText = gbk;
    m_status->SetWindowText(ConvertText(gbk));
}

void CScreeningDlg::SetDefaultRange()
{
    // The zeroed names and the copy of one byte less than the field keep both names terminated.
    PlanRangeRef sh{0, 0, {}}, sz{0, 2, {}};
    std::strncpy(sh.name, "上证Ａ股", sizeof sh.name - 1);
    std::strncpy(sz.name, "深证Ａ股", sizeof sz.name - 1);
    m_range = {sh, sz};
    UpdateRangeText();
}

std::string CScreeningDlg::UserFolder() const
{
    std::string f = AppGlobals().userFolder;
    if (!f.empty() && f.back() != '\\')
        f += '\\';
    return f;
}

// Gives the value the condition files store: 1 for OR, 0 otherwise.
int CScreeningDlg::Combination() const { return m_or->isChecked() ? 1 : 0; }

void CScreeningDlg::UpdateRangeText()
{
    std::string text;
    for (const PlanRangeRef& r : m_range) {
        text.append(r.name, strnlen(r.name, sizeof r.name));
        text += ' ';
    }
    m_rangeText->setText(ScreenShow(text));
}

// Must run before RunLoop, which walks m_rangeStocks and does not expand the range itself.
int CScreeningDlg::ExpandRange()
{
    m_rangeStocks = ExpandSelectionRange(m_range, kMaxResults);
    if (m_rangeStocks.empty())
        AppMessageBox(GetSafeHwnd(), "请选定选股范围!或选股范围中没有股票!", MB_OK | MB_ICONWARNING);
    return int(m_rangeStocks.size());
}

void CScreeningDlg::OnChangeRange()
{
    if (ChooseSelectionRange(this, &m_range, kMaxRange))
        UpdateRangeText();
}

void CScreeningDlg::OnRunToBlock()
{
    int block = -1;
    if (ChooseSelectionBlock(this, &block))
        RunSelection(block);
}

// The block number is only passed on to the save; -1 comes from the plain run button. An empty
// range skips the loop and so never divides by n.
bool CScreeningDlg::RunLoop(int block, const std::function<bool(const StockRecord*)>& pick,
                            const char* runningStatus, const char* doneStatus)
{
    const int n = int(m_rangeStocks.size());
    m_rangeCount->setText(QString::number(n));
    m_selected->setText(QStringLiteral("0"));
    m_progress->SetRange32(0, n);
    m_progress->SetStep(1);
    m_progress->SetPos(0);
    // From here until the end of the method OnCancel only requests a stop, so the window cannot
    // close under the loop.
    m_idle = false;
    m_running = true;
    EnableDuringRun(false);
    m_close->setText(QString::fromUtf16(u"停止選股"));
    m_close->setFocus();
    RefreshAllQuotesIfDue(600);
    SelectionInProgressFlag() = true;
    SetStatus(runningStatus);
    // Selected numbers are packed at the front and the rest stays -1: range 5, 9, 12 with 9 and 12
    // selected gives 9, 12, -1 and k = 2.
    m_results.assign(size_t(n), -1);
    int k = 0;
    bool completed = true;
    for (int i = 0; i < n; ++i) {
        FormulaPumpIfDue();
        if (onRunStep)
            onRunStep(i);
        // Tested after the pump and the step hook, so a stop requested in either takes effect
        // before this security is read.
        if (!m_running) {
            m_progress->SetPos(0);
            m_selected->clear();
            SetStatus("");
            completed = false;
            break;
        }
        const StockRecord* record = m_data->Stock(m_rangeStocks[size_t(i)]);
        if (record && pick(record)) {
            m_results[size_t(k++)] = m_rangeStocks[size_t(i)];
            // Count and share of the whole range, not of the part walked so far: 3 selected of 200
            // shows 3/1.5%.
            m_selected->setText(QString::asprintf("%d/%.1f%%", k, k * 100.0 / n));
        }
        m_progress->StepIt();
    }
    // A stopped run saves no block and leaves m_resultCount as it was.
    if (completed) {
        SetStatus(doneStatus);
        m_resultCount = k;
        SaveStockListAsBlock(m_results.data(), k, block, 1);
        m_running = false;
    }
    EnableDuringRun(true);
    m_close->setText(QString::fromUtf16(u"關閉"));
    SelectionInProgressFlag() = false;
    m_idle = true;
    return completed;
}

// During a run this only clears the flag that RunLoop polls; closing needs another call once the
// loop has returned to idle. m_idle is tested as well because m_running is already false while a
// stopped loop is still unwinding.
void CScreeningDlg::OnCancel()
{
    if (m_running || !m_idle) {
        m_running = false;
        return;
    }
    OnClosing();
    SelectionInProgressFlag() = false;
    hide();
    // With a frame the window is hidden and the frame is notified; without one it ends as an
    // ordinary dialog.
    if (m_frame)
        PostModelessClosed(m_frame, this);
    else
        plat::Dialog::OnCancel();
}
