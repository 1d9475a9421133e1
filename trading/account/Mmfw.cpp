/*
 * Runs one form in three uses chosen by the function id: shareholder voting (3055), password
 * activation (3056) and reporting a password lost (3057). The constructor places the controls of
 * both parts and OnInitialUpdate hides the part not in use. Votes and password actions both travel
 * as order tickets, answered in OnOrderAnswer, while a vote code is looked up by a quote query
 * answered in OnQuoteAnswer. m_guard is held from the click until the answer or a failure, so one
 * action runs at a time. A batch sends one vote per chosen shareholder and m_series counts the
 * answers until FinishBatch can sum up.
 */
#include "trading/account/Mmfw.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/AnswerFault.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/orders/BatchHolderDlg.h"
#include "trading/orders/WTBuyLots.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/settings/PersonalSettings.h"

using formkit::FormReply;

namespace mmfw {

// Returns the code as a number from 1 to INT_MAX, or -1 when it cannot be an order quantity. Ten
// characters always fit the 64-bit parse, so the range test sees the true value: 2147483647
// passes, 2147483648 gives -1, and so does a code of zeros. Leading zeros are lost, so 00123
// becomes 123.
long long VerificationQuantity(const std::string& text)
{
    if (text.empty() || text.size() > 10 || !ValidateInputText(text, 1))
        return -1;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return v >= 1 && v <= INT_MAX ? v : -1;
}

} // namespace mmfw

namespace {

constexpr const char* kServiceCode = "981463";
// The order matters: the index plus 1 is what a vote sends as its quantity.
const char* const kOpinions[3] = {"同意", "反对", "弃权"};

const char* OpinionText(int index)
{
    return index >= 0 && index < 3 ? kOpinions[index] : "";
}

} // namespace

// Builds both parts at once, because the function id that decides between them is settled only by
// OnInitialUpdate. The two holder helpers start on null and are bound once their combo boxes
// exist.
CMmfw::CMmfw() : formkit::FormBase(IDD), m_voteHolders(nullptr), m_pwdHolders(nullptr)
{
    Answers<CMmfw>({{804, &CMmfw::OnOrderAnswer}, {808, &CMmfw::OnQuoteAnswer}});
    FunctionIdSettingUntilSetUp(m_functionId);
    OnCall({FormCall::ClearEntries, FormCall::ClearEntry}, [this] { ClearInputs(); });
    auto label = [&](int id, const char16_t* text, int x, int y, int w) { return PlaceLabel(id, text, x, y, w); };
    const int lx = 16, vx = 96, row = 30;
    int y = 40;
    label(1860, u"股東代碼:", lx, y, 76);
    m_voteHolder = Place(IDC_VOTE_HOLDER, new QComboBox, vx, y, 180, 22);
    y += row;
    label(1863, u"投票代碼:", lx, y, 76);
    m_voteCode = PlaceEdit(IDC_VOTE_CODE, vx, y, 120, 6, "[0-9]*");
    y += row;
    label(1865, u"投票簡稱:", lx, y, 76);
    PlaceValue(IDC_VOTE_NAME, vx, y, 160);
    y += row;
    label(1867, u"議案總數:", lx, y, 76);
    PlaceValue(IDC_PROPOSALS, vx, y, 160);
    y += row;
    label(1869, u"議案序號:", lx, y, 76);
    m_proposal = PlaceEdit(IDC_PROPOSAL, vx, y, 120, 9, "[0-9]*\\.?[0-9]*");
    y += row;
    label(1872, u"表決意見:", lx, y, 76);
    m_opinion = Place(IDC_OPINION, new QComboBox, vx, y, 120, 22);
    y += row;
    auto* vote = Place(IDC_VOTE, new CDlgButton, vx, y, 90, 26);
    vote->setText(QString::fromUtf16(u"投 票"));
    auto* batch = Place(IDC_BATCH, new CDlgButton, vx + 100, y, 90, 26);
    batch->setText(QString::fromUtf16(u"批量投票"));

    // The password part takes the same place; one part is hidden.
    Place(IDC_GROUP, new QGroupBox(QString::fromUtf16(u"密碼激活")), 8, 30, 320, 130);
    label(IDC_PWD_HOLDER_LABEL, u"股東代碼:", lx, 56, 76);
    m_pwdHolder = Place(IDC_PWD_HOLDER, new QComboBox, vx, 56, 180, 22);
    label(IDC_CODE_LABEL, u"驗證碼:", lx, 86, 76);
    m_code = PlaceEdit(IDC_CODE, vx, 86, 180, 16, "[0-9]*");
    auto* send = Place(IDC_SEND, new CDlgButton, vx, 118, 90, 26);
    send->setText(QString::fromUtf16(u"激 活"));
    m_voteHolders = formkit::HolderCombo(m_voteHolder);
    m_pwdHolders = formkit::HolderCombo(m_pwdHolder);
    connect(vote, &QPushButton::clicked, this, [this] { OnVote(); });
    connect(batch, &QPushButton::clicked, this, [this] { OnBatchVote(); });
    connect(send, &QPushButton::clicked, this, [this] { OnPasswordAction(); });
    // textEdited fires for the user's typing only, so ClearInputs does not set this off. With auto
    // confirm on, the sixth character moves the focus to the proposal, and that focus change
    // starts the code lookup through eventFilter.
    connect(m_voteCode, &QLineEdit::textEdited, this, [this] {
        RestartIdleTimer();
        m_voteCode->update();
        if (g_accountSwitches.gpAutoConfirm && ItemText(IDC_VOTE_CODE).size() == 6)
            FocusItem(IDC_PROPOSAL);
    });
    m_proposal->installEventFilter(this);
    m_voteCode->installEventFilter(this);
}

CMmfw::~CMmfw()
{
    m_series.Abandon();
}

// The word for the current function, put into the result and failure texts so that voting and both
// password actions can share OnOrderAnswer.
const char* CMmfw::ActionWord() const
{
    return m_functionId == 3056 ? "激活" : m_functionId == 3057 ? "挂失" : "投票";
}

void CMmfw::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    SetFormTag(m_functionId);
    ResetCaption();
    formkit::SyncDefaultShareholders();
    if (m_functionId == 3055) {
        // The unused part is disabled as well as hidden, since the key handling in OnFormKey asks
        // whether a control is enabled before moving to it.
        for (int id : {int(IDC_GROUP), int(IDC_PWD_HOLDER_LABEL), int(IDC_PWD_HOLDER), int(IDC_CODE_LABEL),
                       int(IDC_CODE), int(IDC_SEND)}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
        // The item data is the number SendVote sends: 同意 is 1, 反对 is 2 and 弃权 is 3.
        for (int i = 0; i < 3; ++i)
            m_opinion->addItem(wtshell::DisplayText(kOpinions[i]), i + 1);
        m_opinion->setCurrentIndex(0);
        m_voteHolders.Fill(false);
        FocusItem(IDC_VOTE_CODE);
    } else {
        for (int id : {1860, int(IDC_VOTE_HOLDER), 1863, int(IDC_VOTE_CODE), 1865, int(IDC_VOTE_NAME), 1867,
                       int(IDC_PROPOSALS), 1869, int(IDC_PROPOSAL), 1872, int(IDC_OPINION), int(IDC_VOTE),
                       int(IDC_BATCH)}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
        // Reporting a loss needs no verification code, so the code field goes too and the holder
        // combo becomes the only input.
        if (m_functionId == 3057) {
            SetItemText(IDC_SEND, "挂 失");
            for (int id : {int(IDC_CODE_LABEL), int(IDC_CODE)}) {
                ShowItem(id, false);
                EnableItem(id, false);
            }
        }
        m_pwdHolders.Fill(false);
        FocusItem(m_functionId == 3056 ? IDC_CODE : IDC_PWD_HOLDER);
    }
    if (auto* box = qobject_cast<QGroupBox*>(item(IDC_GROUP)))
        box->setTitle(wtshell::DisplayText(m_functionId == 3057 ? "密码挂失" : "密码激活"));
}

void CMmfw::ClearInputs()
{
    if (m_functionId == 3055) {
        for (int id : {int(IDC_VOTE_CODE), int(IDC_VOTE_NAME), int(IDC_PROPOSALS), int(IDC_PROPOSAL)})
            SetItemText(id, {});
        // Without this, typing the same code again after a clear could be taken as already looked
        // up, leaving name and proposal count empty.
        m_lastCode.clear();
    } else {
        SetItemText(IDC_CODE, {});
    }
}

// The chosen holder's record, or null when nothing is chosen or the index lies beyond the
// session's list. The pointer leads into the session's own table, so code that adjusts the record
// takes a copy first.
const ShareholderEntry* CMmfw::SelectedEntry(const formkit::HolderCombo& combo) const
{
    const int i = combo.SelectedEntry();
    if (i < 0 || i >= std::min(g_wtSession.shareholderCount, kMaxShareholders))
        return nullptr;
    return &g_wtSession.shareholders[i];
}

// Ends an action that failed its checks. The guard is released last, so a click that arrives while
// the box is up starts nothing.
void CMmfw::Fail(const char* text, int focus)
{
    Box(text, 64);
    FocusItem(focus, true);
    m_guard = false;
}

// Asks for the vote's name and proposal count when the focus reaches the proposal field. It picks
// the holder that suits the code first, because the query needs that holder's market.
void CMmfw::LookUpVoteCode()
{
    RestartIdleTimer();
    const std::string code = wtshell::TrimWhite(ItemText(IDC_VOTE_CODE));
    const bool hadFocus = m_codeHadFocus;
    m_codeHadFocus = false;
    // Moving in and out of the proposal field with an unchanged code sends nothing. The same code
    // is queried again only if its own field had the focus in between, which lets the user refresh
    // it by going back there.
    if (code.size() != 6 || (code == m_lastCode && !hadFocus))
        return;
    m_lastCode = code;
    ShareholderEntry entry {};
    if (const ShareholderEntry* e = SelectedEntry(m_voteHolders))
        entry = *e;
    SelectShareholderForCode(entry, code.c_str(), 0);
    m_voteHolders.SelectByMarket(entry.market, formkit::EntryCodeText(entry));
    if (m_voteHolders.SelectedEntry() >= 0)
        g_wtSession.SetCurrentShareholder(m_voteHolders.SelectedEntry());
    // Input stays locked until OnQuoteAnswer or OnErrorReply. If the query did not go out no
    // answer will come, so it is unlocked at once.
    SetInputReady(false);
    if (!g_linkState.request || g_linkState.request->SendQueryQuote(GetSafeHwnd(), entry.market, code.c_str(),
                                                                    short(m_functionId), 0, 0, 0) <= 0)
        SetInputReady(true);
}

// Proposal 2.01 with 反对 therefore goes out as price 2.01 and quantity 2. The fields are read at
// each call, so a batch depends on input staying locked while it sends. Zero, also given when
// there is no request object, counts as not sent.
int CMmfw::SendVote(const ShareholderEntry& entry)
{
    // A vote goes as an order: the proposal as the price, the opinion as the quantity.
    const OrderTicket ticket {wtshell::TrimWhite(ItemText(IDC_VOTE_CODE)), entry.market, formkit::EntryCodeText(entry),
                              float(std::atof(ItemText(IDC_PROPOSAL).c_str())), m_opinion->currentData().toInt(), 0, 0,
                              ""};
    return g_linkState.request ? g_linkState.request->SendOrder(GetSafeHwnd(), ticket, short(m_functionId)) : 0;
}

// The shared start of a single and a batch vote: takes the guard, then checks holder and code.
// Null means the caller must simply return, as the guard was either already held or has been
// released by Fail. On success the caller owns the guard and must release it on each way out that
// sends nothing.
const ShareholderEntry* CMmfw::BeginVote(bool batch, std::string& code)
{
    RestartIdleTimer();
    if (m_guard)
        return nullptr;
    m_guard = true;
    m_batch = batch;
    const ShareholderEntry* e = SelectedEntry(m_voteHolders);
    if (!e)
        return Fail("请选择要投票的股东代码!", IDC_VOTE_HOLDER), nullptr;
    code = wtshell::TrimWhite(ItemText(IDC_VOTE_CODE));
    if (code.empty())
        return Fail("请输入投票代码!", IDC_VOTE_CODE), nullptr;
    return e;
}

void CMmfw::OnVote()
{
    std::string code;
    const ShareholderEntry* e = BeginVote(false, code);
    if (!e)
        return;
    const std::string proposal = wtshell::TrimWhite(ItemText(IDC_PROPOSAL));
    if (proposal.empty())
        return Fail("请输入议案序号!", IDC_PROPOSAL);
    const double number = std::atof(proposal.c_str());
    // The upper limit is the count shown on the form. Until a lookup has filled it, it reads as 0
    // and every number is refused. With 8 proposals, 2.01 passes while 0.5 and 9 do not.
    if (number < 1 || number > std::atof(ItemText(IDC_PROPOSALS).c_str()))
        return Fail("请输入有效的议案序号!", IDC_PROPOSAL);
    if (m_opinion->currentIndex() < 0)
        return Fail("请选择表决意见", IDC_OPINION);
    char text[512];
    std::snprintf(text, sizeof(text), "你确定要用股东代码%s对%s  %s 的第%s个议案投%s票吗?",
                  formkit::EntryCodeText(*e).c_str(), ItemText(IDC_VOTE_NAME).c_str(), code.c_str(), proposal.c_str(),
                  OpinionText(m_opinion->currentIndex()));
    if (!Confirm(text)) {
        m_guard = false;
        return;
    }
    // From here the guard stays set on success; OnOrderAnswer or OnErrorReply releases it.
    SetInputReady(false);
    if (SendVote(*e) <= 0) {
        SetInputReady(true);
        Box("投票提交失败!", 48);
        m_guard = false;
    }
}

// Lets the user choose holders in a dialog, then sends the same vote for each. Each attempt is
// reported to m_series as sent or not sent, so that the answers can be matched against the number
// that went out.
void CMmfw::OnBatchVote()
{
    std::string code;
    if (!BeginVote(true, code))
        return;
    if (m_opinion->currentIndex() < 0)
        return Fail("请选择表决意见", IDC_OPINION);
    CBatchHolderDlg dialog;
    dialog.m_code = code;
    dialog.m_vote = 1;
    dialog.m_buy = 0;
    dialog.m_lot = 0;
    dialog.m_proposal = std::atoi(ItemText(IDC_PROPOSAL).c_str());
    dialog.m_opinion = OpinionText(m_opinion->currentIndex());
    // The dialog's result comes back through this global list, so choices from an earlier batch
    // are removed first.
    g_batchLists.Clear();
    if (dialog.Run() != IDOK) {
        m_guard = false;
        m_batch = false;
        return;
    }
    if (!Confirm("你确定用选择的股东进行投票吗", "投票确认")) {
        m_guard = false;
        m_batch = false;
        return;
    }
    // Slot 0 holds the number chosen and the indexes follow from slot 1, hence k + 1 below. The
    // clamp keeps the loop within the account limit whatever the slot holds.
    const int count = std::clamp(g_batchLists.selected[0], 0, BatchLists::kMaxAccounts);
    SetInputReady(false);
    EnableItem(IDC_SEND, false);
    m_lastReason.clear();
    if (!m_series.Begin(count)) {
        EndBatchEarly();
        return;
    }
    for (int k = 0; k < count && m_series.Running(); ++k) {
        const int index = g_batchLists.selected[k + 1];
        // An index outside the session's holders is counted as not sent instead of skipped, which
        // keeps the total equal to the count given to Begin.
        if (index < 0 || index >= std::min(g_wtSession.shareholderCount, kMaxShareholders)) {
            m_series.NotSent();
            continue;
        }
        // Works on a copy, so that choosing the holder for this code leaves the session's table as
        // it was.
        ShareholderEntry entry = g_wtSession.shareholders[index];
        SelectShareholderForCode(entry, code.c_str(), 0);
        if (SendVote(entry) > 0)
            m_series.Sent();
        else
            m_series.NotSent();
        // A lost link ends the batch here: its answers will not come.
        if (!g_linkState.connection) {
            EndBatchEarly();
            return;
        }
    }
    m_series.AllSent();
    if (m_series.Running() && m_series.SentCount() == 0) {
        // Not one vote went out: no summary, the form is usable again.
        EndBatchEarly();
        return;
    }
    // The end is tested here as well as after each answer in OnOrderAnswer, because votes that
    // failed to go out bring no answer to trigger it.
    if (m_series.TryEnd())
        FinishBatch();
}

// Closes a batch without a summary and gives back what OnBatchVote took: the batch flag, the
// guard, the input and the send button.
void CMmfw::EndBatchEarly()
{
    m_series.Abandon();
    m_batch = false;
    m_guard = false;
    SetInputReady(true);
    EnableItem(IDC_SEND, true);
}

// Shows the totals and readies the form for the next vote. With failures, only the last reason
// received is shown, as each new one overwrites the one before.
void CMmfw::FinishBatch()
{
    m_batch = false;
    SetInputReady(true);
    const int failed = m_series.FailedCount();
    char text[512];
    if (failed) {
        std::snprintf(text, sizeof(text), "股东批量投票请求提交有%d次成功", m_series.SucceededCount());
        Box(std::string(text) + "\r\n\r\n失败时,证券系统返回的原因:\r\n" + m_lastReason, 48);
    } else {
        std::snprintf(text, sizeof(text), "股东批量投票请求提交成功,成功次数%d", m_series.SucceededCount());
        Box(text, 64, "提交成功");
    }
    // The entries are cleared only after full success and when the client is set to clean up;
    // after a failure they stay, so the user can try again.
    if (failed || !g_clientConfig.clean) {
        FocusItem(IDC_PROPOSAL);
    } else {
        ClearInputs();
        FocusItem(IDC_VOTE_CODE);
    }
    m_guard = false;
    EnableItem(IDC_SEND, true);
}

void CMmfw::OnPasswordAction()
{
    RestartIdleTimer();
    if (m_guard)
        return;
    m_guard = true;
    const ShareholderEntry* e = SelectedEntry(m_pwdHolders);
    if (!e)
        return Fail("请选择股东!", IDC_PWD_HOLDER);
    // Both password actions are orders on the service code, told apart by price. Reporting a loss
    // sends price 2.00 and quantity 1; activation with code 123456 sends price 1.00 and quantity
    // 123456.
    long long quantity = 1;
    float price = 2.00f;
    if (m_functionId == 3056) {
        const std::string code = wtshell::TrimWhite(ItemText(IDC_CODE));
        if (code.empty())
            return Fail("请输入验证码!", IDC_CODE);
        // A code that does not fit the quantity is refused, nothing is sent.
        quantity = mmfw::VerificationQuantity(code);
        if (quantity < 0)
            return Fail("输入的验证码无效!", IDC_CODE);
        price = 1.00f;
    }
    EnableItem(IDC_SEND, false);
    SetInputReady(false);
    const std::string holder = formkit::EntryCodeText(*e);
    // The cast to int loses nothing, since VerificationQuantity has already refused values above
    // INT_MAX.
    const OrderTicket ticket {kServiceCode, e->market, holder, price, int(quantity), 0, 0, ""};
    const int sent =
        g_linkState.request ? g_linkState.request->SendOrder(GetSafeHwnd(), ticket, short(m_functionId)) : 0;
    if (sent <= 0) {
        SetInputReady(true);
        EnableItem(IDC_SEND, true);
        Box(std::string(ActionWord()) + "请求提交失败!", 48);
        m_guard = false;
    }
}

void CMmfw::OnQuoteAnswer(const FormReply& r)
{
    // Unlocked before the answer is examined, so a failed lookup never leaves the form blocked. In
    // that case name and count keep their earlier text.
    SetInputReady(true);
    if (r.HasPayload() && r.GatewayError() == 0) {
        COrdicom rows(&g_wtDict);
        if (r.Open(rows, 103) && rows.GetReturnNo() == 0 && rows.MoveToLine(1) == 0) {
            // Going through atoi leaves a plain whole number: 12.00 is shown as 12 and an empty
            // field as 0, which makes OnVote refuse every proposal.
            SetItemText(IDC_PROPOSALS, std::to_string(std::atoi(formkit::DictList::Field(rows, 946).c_str())));
            std::string name = formkit::DictList::Field(rows, 141);
            SetItemText(IDC_VOTE_NAME, name.substr(0, 8));
        }
    }
    ReleaseRequestSlot();
    EnableItem(IDC_SEND, true);
}

// Takes the answers to votes and password actions alike. While a batch runs, an answer is only
// counted, without a box of its own; otherwise its result is shown straight away.
void CMmfw::OnOrderAnswer(const FormReply& r)
{
    if (m_batch && m_series.Running()) {
        bool ok = false;
        // An answer without payload counts as failed but brings no reason, so the last known one
        // stays.
        if (!r.HasPayload()) {
        } else if (r.GatewayError() != 0) {
            m_lastReason = GetGatewayErrorText(r.GatewayError());
        } else {
            COrdicom rows(&g_wtDict);
            if (r.Open(rows, 203)) {
                if (rows.GetReturnNo() != 0)
                    m_lastReason = formkit::RefusalReason(rows);
                else
                    ok = true;
            }
        }
        // The slot is released before counting, because counting the last answer may open the
        // summary box.
        ReleaseRequestSlot();
        m_series.Counted(ok);
        if (m_series.TryEnd())
            FinishBatch();
        return;
    }
    SetInputReady(true);
    const std::string word = ActionWord();
    const formkit::FaultTexts faults {word + "请求提交失败!", word + "请求失败!", "创建字典数据错误,建议立刻查询!",
                                      word + "请求失败!", {{48, "提示"}, {48, "提示"}, {64, "提示"}, {48, "提示"}}};
    COrdicom rows(&g_wtDict);
    if (formkit::TakeAnswer(*this, r, rows, 203, faults)) {
        ReleaseRequestSlot();
        Box(word + "请求提交成功!", 64);
    }
    // Released after the result box has closed, on success and failure alike.
    m_guard = false;
    EnableItem(IDC_SEND, true);
}

void CMmfw::OnErrorReply()
{
    // An error text instead of a batch answer ends the batch: the rest
    // counts as failed.
    if (m_batch && m_series.Running()) {
        m_lastReason = g_linkState.lastErrorText;
        if (m_series.Abandon())
            FinishBatch();
        return;
    }
    // Locked input means that a request of this form is out. If it is not locked, the guard may
    // belong to a vote still waiting at its confirmation box, so it is left alone.
    if (!InputReady()) {
        SetInputReady(true);
        EnableItem(IDC_SEND, true);
        m_guard = false;
    }
}

LRESULT CMmfw::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgActivate:
        FocusItem(m_functionId == 3055 ? IDC_VOTE_CODE : m_functionId == 3056 ? IDC_CODE : IDC_PWD_HOLDER);
        return 0;
    default: return FormBase::OnMessage(message, wParam, lParam);
    }
}

// Moves through the fields of the active part with Enter and the arrow keys, and lets Enter on the
// last field start the action. True means the key is used up.
bool CMmfw::OnFormKey(int id, QKeyEvent* event)
{
    const int key = event->key();
    const bool enter = formkit::IsEnterKey(event);
    // Only completes the code; control then falls through to the Enter handling below, which moves
    // on to the proposal and so starts the lookup.
    if (enter && id == IDC_VOTE_CODE)
        formkit::CompleteShortCode(*this, IDC_VOTE_CODE, wtshell::TrimWhite(ItemText(IDC_VOTE_CODE)));
    if (enter && id == IDC_OPINION) {
        OnVote();
        return true;
    }
    // For 3057 the code field is hidden, so Enter on the holder acts at once; for 3056 it moves on
    // to the code.
    if (enter && (id == IDC_CODE || (id == IDC_PWD_HOLDER && m_functionId == 3057))) {
        OnPasswordAction();
        return true;
    }
    static const int voting[] = {IDC_VOTE_HOLDER, IDC_VOTE_CODE, IDC_PROPOSAL, IDC_OPINION};
    static const int password[] = {IDC_PWD_HOLDER, IDC_CODE};
    const int* order = m_functionId == 3055 ? voting : password;
    const int n = m_functionId == 3055 ? 4 : 2;
    const int at = int(std::find(order, order + n, id) - order);
    // find gives the end for a control outside the list, so at equals n and the key is left to
    // others.
    if (at >= n)
        return false;
    if (enter || key == Qt::Key_Down) {
        if (id == IDC_OPINION)
            return true;
        // The enabled test keeps the focus on the holder in 3057, where the next field is the
        // disabled code.
        if (at + 1 < n && ItemEnabled(order[at + 1]))
            FocusItem(order[at + 1], true);
        return true;
    }
    if (key == Qt::Key_Up) {
        if (at > 0)
            FocusItem(order[at - 1], true);
        return true;
    }
    return false;
}

// Watches the focus of the two vote fields and passes every event on to the base class, so normal
// handling still takes place.
bool CMmfw::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // The zero timer runs the lookup after the focus change is complete, since the lookup may
        // lock the input. Tied to this object, it is dropped if the form is destroyed first.
        if (watched == m_proposal)
            QTimer::singleShot(0, this, [this] { LookUpVoteCode(); });
        if (watched == m_voteCode && !m_voteCode->text().isEmpty()) {
            m_codeHadFocus = true;
            // Selecting is put off as well, because a mouse click that gives the focus would set
            // the cursor afterwards and undo the selection.
            QTimer::singleShot(0, m_voteCode, [this] { m_voteCode->selectAll(); });
        }
    }
    return FormBase::eventFilter(watched, event);
}

void RegisterMmfwForm()
{
    dispatch::RegisterForm<CMmfw>(dispatch::FormClass::Mmfw);
}
