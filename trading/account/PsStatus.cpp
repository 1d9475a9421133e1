/*
 * Runs one form that serves as four pages, the page being settled once from the function id. The
 * placement page asks for its state on activation, and its button then applies or cancels
 * according to the last state known. The warrant page sends open and cancel requests; the other
 * two show a tip and a web link. m_busy spans a request from sending to its answer, error reply or
 * failed send, and keeps a second one from starting. The answer handlers read the reply in the
 * light of m_state or m_action, so neither may change while a request is out.
 */
#include "trading/account/PsStatus.h"

#include <QComboBox>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "outside/ordicom/Ordicom.h"
#include "platform/gdi/Gdi.h"
#include "platform/sys/Process.h"
#include "trading/formkit/DictList.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/DlgButton.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"

using formkit::FormReply;

namespace {

// The tests run left to right, so Open is not tried on a reply without payload or with a gateway
// error. The rows may be read after a true result alone.
bool PsAnswerRows(const FormReply& r, COrdicom& rows, int structure)
{
    return r.HasPayload() && r.GatewayError() == 0 && r.Open(rows, structure);
}

} // namespace

// Builds the controls of all four pages, some at the same spot, because the page is not settled
// until OnInitialUpdate; LayOut then hides those that do not belong.
CPsStatus::CPsStatus(WarrantRiskPrompt& risk) : formkit::FormBase(IDD), m_risk(risk), m_holderCombo(nullptr)
{
    Answers<CPsStatus>({{822, &CPsStatus::OnPlacementAnswer}, {899, &CPsStatus::OnWarrantAnswer}});
    FunctionIdSettingUntilSetUp(m_functionId);
    auto* placement = Place(IDC_PLACEMENT, new CDlgButton, 40, 60, 140, 28);
    placement->setText(QString::fromUtf16(u"查 詢"));
    auto* open = Place(IDC_OPEN, new CDlgButton, 40, 130, 90, 28);
    open->setText(QString::fromUtf16(u"開通"));
    auto* cancel = Place(IDC_CANCEL, new CDlgButton, 150, 130, 90, 28);
    cancel->setText(QString::fromUtf16(u"取消"));
    PlaceLabel(IDC_HOLDERS_LABEL, u"股東代碼:", 40, 96, 76);
    m_holders = Place(IDC_HOLDERS, new QComboBox, 120, 94, 180, 22);
    m_holderCombo = formkit::HolderCombo(m_holders);
    PlaceLabel(IDC_TIP, u"權證開通取消功能，請點擊下面的連接進入我們的網站操作.", 40, 60, 460);
    PlaceValue(IDC_LINK, 40, 90, 360)->setText(QString::fromUtf16(u"權證開通取消網頁地址"));
    ShowItem(IDC_HOLDERS, false);
    EnableItem(IDC_HOLDERS, false);
    ShowItem(IDC_HOLDERS_LABEL, false);
    connect(placement, &QPushButton::clicked, this, [this] { OnPlacement(); });
    connect(open, &QPushButton::clicked, this, [this] { OnWarrantOpen(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnWarrantCancel(); });
}

std::string CPsStatus::Title() const
{
    switch (m_page) {
    case Page::Warrant: return "权 证 开 通 取 消";
    case Page::Contact: return "修 改 联 系 方 式";
    case Page::Dividend: return "分 红 查 询 设 置";
    default: return {};
    }
}

// QSUID 14 gets no status text even with SHOWQZSTATUS on, in step with LayOut, which leaves both
// buttons usable for it whatever warrantOpened says.
std::string CPsStatus::StatusLine() const
{
    if (m_page != Page::Warrant || g_brokerSettings.QSUID == 14 || !g_brokerSettings.SHOWQZSTATUS)
        return {};
    return g_loginFacts.warrantOpened ? "您已经开通了权证功能 ." : "您尚未开通权证功能 .";
}

void CPsStatus::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    // The dictionary page's id is its slot; the fixed pages keep theirs.
    m_page = m_functionId == 3070 ? Page::Warrant
             : m_functionId == 3022 ? Page::Contact
             : m_functionId == 3025 ? Page::Dividend
                                    : Page::Placement;
    // m_page has to be settled before this point, since LayOut switches on it. An id other than
    // 3070, 3022 or 3025 means placement, so 2000 lands there.
    ResetCaption();
    LayOut();
    RestartIdleTimer();
    if (m_page == Page::Warrant && g_brokerSettings.QZGDONEBYONE) {
        ShowItem(IDC_HOLDERS, true);
        EnableItem(IDC_HOLDERS, true);
        ShowItem(IDC_HOLDERS_LABEL, true);
        formkit::SyncDefaultShareholders();
        m_holderCombo.Fill(false);
    }
}

// Runs again after a successful warrant request. It hides the other pages' controls without
// showing them again, which works because m_page stays fixed after setup.
void CPsStatus::LayOut()
{
    auto* link = static_cast<CLinkStatic*>(item(IDC_LINK));
    auto showLink = [&](const std::string& target, const std::string& text, const std::string& tip) {
        for (int id : {int(IDC_OPEN), int(IDC_CANCEL), int(IDC_PLACEMENT)})
            ShowItem(id, false);
        // A target that is no web address (an empty one, "file:") shows no link.
        const bool web = plat::IsWebAddress(target);
        link->SetLinkTarget(web ? target : std::string());
        link->EnableLink(web ? 1 : 0);
        link->SetTextColour(RGB(0, 0, 255)).SetUnderline(web ? 1 : 0);
        link->SetWindowTextFromString(ConvertToBig5Text(text.c_str()));
        ShowItem(IDC_LINK, web);
        SetItemText(IDC_TIP, tip);
    };
    switch (m_page) {
    case Page::Contact:
        showLink(g_brokerSettings.XGLXFSNETADDRESS, g_brokerSettings.XGLXFSNETADDRESSSM, g_brokerSettings.XGLXFSTIP);
        break;
    case Page::Dividend:
        // The client holds no address of its own for this page.
        showLink(std::string(), "基金分红方式查询设置网页连接地址", std::string());
        break;
    case Page::Warrant: {
        for (int id : {int(IDC_TIP), int(IDC_LINK), int(IDC_PLACEMENT)})
            ShowItem(id, false);
        // With ENABLEQZBTN set, IDC_OPEN is left alone here (QSUID 14 aside), because SendWarrant
        // and OnWarrantAnswer switch the buttons. Example: SendWarrant disables IDC_OPEN, a
        // successful answer enables IDC_CANCEL, and this branch keeps IDC_OPEN disabled.
        const bool opened = g_loginFacts.warrantOpened || g_brokerSettings.QSUID == 14;
        if (opened) {
            EnableItem(IDC_CANCEL, true);
            if (g_brokerSettings.QSUID == 14)
                EnableItem(IDC_OPEN, true);
            else if (!g_brokerSettings.ENABLEQZBTN)
                EnableItem(IDC_OPEN, false);
        } else if (!g_brokerSettings.ENABLEQZBTN) {
            EnableItem(IDC_OPEN, true);
            EnableItem(IDC_CANCEL, false);
        }
        break;
    }
    case Page::Placement:
        for (int id : {int(IDC_OPEN), int(IDC_CANCEL), int(IDC_TIP), int(IDC_LINK)})
            ShowItem(id, false);
        break;
    }
    update();
}

// ---- automatic placement ----

void CPsStatus::SetPlacementButton(int state)
{
    SetItemText(IDC_PLACEMENT, state == 1 ? "自动配售取消" : "自动配售申请");
}

void CPsStatus::OnPlacement()
{
    RestartIdleTimer();
    if (m_busy)
        return;
    // The form is locked before sending. m_state itself goes out as the action: 2 asks for the
    // current state, 0 applies and 1 cancels. When nothing is sent no answer will follow, so the
    // lock is undone below.
    EnableItem(IDC_PLACEMENT, false);
    SetInputReady(false);
    m_busy = true;
    if (!g_linkState.request ||
        g_linkState.request->SendSetAutoPlacement(GetSafeHwnd(), short(m_state), short(m_functionId)) <= 0) {
        EnableItem(IDC_PLACEMENT, true);
        SetInputReady(true);
        m_busy = false;
        Box(m_state == 2 ? "查询自动配售状态失败!" : "自动配售状态设置失败!", 64);
    }
}

void CPsStatus::OnPlacementAnswer(const FormReply& r)
{
    int code = 0;
    COrdicom rows(&g_wtDict);
    // An unreadable reply, a nonzero return number or a missing first row leaves code at 0. That
    // falls to the default text and keeps m_state, so a failed first query can be repeated with
    // the button.
    if (PsAnswerRows(r, rows, 2001) && rows.GetReturnNo() == 0 && rows.MoveToLine(1) == 0)
        code = std::atoi(formkit::DictList::Field(rows, 114).c_str());
    ReleaseRequestSlot();
    const char* text = nullptr;
    int next = m_state;
    // Codes 10 and 11 tell whether a change succeeded, 20 and 21 which state was found. Example:
    // m_state 1 with code 10 becomes 0, and the button offers to apply again.
    switch (code) {
    case 10:
        text = m_state == 1 ? "自动配售设置已经取消!" : "自动配售状态设置成功!";
        next = m_state == 1 ? 0 : 1;
        break;
    case 11: text = m_state == 1 ? "取消自动配售状态失败!" : "设置自动配售状态失败!"; break;
    case 20:
        text = "自动配售功能已经申请!";
        next = 1;
        break;
    case 21:
        text = "没有申请自动配售功能!";
        next = 0;
        break;
    default:
        text = m_state == 2 ? "查询自动配售状态失败!" : m_state == 1 ? "取消自动配售状态失败" : "设置自动配售状态失败";
        break;
    }
    if (next != m_state) {
        m_state = next;
        SetPlacementButton(m_state);
    }
    m_busy = false;
    SetInputReady(true);
    Box(text, 64);
    EnableItem(IDC_PLACEMENT, true);
}

// ---- warrant service ----

void CPsStatus::SendWarrant(int action)
{
    // The holder comes from the combo when it is enabled and filled, otherwise from the session's
    // first shareholder. With no shareholder at all the entry stays zeroed.
    ShareholderEntry entry {};
    if (m_holders->isEnabled() && m_holderCombo.Rows() > 0) {
        const int i = m_holderCombo.SelectedEntry() >= 0 ? m_holderCombo.SelectedEntry() : m_holders->itemData(0).toInt();
        if (i >= 0 && i < std::min(g_wtSession.shareholderCount, kMaxShareholders))
            entry = g_wtSession.shareholders[i];
    } else if (g_wtSession.shareholderCount > 0) {
        entry = g_wtSession.shareholders[0];
    }
    // Kept for OnWarrantAnswer and the error reply, which have no other record of whether opening
    // (0) or cancelling (1) was asked.
    m_action = action;
    const int button = action == 0 ? IDC_OPEN : IDC_CANCEL;
    if (g_brokerSettings.ENABLEQZBTN)
        EnableItem(button, false);
    SetInputReady(false);
    m_busy = true;
    const std::string holder = formkit::EntryCodeText(entry);
    if (!g_linkState.request || g_linkState.request->SendWarrantService(GetSafeHwnd(), entry.market, holder.c_str(),
                                                                        action, short(m_functionId)) <= 0) {
        EnableItem(button, true);
        SetInputReady(true);
        m_busy = false;
        Box(action == 0 ? "权证开通失败!" : "权证取消失败!", 64);
    }
}

void CPsStatus::OnWarrantOpen()
{
    RestartIdleTimer();
    if (m_busy)
        return;
    // Asked before anything is locked, so a refusal leaves the form as it was.
    if (!m_risk.Agree())
        return;
    SendWarrant(0);
}

void CPsStatus::OnWarrantCancel()
{
    RestartIdleTimer();
    if (m_busy)
        return;
    int answer = 0;
    Box("您确认要取消权证功能吗?", 64, "提示", 1, &answer);
    if (answer != IDOK)
        return;
    SendWarrant(1);
}

void CPsStatus::OnWarrantAnswer(const FormReply& r)
{
    COrdicom rows(&g_wtDict);
    if (PsAnswerRows(r, rows, 1143)) {
        if (rows.GetReturnNo() != 0) {
            const std::string reason = formkit::RefusalReason(rows);
            ReleaseRequestSlot();
            Box(reason, 16, "错误");
            EnableItem(m_action == 0 ? IDC_OPEN : IDC_CANCEL, true);
        } else {
            ReleaseRequestSlot();
            // Must be set before LayOut, which reads it for the buttons, as StatusLine does for
            // the painted text.
            g_loginFacts.warrantOpened = m_action == 0 ? 1 : 0;
            Box(m_action == 0 ? "权证开通成功!" : "权证取消成功!", 64, "成功");
            EnableItem(m_action == 0 ? IDC_CANCEL : IDC_OPEN, true);
            LayOut();
        }
    } else if (r.HasPayload()) {
        ReleaseRequestSlot();
    }
    m_busy = false;
    SetInputReady(true);
    update();
}

LRESULT CPsStatus::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgActivate:
        // Asks for the placement state while it is still unknown (2); once an answer has set 0 or
        // 1, later activations send nothing.
        if (m_page == Page::Placement && m_state == 2 && !m_busy)
            OnPlacement();
        return 0;
    case formkit::kMsgErrorReply:
        // An error reply takes the place of the answer, so the lock is lifted here. The warrant
        // button is re-enabled under ENABLEQZBTN, the case in which SendWarrant disabled it.
        if (m_busy) {
            m_busy = false;
            SetInputReady(true);
            if (m_page == Page::Placement)
                EnableItem(IDC_PLACEMENT, true);
            else if (g_brokerSettings.ENABLEQZBTN)
                EnableItem(m_action == 0 ? IDC_OPEN : IDC_CANCEL, true);
        }
        return 0;
    default: return FormBase::OnMessage(message, wParam, lParam);
    }
}

void CPsStatus::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    const COLORREF back = wtshell::SchemeColour(1);
    p.fillRect(rect(), QColor(GetRValue(back), GetGValue(back), GetBValue(back)));
    const QFont font = formkit::TitleFont();
    p.setFont(font);
    p.setPen(QColor(255, 0, 0));
    // drawText takes a baseline, so the ascent is added to start the text at y 20 or 60; an ascent
    // of 14 puts the title's baseline at 34.
    const int ascent = QFontMetrics(font).ascent();
    if (const std::string title = Title(); !title.empty())
        p.drawText(QPoint(40, 20 + ascent), wtshell::DisplayText(title));
    if (const std::string status = StatusLine(); !status.empty())
        p.drawText(QPoint(40, 60 + ascent), wtshell::DisplayText(status));
}

// The factory keeps a reference to risk, so that object must outlive the registration and the
// forms made from it.
void RegisterPsStatusForm(WarrantRiskPrompt& risk)
{
    dispatch::RegisterFormFactory(dispatch::FormClass::PsStatus,
                                  [&risk](int, int) -> dispatch::CFunctionForm* { return new CPsStatus(risk); });
}
