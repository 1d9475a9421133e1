/*
 * Shows five fund figures from a single query that starts with the form. Query blanks the figures,
 * marks the shared form state busy and sends the request; reply 832 comes back to OnAnswer, which
 * fills the figures and marks the state idle again. The labels, value controls and answer fields
 * are tied together by position alone, so their arrays must keep the same order.
 */
#include "trading/queries/WtCQbzj.h"

#include <QGroupBox>
#include <QKeyEvent>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/AnswerFault.h"
#include "trading/formkit/FormState.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"

CWtCQbzj::CWtCQbzj() : formkit::FormBase(IDD)
{
    Answers<CWtCQbzj>({{832, &CWtCQbzj::OnAnswer}});
    Setting(FormSetting::Slot, [this](int slot) { SetFormTag(slot); });
    Setting(FormSetting::FuturesFlag, [this](int layout) { m_layout = layout; });
    OnCall({FormCall::ResetForm}, [this] { ResetForm(); }, 0);
    Place(IDC_GROUP, new QGroupBox(QString::fromUtf16(u"資金")), 30, 20, 300, 200);
    static const char16_t* const kLabels[5] = {u"期初資金:", u"權益資金:", u"資金余額:", u"可用資金:", u"凍結資金:"};
    static const int kLabelIds[5] = {IDC_START_LABEL, IDC_EQUITY_LABEL, IDC_BALANCE_LABEL, IDC_AVAILABLE_LABEL,
                                     IDC_FROZEN_LABEL};
    for (int i = 0; i < 5; ++i) {
        PlaceLabel(kLabelIds[i], kLabels[i], 50, 50 + 32 * i, 80);
        PlaceValue(kFigureIds[i], 140, 50 + 32 * i, 160);
    }
}

void CWtCQbzj::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    RestartIdleTimer();
    ResetCaption();
}

void CWtCQbzj::ResetForm()
{
    for (int id : kFigureIds)
        SetItemText(id, "");
}

// An index outside 0 to 4 gives an empty text.
std::string CWtCQbzj::Figure(int i) const
{
    return i >= 0 && i < 5 ? ItemText(kFigureIds[i]) : std::string();
}

void CWtCQbzj::SetReady(bool ready)
{
    m_ready = ready;
    SetInputReady(ready);
}

void CWtCQbzj::Query()
{
    if (!formkit::FormIdle())
        return;
    formkit::SetFormIdle(0);
    ResetForm();
    SetReady(false);
    // No OnAnswer follows a request that was not sent, so inputs and idle state are restored here.
    if (!g_linkState.request || g_linkState.request->SendQueryAllFunds(GetSafeHwnd(), FormTag()) <= 0) {
        SetReady(true);
        Box("查询资金失败!", 16, "错误");
        formkit::SetFormIdle(1);
    }
}

namespace {

const formkit::FaultTexts kFundFaults {
    "查询资金失败!", "查询资金失败!", "创建字典数据错误!", "", {{16, "错误"}, {64, "提示"}, {16, "错误"}, {16, "错误"}}};

} // namespace

void CWtCQbzj::OnAnswer(const formkit::FormReply& r)
{
    SetReady(true);
    COrdicom rows(&g_wtDict);
    if (formkit::TakeAnswer(*this, r, rows, 105, kFundFaults)) {
        // An answer without a first line leaves the figures blank, as Query set them.
        if (rows.MoveToLine(1) == 0) {
            for (int i = 0; i < 5; ++i) {
                // Zeroed anew for each figure, so no text is carried over from the one before.
                char text[199] = {};
                rows.GetItemValueFromID(kFigureFields[i], text, sizeof(text), 0);
                SetItemText(kFigureIds[i], text);
            }
        }
        ReleaseRequestSlot();
        RestartIdleTimer();
    }
    // Reached whether or not the answer was taken; otherwise Query would keep returning at its
    // idle check.
    formkit::SetFormIdle(1);
}

bool CWtCQbzj::OnFormKey(int, QKeyEvent*)
{
    // Every key restarts the idle timer and goes no further.
    RestartIdleTimer();
    return true;
}

void CWtCQbzj::OnErrorReply()
{
    if (!m_ready)
        SetReady(true);
}

void RegisterFundSummaryForm()
{
    dispatch::RegisterForm<CWtCQbzj>(dispatch::FormClass::WtCQbzj);
}
