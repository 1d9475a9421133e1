/*
 * Lists the session's shareholder entries that still lack a designation and sends one order for
 * each ticked row the user lets through. Fill builds the list from g_wtSession, Designate confirms
 * and hands a per-row step to the base's SendSeries, and OnAnswer pairs replies with rows through
 * the m_outstanding queue. A success sets a bit in the session's own entry, so the Fill that
 * Finish runs drops that row. The queue holds row numbers, so rows must keep their places while a
 * series runs.
 */
#include "trading/account/SeatDesignation.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/AnswerFault.h"
#include "trading/formkit/FormList.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/account/AccountText.h"
#include "trading/account/TickedRows.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace spectrade {

int ModeBit(bool repo)
{
    return repo ? 1 : 2;
}

// The flag is compared whole, not masked. Designated trading lists flags 0 and 1 but not 2 or 3;
// repo lists 0 and 2 but not 1 or 3. A flag carrying some other bit is left out in both modes.
bool Listed(int market, int flag, bool repo)
{
    return market == 1 && (flag == 0 || flag == ModeBit(!repo));
}

const char* DesignationCode(bool repo)
{
    return repo ? "799997" : "799999";
}

} // namespace spectrade

namespace {

constexpr COLORREF kSpecBlue = RGB(0, 0, 255);

} // namespace

// The repo setting has to arrive before OnInitialUpdate, which picks the title, caption and button
// text from m_repo a single time.
CSpecTrade::CSpecTrade() : ListForm(IDD, 3029, {IDC_ALL, IDC_NONE, IDC_DESIGNATE, IDC_OUTPUT})
{
    Answers<CSpecTrade>({{804, &CSpecTrade::OnAnswer}});
    FunctionIdSetting(m_functionId);
    Setting(FormSetting::RepoFlag, [this](int repo) { m_repo = repo != 0; });
    auto button = [&](int id, const char16_t* text) {
        return Place(id, new QPushButton(QString::fromUtf16(text)), 0, 0, 90, 26);
    };
    PlaceLabel(IDC_CAPTION, u"未辦理指定交易的滬市股東:", 10, 8, 400);
    m_list = Place(IDC_LIST, new CWtReportCtrl, 0, 32, 600, 300);
    // Mouse events of a scroll area reach its viewport, so the filter sits there; the base's
    // eventFilter turns a double click into OnRowPicked.
    m_list->viewport()->installEventFilter(this);
    connect(button(IDC_ALL, u"全 選"), &QPushButton::clicked, this, [this] { TickAll(1); });
    connect(button(IDC_NONE, u"全 清"), &QPushButton::clicked, this, [this] { TickAll(0); });
    connect(button(IDC_DESIGNATE, u"指定交易"), &QPushButton::clicked, this, [this] { Designate(); });
    connect(button(IDC_OUTPUT, u"輸 出"), &QPushButton::clicked, this, [this] {
        RestartIdleTimer();
        PostMessage(m_list->GetSafeHwnd(), WM_COMMAND, ID_LIST_OUTPUT, 0);
    });
}

void CSpecTrade::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    ResetCaption();
    const char* title = m_repo ? "未办理回购指定的沪市股东" : "未办理指定交易的沪市股东";
    if (m_repo) {
        SetItemText(IDC_CAPTION, std::string(title) + ":");
        SetItemText(IDC_DESIGNATE, "回购指定");
    }
    QPalette cap = item(IDC_CAPTION)->palette();
    cap.setColor(QPalette::WindowText, plat::ToQColor(kSpecBlue));
    item(IDC_CAPTION)->setPalette(cap);
    formkit::SetUpFormList(m_list, GetSafeHwnd(), title);
    SetReportList(m_list);
    const char* const titles[] = {"股东代码", "股东名称", "市场类别"};
    const int kinds[] = {2, 2, 2};
    // Also fills m_titleWidths, which Fill takes as its starting widths, so this must run before
    // rows are put in.
    AddColumns(titles, kinds, 3);
    ShowBackground();
}

void CSpecTrade::Fill()
{
    m_list->DeleteAllRows();
    // Starting again from the title widths lets a refill narrow columns that longer, now missing
    // rows had widened.
    std::vector<int> widths = m_titleWidths;
    // The count is capped at the table's capacity, so a larger count cannot lead the loop past the
    // array.
    const int n = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    for (int i = 0; i < n; ++i) {
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        if (!spectrade::Listed(e.market, e.flag, m_repo))
            continue;
        // strnlen stops at the field's size, since a name that fills the field need not end in a
        // zero.
        const std::string cells[3] = {formkit::EntryCodeText(e), std::string(e.name, strnlen(e.name, sizeof(e.name))),
                                      accounttext::MarketTypeName(e.market)};
        const int row = m_list->GetItemCount();
        PutRow(row, cells, 3, widths);
        // Skipped entries make row and entry numbers differ: with entries 0 and 2 listed, row 1
        // holds the value 2. Designate and OnAnswer find the entry through this value.
        m_list->SetRowValue(row, i);
    }
    SetColumnWidths(widths);
    m_list->viewport()->update();
}

void CSpecTrade::Designate()
{
    RestartIdleTimer();
    if (!formkit::FormIdle() || m_series.Running())
        return;
    // Lowered before the question is asked, so a second call arriving meanwhile stops at the check
    // above. EndBusy raises it again.
    formkit::SetFormIdle(0);
    char none[120], many[120];
    std::snprintf(none, sizeof(none), "请选择要指定%s的股东!", Label());
    std::snprintf(many, sizeof(many), "你确定要对这些股东指定%s吗?", Label());
    bool ask = g_tradeSettings.cdts != 0;
    const int ticked = tickedrows::Confirm(*this, m_list, none, many, ask);
    if (ticked == 0)
        return;
    const char* code = spectrade::DesignationCode(m_repo);
    const tickedrows::After after =
        SendSeries(ticked, [&](int r) {
            // The row value is checked against both the count and the capacity before it indexes
            // the session table; a row that fails is skipped without an order.
            const int entry = m_list->GetRowValue(r);
            if (entry < 0 || entry >= g_wtSession.shareholderCount || entry >= kMaxShareholders)
                return tickedrows::Step::Skipped;
            const ShareholderEntry& e = g_wtSession.shareholders[entry];
            const std::string holder = formkit::EntryCodeText(e);
            // With this on, each row gets its own question, and an answer other than OK skips that
            // row while the series goes on.
            if (ask) {
                const std::string name(e.name, strnlen(e.name, sizeof(e.name)));
                char text[200];
                std::snprintf(text, sizeof(text), "确定要对%s %s %s 进行指定%s吗?",
                              accounttext::MarketTypeName(e.market), holder.c_str(), name.c_str(), Label());
                int answer = 0;
                unsetCursor();
                Box(text, 32, "交易确认", 1, &answer);
                if (answer != IDOK)
                    return tickedrows::Step::Skipped;
            }
            const OrderTicket ticket {code, e.market, holder, 1.0f, 1, 0, 0, ""};
            return g_linkState.request && g_linkState.request->SendOrder(GetSafeHwnd(), ticket, short(m_functionId)) > 0
                       ? tickedrows::Step::Sent
                       : tickedrows::Step::NotSent;
        });
    // Finish shows the summary and refills; Quiet just gives the form back. With other results the
    // form stays busy, and OnAnswer or the error message ends the series.
    if (after == tickedrows::After::Finish) {
        Finish();
    } else if (after == tickedrows::After::Quiet) {
        EndBusy();
    }
}

// Replies carry no row number that is used here: they are matched to rows by send order, so the
// queue entry is taken first, even for a failed reply or a series that has ended.
void CSpecTrade::OnAnswer(const formkit::FormReply& r)
{
    const int row = tickedrows::TakeOutstanding(m_outstanding);
    COrdicom rows(&g_wtDict);
    std::string why;
    const formkit::Fault fault = formkit::OpenAnswer(r, rows, 203, why);
    bool ok = fault == formkit::Fault::None;
    // A reply without payload brings no reason, so a reason kept from an earlier row stays for the
    // summary.
    if (!ok && fault != formkit::Fault::NoPayload)
        m_lastFailure = formkit::FaultText(fault, why, {"", "", "创建字典数据失败", "", {}});
    // Stands before the early return, so the slot is released for late replies too.
    ReleaseRequestSlot();
    if (!m_series.Running())
        return;
    ok = ok && row >= 0;
    if (ok) {
        const int entry = m_list->GetRowValue(row);
        // The bit is added to the flag, keeping the other mode's: flag 1 becomes 3 after
        // designated trading, and Listed then rejects the entry in both modes.
        if (entry >= 0 && entry < g_wtSession.shareholderCount && entry < kMaxShareholders)
            g_wtSession.shareholders[entry].flag |= spectrade::ModeBit(m_repo);
    }
    tickedrows::MarkAnswer(m_list, m_series, row, ok);
    if (m_series.TryEnd())
        Finish();
}

void CSpecTrade::Finish()
{
    EndBusy();
    char head[160];
    std::snprintf(head, sizeof(head), "指定%s完成,总次数%d,成功次数%d", Label(), m_series.SentCount(),
                  m_series.SucceededCount());
    Box(SeriesSummary(head, "\r\n证券系统返回的原因:", ",\r\n"), 64, "提示", 1);
    // Rebuilt from the updated flags: designated codes disappear, while failed or skipped ones are
    // listed again for another try.
    Fill();
}

LRESULT CSpecTrade::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgResetList: m_list->DeleteAllRows(); return 0;
    case formkit::kMsgColours:
        formkit::ApplyListColours(m_list);
        update();
        return 0;
    case formkit::kMsgErrorReply:
        // A running series is left to AbandonSeries, which decides whether Finish is due. The
        // lines below serve a busy form without a series.
        if (!m_busy || AbandonSeries([this] { Finish(); }))
            return 0;
        EndBusy();
        formkit::SetBatchRunning(0);
        return 0;
    case formkit::kMsgExport:
        RestartIdleTimer();
        PostMessage(m_list->GetSafeHwnd(), WM_COMMAND, ID_LIST_OUTPUT, 0);
        return 0;
    default: return FormBase::OnMessage(message, wParam, lParam);
    }
}

bool CSpecTrade::OnFormKey(int, QKeyEvent* event)
{
    if (formkit::IsEnterKey(event)) {
        Designate();
        return true;
    }
    return false;
}

// The picked row is not passed on: Designate works from the ticks.
void CSpecTrade::OnRowPicked()
{
    Designate();
}

void CSpecTrade::OnFormSize(int w, int h)
{
    m_list->setGeometry(0, m_list->y(), w, ListHeightAbove(h, IDC_DESIGNATE, 1));
    // The four buttons end at the first four fifths: at width 600 the right edges are 120, 240,
    // 360 and 480.
    PlaceButtons(w, h, 1, {IDC_ALL, IDC_NONE, IDC_DESIGNATE, IDC_OUTPUT});
}

void RegisterSpecTradeForm()
{
    dispatch::RegisterForm<CSpecTrade>(dispatch::FormClass::SpecTrade);
}
