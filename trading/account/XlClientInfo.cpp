/*
 * Runs one form for several service kinds, with m_kind choosing the controls, the function numbers
 * and the answer structures. The ServiceFunction setting has to deliver the kind before the first
 * OnInitialUpdate, which arranges the controls once. Open and Cancel each send one request and
 * hold m_running and the busy state until an answer, an error reply or a failed send clears them.
 * OnReply sorts the answers by tag, and a service answer starts QueryStates again, so the state
 * query runs both at the start of the agency form and after each opening or cancellation.
 */
#include "trading/account/XlClientInfo.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/AnswerFault.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/UpDown.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/ShellEnv.h"

namespace xlclient {

int OpeningAnswerStructure(int kind)
{
    // Kind 4102 is answered in structure 4103, 4106 in 4107 and 4100 in 4101.
    return kind + 1;
}

int CancelAnswerStructure(int kind)
{
    // Kind 4102 gives 4105 and 4106 gives 4109, while 4100 shares structure 4101 with its opening.
    return kind == 4100 ? 4101 : kind + 3;
}

int CancelFunction(int kind)
{
    // Kind 4106 gives 4108. Kind 4100 keeps its number, so there only the value that Cancel sends
    // tells a cancellation from an opening.
    return kind == 4100 ? 4100 : kind + 2;
}

std::string StepAmount(const std::string& text, int delta)
{
    // The edits hold at most 9 digits.
    long long v = std::atoll(text.c_str()) + delta;
    // Empty text counts as 0, so a step up from an empty edit gives "1". A step down from "0"
    // stays at "0", and a step up from "999999999" stays there, so the result still fits the edit.
    v = std::clamp<long long>(v, 0, 999999999);
    return std::to_string(v);
}

} // namespace xlclient

CXlClientInfo::CXlClientInfo() : formkit::FormBase(IDD)
{
    FunctionIdSetting(m_functionId);
    // Until this setting arrives the kind is the member's default, 4102.
    Setting(FormSetting::ServiceFunction, [this](int kind) { m_kind = kind; });
    OnCall({FormCall::ResetForm}, [this] { ResetForm(); }, 0);
    PlaceLabel(IDC_UPPER_LABEL, u"資金上限:", 40, 40, 80);
    m_upper = PlaceEdit(IDC_UPPER, 120, 38, 110, 9, nullptr);
    Place(IDC_UPPER_SPIN, new CUpDown, 232, 38, 16, 22)->SetHandler([this](int d) { StepSpin(IDC_UPPER_SPIN, d); });
    PlaceLabel(IDC_UPPER_UNIT, u"萬", 254, 40, 30);
    PlaceLabel(IDC_LOWER_LABEL, u"資金下限:", 40, 74, 80);
    m_lower = PlaceEdit(IDC_LOWER, 120, 72, 110, 9, nullptr);
    Place(IDC_LOWER_SPIN, new CUpDown, 232, 72, 16, 22)->SetHandler([this](int d) { StepSpin(IDC_LOWER_SPIN, d); });
    PlaceLabel(IDC_LOWER_UNIT, u"萬", 254, 74, 30);
    PlaceLabel(IDC_KIND_LABEL, u"回購品種:", 40, 108, 80);
    m_choices = Place(IDC_KIND, new QComboBox, 120, 106, 110, 22);
    PlaceLabel(IDC_START_LABEL, u"生效日期:", 300, 40, 80);
    Place(IDC_START, new QDateTimeEdit(QDateTime::currentDateTime()), 380, 38, 110, 22);
    PlaceLabel(IDC_END_LABEL, u"失效日期:", 300, 74, 80);
    Place(IDC_END, new QDateTimeEdit(QDateTime::currentDateTime()), 380, 72, 110, 22);
    auto* open = Place(IDC_OPEN, new QPushButton(QString::fromUtf16(u"開通功能")), 60, 150, 90, 26);
    auto* cancel = Place(IDC_CANCEL, new QPushButton(QString::fromUtf16(u"取消功能")), 170, 150, 90, 26);
    connect(open, &QPushButton::clicked, this, [this] { Open(); });
    connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
    for (int i = 0; i < 3; ++i) {
        auto* l = PlaceLabel(IDC_STATE_1 + i, u"", 20, 190 + 26 * i, 300);
        l->setAlignment(Qt::AlignCenter);
    }
    PlaceLabel(IDC_STATUS, u"", 20, 270, 300)->setAlignment(Qt::AlignCenter);
    // textEdited fires for the user's typing only, not for setText, so OnLimitEdited can put text
    // back without calling itself. Code that sets these edits has to update m_lastUpper or
    // m_lastLower itself.
    connect(m_upper, &QLineEdit::textEdited, this, [this](const QString&) { OnLimitEdited(m_upper, m_lastUpper); });
    connect(m_lower, &QLineEdit::textEdited, this, [this](const QString&) { OnLimitEdited(m_lower, m_lastLower); });
}

void CXlClientInfo::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    ResetCaption();
    // The dates stay hidden for every kind. The state lines are hidden here and shown again only
    // for kind 4100.
    HideItems({IDC_START, IDC_START_LABEL, IDC_END, IDC_END_LABEL, IDC_STATE_1, IDC_STATE_2, IDC_STATE_3});
    const auto limits = {IDC_UPPER_LABEL, IDC_UPPER, IDC_UPPER_UNIT, IDC_UPPER_SPIN,
                         IDC_LOWER_LABEL, IDC_LOWER, IDC_LOWER_UNIT, IDC_LOWER_SPIN};
    switch (m_kind) {
    case 4100: {
        // The agency services have no limits, so the choice and its label move into the place of
        // the lower limit, whose controls are hidden below.
        SetItemText(IDC_KIND_LABEL, "代理类型:");
        item(IDC_KIND_LABEL)->move(item(IDC_LOWER_LABEL)->pos());
        m_choices->move(m_lower->pos());
        // The item data is the value that opens the service, and the value one higher cancels it:
        // 1 and 2, 3 and 4, 5 and 6.
        for (const auto& [text, data] : {std::pair {"配股", 1}, {"申购", 3}, {"配售", 5}})
            m_choices->addItem(wtshell::DisplayText(text), data);
        for (int id : limits) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
        for (int id : {IDC_STATE_1, IDC_STATE_2, IDC_STATE_3})
            ShowItem(id, true);
        break;
    }
    // This kind shows neither limits nor a choice, so only the two buttons are left to use.
    case 4102:
        HideItems({IDC_KIND_LABEL, IDC_KIND});
        for (int id : limits) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
        break;
    case 4106:
        // The item data is the number of days itself, so "28天" is sent as 28.
        for (int days : {3, 7, 14, 28, 63, 91, 182, 273})
            m_choices->addItem(wtshell::DisplayText(std::to_string(days) + "天"), days);
        break;
    // Here the limits stay in use without a choice, as kind 4110 needs them.
    default: HideItems({IDC_KIND_LABEL, IDC_KIND}); break;
    }
    // A kind without choices keeps the current index at -1, which Open turns into the value 0.
    if (m_choices->count() > 0)
        m_choices->setCurrentIndex(0);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, plat::ToQColor(wtshell::SchemeColour(1)));
    pal.setColor(QPalette::WindowText, plat::ToQColor(wtshell::SchemeColour(3)));
    setPalette(pal);
    if (m_kind == 4100)
        QueryStates();
}

void CXlClientInfo::ResetForm()
{
    m_upper->clear();
    m_lower->clear();
    // Clearing the edits does not pass through OnLimitEdited. Without these two lines the next
    // rejected keystroke would bring back the amount from before the reset.
    m_lastUpper.clear();
    m_lastLower.clear();
}

// Busy covers any request under way, the state query included, whereas m_running covers only an
// opening or a cancellation. Callers therefore clear m_running separately.
void CXlClientInfo::SetBusy(bool busy)
{
    m_busy = busy;
    SetInputReady(!busy);
    EnableItem(IDC_OPEN, !busy);
    EnableItem(IDC_CANCEL, !busy);
}

// Undoes an edit that ValidateInputText turns down by restoring the last accepted text. The
// reference must be the remembered text that belongs to the given edit.
void CXlClientInfo::OnLimitEdited(QLineEdit* edit, std::string& last)
{
    const std::string text = edit->text().toStdString();
    if (ValidateInputText(text, 1)) {
        last = text;
        return;
    }
    edit->setText(QString::fromStdString(last));
    edit->setCursorPosition(int(edit->text().size()));
}

void CXlClientInfo::StepSpin(int spinId, int delta)
{
    RestartIdleTimer();
    // Each spin steps the edit it stands beside, in whole units.
    QLineEdit* edit = spinId == IDC_UPPER_SPIN ? m_upper : m_lower;
    std::string& last = spinId == IDC_UPPER_SPIN ? m_lastUpper : m_lastLower;
    // The remembered text follows the step, because otherwise a rejected keystroke would go back
    // to the amount before the spin was used.
    last = xlclient::StepAmount(edit->text().toStdString(), delta);
    edit->setText(QString::fromStdString(last));
}

// Open and Cancel set m_running before their checks, so a refusal has to clear it or both buttons
// would do nothing from then on.
bool CXlClientInfo::Refuse(const char* text, int focusId)
{
    Box(text, 64);
    FocusItem(focusId);
    m_running = false;
    return false;
}

void CXlClientInfo::Open()
{
    RestartIdleTimer();
    if (m_running)
        return;
    m_running = true;
    // Only these two kinds have a choice list, so only they can be refused for a missing choice.
    if ((m_kind == 4106 || m_kind == 4100) && m_choices->currentIndex() < 0) {
        Refuse(m_kind == 4106 ? "请选择回购品种!" : "请选择要开通的代理服务类型!", IDC_KIND);
        return;
    }
    const std::string upper = wtshell::TrimWhite(m_upper->text().toStdString());
    const std::string lower = wtshell::TrimWhite(m_lower->text().toStdString());
    // Both limits are required for the repo and subscription kinds only. They are trimmed first,
    // so an edit holding nothing but blanks counts as empty.
    if (m_kind == 4106 || m_kind == 4110) {
        if (upper.empty()) {
            Refuse("请输入资金上限!", IDC_UPPER);
            return;
        }
        if (lower.empty()) {
            Refuse("请输入资金下限!", IDC_LOWER);
            return;
        }
    }
    SetBusy(true);
    m_chosen = m_choices->currentIndex() >= 0 ? m_choices->currentData().toInt() : 0;
    // A missing request object is treated like a failed send. After a successful send the form
    // stays busy and running until OnServiceAnswer or OnErrorReply.
    if (!g_linkState.request ||
        g_linkState.request->SendAgencyService(GetSafeHwnd(), m_kind, short(m_functionId), m_chosen, upper.c_str(),
                                               lower.c_str(), "", "") <= 0) {
        SetBusy(false);
        m_running = false;
        Box("开通请求提交失败!", 64);
    }
}

void CXlClientInfo::Cancel()
{
    RestartIdleTimer();
    if (m_running)
        return;
    m_running = true;
    int function = xlclient::CancelFunction(m_kind);
    int value = 0;
    if (m_kind == 4100) {
        if (m_choices->currentIndex() < 0) {
            Refuse("请选择要取消的代理服务类型!", IDC_KIND);
            return;
        }
        // An opening with item data 3 is cancelled with 4. The other kinds send 0, since their
        // function number already names the cancellation.
        value = m_choices->currentData().toInt() + 1;
    }
    SetBusy(true);
    if (!g_linkState.request || g_linkState.request->SendAgencyService(GetSafeHwnd(), function, short(m_functionId),
                                                                       value, "", "", "", "") <= 0) {
        SetBusy(false);
        m_running = false;
        Box("取消请求提交失败!", 64);
    }
}

// Leaves m_running alone, so that OnServiceAnswer can call it after ending its own run. The busy
// state still disables both buttons while the query is out.
void CXlClientInfo::QueryStates()
{
    SetItemText(IDC_STATUS, "正在查询开通信息...");
    SetBusy(true);
    if (!g_linkState.request || g_linkState.request->SendQueryAgencyService(GetSafeHwnd(), m_functionId) <= 0) {
        SetItemText(IDC_STATUS, "查询开通信息失败!");
        SetBusy(false);
    }
}

void CXlClientInfo::OnStatesAnswer(const formkit::FormReply& r)
{
    std::string result;
    COrdicom rows(&g_wtDict);
    const formkit::Fault fault = formkit::OpenAnswer(
        r, rows, 4115,
        {"查询开通信息失败!", "查询开通信息失败!", "查询开通信息失败!创建字典数据失败.", "查询开通信息失败!", {}}, result);
    // If the answer has no first line, the state lines keep what they showed before.
    if (fault == formkit::Fault::None && rows.MoveToLine(1) == 0) {
        static const char* const kFormats[] = {"代理申购----%s", "代理配股----%s", "代理配售----%s"};
        for (int i = 0; i < 3; ++i) {
            // Fields 460 to 462 belong to the three lines in the order of kFormats, which differs
            // from the order of the choice list. An empty field converts to 0 and shows as not
            // opened.
            m_states[i] = std::atoi(formkit::DictList::Field(rows, 460 + i).c_str());
            char line[80];
            std::snprintf(line, sizeof(line), kFormats[i], m_states[i] ? "已开通" : "未开通");
            SetItemText(IDC_STATE_1 + i, line);
        }
    }
    ReleaseRequestSlot();
    SetBusy(false);
    // Replaces the notice that a query is running with whatever OpenAnswer left in the result.
    SetItemText(IDC_STATUS, result);
}

void CXlClientInfo::OnServiceAnswer(const formkit::FormReply& r, bool opening)
{
    const char* failed = opening ? "开通请求提交失败!" : "取消请求提交失败!";
    std::string text;
    COrdicom rows(&g_wtDict);
    // The structure depends on the form's kind, while the answer tag only told opening from
    // cancellation.
    const int structure = opening ? xlclient::OpeningAnswerStructure(m_kind) : xlclient::CancelAnswerStructure(m_kind);
    const formkit::Fault fault = formkit::OpenAnswer(
        r, rows, structure,
        {failed, opening ? "开通请求提交失败!" : "取消失败!", std::string(failed) + "创建字典数据失败.", failed, {}}, text);
    if (fault == formkit::Fault::None)
        text = opening ? "开通请求提交成功!" : "取消请求提交成功!";
    // The finished request is closed completely before QueryStates sends the next one and makes
    // the form busy again.
    ReleaseRequestSlot();
    SetBusy(false);
    m_running = false;
    // The states are current when the box closes.
    QueryStates();
    Box(text, 64);
}

void CXlClientInfo::OnReply()
{
    formkit::FormReply r;
    // The header is looked at first, so an answer with another tag returns before TakeReply is
    // called.
    const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
    if (h.answerTag != 878 && h.answerTag != 4102 && h.answerTag != 4106)
        return;
    if (!TakeReply({878, 4102, 4106}, r))
        return;
    // Tag 878 carries the states, 4102 an opening and 4106 a cancellation. These are tags of the
    // answer, not values of m_kind.
    if (r.header.answerTag == 878)
        OnStatesAnswer(r);
    else
        OnServiceAnswer(r, r.header.answerTag == 4102);
}

void CXlClientInfo::OnErrorReply()
{
    // An error reply ends whatever was under way, either a state query or a service request. With
    // nothing pending it changes nothing.
    if (m_busy) {
        SetBusy(false);
        m_running = false;
    }
}

bool CXlClientInfo::OnFormKey(int controlId, QKeyEvent* event)
{
    const int key = event->key();
    const bool enter = formkit::IsEnterKey(event);
    // Enter on the agency choice opens the service at once instead of moving on, and Down is taken
    // there without any effect.
    if (m_kind == 4100 && controlId == IDC_KIND && (enter || key == Qt::Key_Down)) {
        if (enter)
            Open();
        return true;
    }
    if (enter || key == Qt::Key_Down) {
        focusNextChild();
        return true;
    }
    if (key == Qt::Key_Up) {
        // Up does nothing on the first input, which is the choice for kinds 4106 and 4100 and the
        // upper limit otherwise.
        const int first = (m_kind == 4106 || m_kind == 4100) ? int(IDC_KIND) : int(IDC_UPPER);
        if (controlId == first)
            return true;
        static const int kInputs[] = {IDC_UPPER, IDC_LOWER, IDC_KIND};
        const int* at = std::find(std::begin(kInputs), std::end(kInputs), controlId);
        // Up on the lower limit goes to the upper one if that is enabled. The two comparisons keep
        // at - 1 inside the array when the control is not listed or is the first entry.
        if (at != std::end(kInputs) && at != std::begin(kInputs) && ItemEnabled(*(at - 1)))
            FocusItem(*(at - 1));
        return true;
    }
    return false;
}

void RegisterXlClientInfoForm()
{
    dispatch::RegisterForm<CXlClientInfo>(dispatch::FormClass::XlClientInfo);
}
