/*
 * Runs one form as one of three panels: contact data, cooperative placement or cooperative repo.
 * The constructor places all three over each other, and OnInitialUpdate shows the one that the
 * function id or the mode flags pick. Queries, changes and applications go through SendRequest,
 * which takes both the form's own lock and the input flag shared through wtshell; Join takes only
 * the form's lock. All answers arrive in OnAnswer, which frees the locks, reads the reply by its
 * tag and passes a new status to ShowStatus. The service states, negative until known, decide
 * which buttons exist for the customer.
 */
#include "trading/account/ClientInfo.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/DlgButton.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"

using formkit::FormReply;

namespace clientinfo {

namespace {
// The two tables run in parallel, and the index is the row in the kind list, not the number of
// days: index 4 is seven days with code 888887.
const char* const kKindTexts[kRepoKinds] = {"一天", "两天", "三天", "四天", "七天"};
const char* const kKindCodes[kRepoKinds] = {"888881", "888882", "888883", "888884", "888887"};
} // namespace

const char* RepoKindText(int index)
{
    // An index outside the table, such as -1 for no selection, gives an empty text and not null,
    // so the result can go straight into a string.
    return index >= 0 && index < kRepoKinds ? kKindTexts[index] : "";
}

const char* RepoKindCode(int index)
{
    return index >= 0 && index < kRepoKinds ? kKindCodes[index] : "";
}

// Returns -1 for an empty, overlong or refused text. Twelve digits at most stay far below the
// limit of long long, so the conversion cannot overflow.
long long AmountValue(const std::string& text)
{
    if (text.empty() || text.size() > 12 || !ValidateInputText(text, 1))
        return -1;
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace clientinfo

namespace {

// Placement has this one code; a repo order takes its code from the chosen kind instead.
constexpr const char* kPlacementCode = "777771";

// PlaceServiceHead and PlaceServiceTail build both service panels from such a table. The bare
// numbers are the ids of the group box, the holder label and the amount label; the same ids stand
// in the show and hide lists, so a changed id must change there too.
const CClientInfo::ServicePanel kPlacementPanel {1718,
                                                 u"合作配售",
                                                 CClientInfo::IDC_PLACE_STATUS,
                                                 CClientInfo::IDC_PLACE_QUERY,
                                                 CClientInfo::IDC_PLACE_APPLY,
                                                 1714,
                                                 CClientInfo::IDC_PLACE_HOLDER,
                                                 1711,
                                                 u"配售金額:",
                                                 CClientInfo::IDC_PLACE_AMOUNT,
                                                 CClientInfo::IDC_PLACE_JOIN};
const CClientInfo::ServicePanel kRepoPanel {1719,
                                            u"合作回購",
                                            CClientInfo::IDC_REPO_STATUS,
                                            CClientInfo::IDC_REPO_QUERY,
                                            CClientInfo::IDC_REPO_APPLY,
                                            1715,
                                            CClientInfo::IDC_REPO_HOLDER,
                                            1710,
                                            u"回購金額:",
                                            CClientInfo::IDC_REPO_AMOUNT,
                                            CClientInfo::IDC_REPO_JOIN};

// The panels' groups and their controls.
const int kContactIds[] = {1722, 1704, 1721, 1720, CClientInfo::IDC_PHONE, CClientInfo::IDC_EMAIL,
                           CClientInfo::IDC_ADDRESS, CClientInfo::IDC_MODIFY, CClientInfo::IDC_QUERY};
// The controls for placing an order. They stay hidden until ShowStatus learns that the customer
// has joined the service.
const int kRepoJoinIds[] = {1716, CClientInfo::IDC_REPO_KIND, 1710, CClientInfo::IDC_REPO_AMOUNT, 1715,
                            CClientInfo::IDC_REPO_HOLDER, CClientInfo::IDC_REPO_JOIN};
const int kPlaceJoinIds[] = {1711, CClientInfo::IDC_PLACE_AMOUNT, 1714, CClientInfo::IDC_PLACE_HOLDER,
                             CClientInfo::IDC_PLACE_JOIN};

// What joining the cooperative placement or repo asks of the customer.
struct JoinRule {
    const char* noHolder;
    const char* noAmount;
    // The amount must be a multiple of this: 25000 passes for placement (unit 1000) but not for
    // repo, where 25000 % 10000 leaves 5000.
    long long unit;
    const char* badAmount;
    // The word put into the status line and into the confirmation question.
    const char* what;
    const char* notSent;
    int placement; // the order's placement flag
};
const JoinRule kPlacementJoin {"请选择要参与配售的股东代码!", "请输入配售金额!", 1000, "配售金额应是1000的整数倍!",
                               "配售", "参与合作配售请求提交失败!", 1};
const JoinRule kRepoJoin {"请选择要参与回购的股东代码!", "请输入回购金额!", 10000, "回购金额应是10000的整数倍!",
                          "回购", "参与合作回购请求提交失败!", 0};

} // namespace

CClientInfo::CClientInfo() : formkit::FormBase(IDD)
{
    // One handler takes all eight answers and tells them apart by tag. A new tag needs a case in
    // each of its switches and a dictionary structure as well.
    Answers<CClientInfo>({{859, &CClientInfo::OnAnswer}, {860, &CClientInfo::OnAnswer}, {861, &CClientInfo::OnAnswer},
                          {862, &CClientInfo::OnAnswer}, {863, &CClientInfo::OnAnswer}, {864, &CClientInfo::OnAnswer},
                          {865, &CClientInfo::OnAnswer}, {875, &CClientInfo::OnAnswer}});
    FunctionIdSettingUntilSetUp(m_functionId);
    // The mode flags count only before the form is set up, because OnInitialUpdate shows the
    // panels once and does not look at the flags again.
    Setting(FormSetting::ModeFlagA, [this](int repo) {
        if (!Initialised())
            m_repoPanel = repo ? 1 : 0;
    });
    Setting(FormSetting::ModeFlagB, [this](int place) {
        if (!Initialised())
            m_placePanel = place ? 1 : 0;
    });
    OnCall({FormCall::ClearTexts}, [this] {
        for (int id : {int(IDC_PHONE), int(IDC_EMAIL), int(IDC_ADDRESS)})
            SetItemText(id, {});
    });
    auto label = [&](int id, const char16_t* text, int x, int y, int w) { return PlaceLabel(id, text, x, y, w); };
    auto button = [&](int id, const char16_t* text, int x, int y) {
        auto* b = Place(id, new CDlgButton, x, y, 90, 26);
        b->setText(QString::fromUtf16(text));
        return b;
    };
    // The contact panel.
    Place(1722, new QGroupBox(QString::fromUtf16(u"聯系方式")), 8, 30, 480, 190);
    label(1704, u"電話:", 20, 56, 76);
    m_phone = PlaceEdit(IDC_PHONE, 100, 56, 200, 20, "[0-9 -]*");
    label(1721, u"EMAIL:", 20, 86, 76);
    m_email = PlaceEdit(IDC_EMAIL, 100, 86, 300, 40, "[0-9A-Za-z._@]*");
    label(1720, u"通訊地址:", 20, 116, 76);
    m_address = PlaceEdit(IDC_ADDRESS, 100, 116, 360, 78, "[^|;]*");
    auto* modify = button(IDC_MODIFY, u"修 改", 100, 150);
    auto* query = button(IDC_QUERY, u"查 詢", 200, 150);
    // The placement panel.
    m_placeHolder = PlaceServiceHead(kPlacementPanel);
    m_placeAmount = PlaceServiceTail(kPlacementPanel, 120, false);
    // The repo panel.
    m_repoHolder = PlaceServiceHead(kRepoPanel);
    // Only repo has a kind list. It takes the row at 120, where placement has its amount, so the
    // repo amount moves down to 150.
    label(1716, u"回購品種:", 20, 120, 76);
    m_repoKind = Place(IDC_REPO_KIND, new QComboBox, 100, 120, 100, 22);
    m_repoAmount = PlaceServiceTail(kRepoPanel, 150, true);
    // The click only posts the start message to the form's own window, as the status buttons of
    // the service panels do; the handler itself sends nothing.
    connect(query, &QPushButton::clicked, this, [this] { PostMessage(GetSafeHwnd(), formkit::kMsgStart, 0, 0); });
    connect(modify, &QPushButton::clicked, this, [this] { OnModify(); });
    connect(m_address, &QLineEdit::textEdited, this, [this] { m_address->update(); });
}

CDlgButton* CClientInfo::PlaceServiceButton(int id, const char16_t* text, int x, int y)
{
    auto* b = Place(id, new CDlgButton, x, y, 90, 26);
    b->setText(QString::fromUtf16(text));
    return b;
}

// Builds the upper part of a service panel and returns the holder list for the caller to keep. The
// apply button starts with the text for applying; ShowStatus changes it once the customer has
// joined.
QComboBox* CClientInfo::PlaceServiceHead(const ServicePanel& panel)
{
    Place(panel.group, new QGroupBox(QString::fromUtf16(panel.title)), 8, 30, 480, 190);
    PlaceValue(panel.status, 20, 56, 220)->SetTextColour(RGB(255, 0, 0));
    connect(PlaceServiceButton(panel.query, u"查詢狀態", 250, 52), &QPushButton::clicked, this,
            [this] { PostMessage(GetSafeHwnd(), formkit::kMsgStart, 0, 0); });
    connect(PlaceServiceButton(panel.apply, u"申 請", 350, 52), &QPushButton::clicked, this, [this] { OnApply(); });
    PlaceLabel(panel.holderLabel, u"股東代碼:", 20, 90, 76);
    return Place(panel.holder, new QComboBox, 100, 90, 180, 22);
}

QLineEdit* CClientInfo::PlaceServiceTail(const ServicePanel& panel, int y, bool repo)
{
    PlaceLabel(panel.amountLabel, panel.amountText, 20, y, 76);
    QLineEdit* amount = PlaceEdit(panel.amount, 100, y, 140, 12, "[0-9]*");
    // repo is captured by value, since the click comes long after this call has returned.
    connect(PlaceServiceButton(panel.join, u"參 與", 100, y + 34), &QPushButton::clicked, this,
            [this, repo] { Join(repo); });
    return amount;
}

// A form closed while it waits gives the shared input flag back. Otherwise it would stay 0, and
// SendRequest in a later form would return without sending.
CClientInfo::~CClientInfo()
{
    if (m_busy)
        wtshell::SetFormInputReady(1);
}

void CClientInfo::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    // These two function ids select their panel whatever the mode flags said. With neither panel
    // chosen the form shows the contact data.
    if (m_functionId == 3023)
        m_repoPanel = 1;
    if (m_functionId == 3028)
        m_placePanel = 1;
    SetFormTag(m_functionId);
    ResetCaption();
    const bool contact = !m_repoPanel && !m_placePanel;
    for (int id : kContactIds) {
        ShowItem(id, contact);
        EnableItem(id, contact);
    }
    // The apply button stays hidden while the state is negative, because until the status is known
    // it could mean either applying or giving up. The placement loop below follows the same rule.
    for (int id : {1719, int(IDC_REPO_STATUS), int(IDC_REPO_QUERY), int(IDC_REPO_APPLY)})
        ShowItem(id, m_repoPanel && (id != IDC_REPO_APPLY || m_repoState >= 0));
    for (int id : kRepoJoinIds)
        ShowItem(id, false);
    for (int id : {1718, int(IDC_PLACE_STATUS), int(IDC_PLACE_QUERY), int(IDC_PLACE_APPLY)})
        ShowItem(id, m_placePanel && (id != IDC_PLACE_APPLY || m_placeAction >= 0));
    for (int id : kPlaceJoinIds)
        ShowItem(id, false);
    // Both lists store the entry's index in the session's shareholder table as item data, and Join
    // uses it to find the account. The list row cannot serve for that, since each list leaves some
    // entries out.
    for (const formkit::HeldEntry& held : formkit::AccountEntries(true)) {
        if (held.entry->market == 1)
            m_repoHolder->addItem(QString::fromLatin1(held.code.c_str()), held.index);
        // Placement is for the stock accounts: the repo accounts stay out.
        if (const char* format = formkit::StockHolderRowFormat(held.entry->market))
            formkit::AddHolderRow(m_placeHolder, format, held.code, held.index);
    }
    for (int i = 0; i < clientinfo::kRepoKinds; ++i)
        m_repoKind->addItem(wtshell::DisplayText(clientinfo::RepoKindText(i)), i);
    for (QComboBox* c : {m_repoHolder, m_placeHolder, m_repoKind})
        if (c->count() > 0)
            c->setCurrentIndex(0);
    // A placeholder until the status answer comes; ShowStatus replaces it.
    if (m_repoPanel && m_repoState < 0)
        SetItemText(IDC_REPO_STATUS, "正在查询合作回购状态...");
    if (m_placePanel && m_placeAction < 0)
        SetItemText(IDC_PLACE_STATUS, "正在查询合作配售状态...");
    RestartIdleTimer();
}

// Touches only the buttons that the known state allows. The join button belongs to a customer who
// has joined, which is 0 in m_placeAction but 1 in m_repoState.
void CClientInfo::EnableButtons(bool enable)
{
    if (m_placePanel) {
        if (m_placeAction >= 0)
            EnableItem(IDC_PLACE_APPLY, enable);
        if (m_placeAction == 0)
            EnableItem(IDC_PLACE_JOIN, enable);
        EnableItem(IDC_PLACE_QUERY, enable);
    } else if (m_repoPanel) {
        if (m_repoState >= 0)
            EnableItem(IDC_REPO_APPLY, enable);
        if (m_repoState == 1)
            EnableItem(IDC_REPO_JOIN, enable);
        EnableItem(IDC_REPO_QUERY, enable);
    } else {
        EnableItem(IDC_MODIFY, enable);
        EnableItem(IDC_QUERY, enable);
    }
}

// Sets the form's own lock only. The shared flag of wtshell is left to the callers, because Join
// does not take it.
void CClientInfo::Busy(bool busy)
{
    m_busy = busy;
    SetInputReady(!busy);
    EnableButtons(!busy);
}

// Takes 1 as joined and anything else as not joined. The two members record this in opposite ways:
// m_placeAction holds what the apply button would do next (1 apply, 0 give up), m_repoState what
// is the case now (1 joined, 0 not). A joined customer thus has m_placeAction 0 or m_repoState 1.
// Code that reads either must keep to its own sense.
void CClientInfo::ShowStatus(int status)
{
    const bool joined = status == 1;
    if (!m_placePanel && !m_repoPanel)
        return;
    const bool place = m_placePanel != 0;
    if (place)
        m_placeAction = joined ? 0 : 1;
    else
        m_repoState = joined ? 1 : 0;
    const ServicePanel& panel = place ? kPlacementPanel : kRepoPanel;
    const char* what = (place ? kPlacementJoin : kRepoJoin).what;
    SetItemText(panel.status, std::string(joined ? "已参与合作" : "未申请合作") + what + ".");
    SetItemText(panel.apply, joined ? "放 弃" : "申 请");
    ShowItem(panel.apply, true);
    // The order controls follow the status both ways: they appear on joining and go away again on
    // giving up.
    const std::span<const int> ids = place ? std::span<const int>(kPlaceJoinIds) : std::span<const int>(kRepoJoinIds);
    for (int id : ids) {
        ShowItem(id, joined);
        EnableItem(id, joined);
    }
}

// Asks for the status of the panel on show, or for the contact data when there is none. Placement
// is tested first, as in the other methods, so it wins if both flags are set. The contact query is
// the same request as the change in OnModify, with 0 in place of 1 and empty texts.
void CClientInfo::StartQuery()
{
    RestartIdleTimer();
    // The status query's first argument picks the repo (1) or the placement (0).
    SendRequest(
        [this](CWtRequest& r) {
            return m_placePanel  ? r.SendQueryCooperativeStatus(GetSafeHwnd(), 0, m_functionId)
                   : m_repoPanel ? r.SendQueryCooperativeStatus(GetSafeHwnd(), 1, m_functionId)
                                 : r.SendClientInfoRequest(GetSafeHwnd(), 0, "", "", "", short(m_functionId));
        },
        m_placePanel  ? "查询合作配售状态请求提交失败,请稍后再试!"
        : m_repoPanel ? "查询合作回购状态请求提交失败,请稍后再试!"
                      : "查询客户信息请求提交失败!");
}

// Calls send at once and takes a result above 0 as sent. Both locks then stay on until OnAnswer or
// OnErrorReply frees them. While another request is pending it returns without a message. The
// callback runs before this returns, so callers may capture their locals by reference.
void CClientInfo::SendRequest(const std::function<int(CWtRequest&)>& send, const char* failure)
{
    if (!wtshell::FormInputReady() || m_busy)
        return;
    wtshell::SetFormInputReady(0);
    Busy(true);
    if (g_linkState.request && send(*g_linkState.request) > 0)
        return;
    // Nothing is on its way, so both locks come off, and they do so before the box, which would
    // otherwise hold them until it is closed.
    Busy(false);
    wtshell::SetFormInputReady(1);
    Box(failure, 64);
}

// Checks the three fields in turn and stops at the first bad one: the comma expression shows the
// box and then sets the focus. All three must be filled, since the request carries them together,
// also when only one has changed.
void CClientInfo::OnModify()
{
    RestartIdleTimer();
    const std::string phone = ItemText(IDC_PHONE), email = ItemText(IDC_EMAIL), address = ItemText(IDC_ADDRESS);
    if (phone.empty())
        return Box("请输入固定或移动电话号码!", 64), FocusItem(IDC_PHONE);
    if (email.empty())
        return Box("请输入EMAIL地址!", 64), FocusItem(IDC_EMAIL);
    if (email.find('@') == std::string::npos)
        return Box("请输入有效的EMAIL地址!\r\n例如: service@example.com", 64), FocusItem(IDC_EMAIL, true);
    if (address.empty())
        return Box("请输入通讯地址!", 64), FocusItem(IDC_ADDRESS, true);
    SendRequest(
        [&](CWtRequest& r) {
            return r.SendClientInfoRequest(GetSafeHwnd(), 1, phone.c_str(), email.c_str(), address.c_str(),
                                           short(m_functionId));
        },
        "修改客户信息失败!");
}

void CClientInfo::OnApply()
{
    RestartIdleTimer();
    // The value goes out as it is stored, so its sense differs: to apply, placement sends 1 and
    // repo sends 0. The failure texts are chosen to match. A negative value means the status is
    // not known yet, and nothing is sent.
    const int value = m_placePanel ? m_placeAction : m_repoState;
    if (value < 0)
        return;
    const char* failure = m_placePanel ? (value == 1 ? "申请合作配售请求提交失败!" : "放弃合作配售请求提交失败!")
                                       : (value == 1 ? "放弃合作回购请求提交失败!" : "申请合作回购请求提交失败!");
    SendRequest(
        [&](CWtRequest& r) {
            return m_placePanel ? r.SendCooperativePlacementApply(GetSafeHwnd(), value, short(m_functionId))
                                : r.SendCooperativeRepoApply(GetSafeHwnd(), value, short(m_functionId));
        },
        failure);
}

void CClientInfo::OnPlacementJoin()
{
    Join(false);
}

void CClientInfo::OnRepoJoin()
{
    Join(true);
}

// Checks the entries, asks the customer and sends the order for either service; the rule table
// supplies the texts and the unit. Only m_busy guards it: the shared input flag is neither tested
// nor taken, which is why OnAnswer leaves that flag alone for tags 863 and 864.
void CClientInfo::Join(bool repo)
{
    const JoinRule& rule = repo ? kRepoJoin : kPlacementJoin;
    QComboBox* holders = repo ? m_repoHolder : m_placeHolder;
    const int amountId = repo ? IDC_REPO_AMOUNT : IDC_PLACE_AMOUNT;
    RestartIdleTimer();
    if (m_busy)
        return;
    if (holders->currentIndex() < 0)
        return Box(rule.noHolder, 64);
    if (repo && m_repoKind->currentIndex() < 0)
        return Box("请选择要参与的回购天数!", 64);
    const std::string amount = ItemText(amountId);
    if (amount.empty())
        return Box(rule.noAmount, 64), FocusItem(amountId);
    const long long value = clientinfo::AmountValue(amount);
    // -1 from AmountValue and an amount off the unit get the same message. For repo, 20000 passes
    // and 15000 does not.
    if (value < 0 || value % rule.unit != 0)
        return Box(rule.badAmount, 64), FocusItem(amountId, true);
    // The item data, not the row, is the index into the session's shareholders.
    const int index = holders->currentData().toInt();
    const int kind = m_repoKind->currentIndex();
    const std::string holder = formkit::EntryCodeText(g_wtSession.shareholders[index]);
    std::string question = "确定要以股东代码" + holder + "参与合作" + rule.what + "吗?\r\n\r\n金额:" + amount;
    if (repo)
        question += std::string("\r\n\r\n天数:") + clientinfo::RepoKindText(kind);
    // Asked before the lock is taken, so a refusal leaves nothing to undo.
    if (!Confirm(question))
        return;
    Busy(true);
    const char* code = repo ? clientinfo::RepoKindCode(kind) : kPlacementCode;
    // The amount goes out as the text that was typed; the parsed value served only for the check.
    if (!g_linkState.request || g_linkState.request->SendCooperativeOrder(GetSafeHwnd(), index, code, amount.c_str(),
                                                                          short(m_functionId), rule.placement) <= 0) {
        Busy(false);
        Box(rule.notSent, 64);
    }
}

std::string CClientInfo::Failure(const FormReply& r, COrdicom& rows, int structure, bool& ok) const
{
    ok = false;
    if (r.GatewayError() != 0)
        return GetGatewayErrorText(r.GatewayError());
    if (!r.Open(rows, structure))
        return "\x01";
    if (rows.GetReturnNo() != 0)
        return formkit::RefusalReason(rows);
    ok = rows.MoveToLine(1) == 0 || rows.GetLineCount() == 0;
    return {};
}

void CClientInfo::OnAnswer(const formkit::FormReply& r)
{
    const int tag = r.header.answerTag;
    // Unlocked before anything else, so each way out of this method leaves the form usable.
    Busy(false);
    // The orders tagged 863 and 864 come from Join, which did not take the shared flag.
    if (tag != 863 && tag != 864)
        wtshell::SetFormInputReady(1);
    if (!r.HasPayload()) {
        switch (tag) {
        case 859: Box("查询客户信息失败!", 64); break;
        // The state has not changed yet, so it still tells what was asked: a joined repo customer
        // was giving up, and a placement action of 1 was an application.
        case 860: Box("修改客户信息失败!", 64); break;
        case 861: Box(m_repoState == 1 ? "放弃合作回购失败!" : "申请合作回购失败!", 64); break;
        case 862: Box(m_placeAction == 1 ? "申请合作配售失败!" : "放弃合作配售失败!", 64); break;
        case 863: Box("合作配售请求不成功!", 64); break;
        case 864: Box("合作回购请求不成功!", 64); break;
        default: Box(std::string("查询合作") + (tag == 865 ? "回购" : "配售") + "状态失败!", 64); break;
        }
        return;
    }
    const int structure = tag == 859 || tag == 860 ? 1131
                          : tag == 861             ? 2003
                          : tag == 862             ? 2001
                          : tag == 865             ? 2005
                          : tag == 875             ? 2007
                                                   : 203;
    COrdicom rows(&g_wtDict);
    bool ok = false;
    const std::string failure = Failure(r, rows, structure, ok);
    const bool dictFailed = failure == "\x01";
    std::string f1, f2;
    if (ok) {
        // What f1 holds depends on the tag: the phone for 859, the status for 865 and 875, and the
        // contract number for 863 and 864.
        f1 = formkit::DictList::Field(rows, tag == 859 ? 128 : tag == 865 ? 115 : tag == 875 ? 10001 : 146);
        if (tag == 859) {
            f2 = formkit::DictList::Field(rows, 129);
            SetItemText(IDC_ADDRESS, formkit::DictList::Field(rows, 950));
        }
    }
    // The fields have been copied into strings by now. The slot is released before the boxes, so
    // it is not held while one of them is open.
    ReleaseRequestSlot();
    switch (tag) {
    case 859:
    case 860: {
        const char* head = tag == 859 ? "查询客户信息失败!" : "修改客户信息失败!";
        if (!ok)
            Box(std::string(head) + (dictFailed ? "创建字典数据失败." : failure), 64);
        else if (tag == 859) {
            SetItemText(IDC_PHONE, f1);
            SetItemText(IDC_EMAIL, f2);
        } else
            Box("修改客户信息成功!", 64);
        break;
    }
    case 861:
    case 862: {
        const bool place = tag == 862;
        // Worked out from the old state, before ShowStatus below changes it.
        const bool apply = place ? m_placeAction == 1 : m_repoState == 0;
        const std::string word = std::string(apply ? "申请" : "放弃") + (place ? "合作配售" : "合作回购");
        if (!ok) {
            Box(word + "失败!" + (dictFailed ? "创建字典数据失败!" : failure), 64);
        } else {
            Box(word + "成功!", 64);
            // ShowStatus expects the new status. A granted application has m_placeAction 1, which
            // already is that status, and leaves the member at 0. For repo the stored state is the
            // old one and must be turned round: 0 passes 1.
            ShowStatus(place ? m_placeAction : (m_repoState == 1 ? 0 : 1));
        }
        break;
    }
    case 863:
    case 864: {
        const char* word = tag == 863 ? "合作配售" : "合作回购";
        // A refusal by the securities system names its reason on the next line. With QSUID 5 an
        // exclamation mark stands in for the words that introduce it, but the reason itself is
        // still shown.
        if (ok)
            Box(std::string(word) + "请求成功,证券系统返回的合同号:" + f1, 64);
        else if (dictFailed)
            Box("创建字典数据错误", 64);
        else if (r.GatewayError() != 0)
            Box(std::string(word) + "请求不成功!" + failure, 64);
        else
            Box(std::string(word) + "请求不成功" + (g_brokerSettings.QSUID == 5 ? "!" : ",证券系统返回的原因:") + "\r\n" + failure, 64);
        break;
    }
    default: {
        const std::string word = tag == 865 ? "回购" : "配售";
        // The status arrives as text: "1" means joined, and an empty or non-numeric field gives 0,
        // not joined.
        if (!ok)
            Box("查询合作" + word + "状态失败!" + (dictFailed ? "创建字典数据失败." : failure), 64);
        else
            ShowStatus(std::atoi(f1.c_str()));
        break;
    }
    }
    // Needed again after ShowStatus: on the first status answer the state was still negative when
    // Busy(false) ran, so the apply button was passed over there.
    EnableButtons(true);
}

// Frees both locks when a request ends in an error, and does nothing when none is pending. The
// entries and the known status are kept.
void CClientInfo::OnErrorReply()
{
    if (m_busy) {
        Busy(false);
        wtshell::SetFormInputReady(1);
    }
}

bool CClientInfo::OnFormKey(int id, QKeyEvent* event)
{
    const int key = event->key();
    const bool enter = formkit::IsEnterKey(event);
    // Enter in the last field of each key order acts as its button: join for the two amounts,
    // modify for the e-mail.
    if (enter && id == IDC_REPO_AMOUNT)
        return OnRepoJoin(), true;
    if (enter && id == IDC_PLACE_AMOUNT)
        return OnPlacementJoin(), true;
    if (enter && id == IDC_EMAIL)
        return OnModify(), true;
    // Enter has returned above for these fields, so Down is what arrives here. It is swallowed,
    // since there is no next field.
    if ((enter || key == Qt::Key_Down) && (id == IDC_REPO_AMOUNT || id == IDC_PLACE_AMOUNT || id == IDC_EMAIL))
        return true;
    static const int contact[] = {IDC_PHONE, IDC_EMAIL};
    static const int repo[] = {IDC_REPO_HOLDER, IDC_REPO_KIND, IDC_REPO_AMOUNT};
    static const int place[] = {IDC_PLACE_HOLDER, IDC_PLACE_AMOUNT};
    const int* order = m_placePanel ? place : m_repoPanel ? repo : contact;
    // Must match the lengths of the three arrays above; the search and the step to the next field
    // both rely on it.
    const int n = m_placePanel ? 2 : m_repoPanel ? 3 : 2;
    const int at = int(std::find(order, order + n, id) - order);
    // A control outside the order, such as the address, leaves its keys unhandled here.
    if (at >= n)
        return false;
    if (key == Qt::Key_Up) {
        if (at > 0)
            FocusItem(order[at - 1], true);
        return true;
    }
    if (enter || key == Qt::Key_Down) {
        if (at + 1 < n)
            FocusItem(order[at + 1], true);
        return true;
    }
    return false;
}

void RegisterClientInfoForm()
{
    dispatch::RegisterForm<CClientInfo>(dispatch::FormClass::ClientInfo);
}
