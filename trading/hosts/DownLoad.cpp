/*
 * Downloads an account's funds, positions and history one after another and hands the files to the
 * Moxavel binding. Each step sends a query, starts a timer through Await and goes on when OnReply
 * matches the answer's tag with m_step, or when the timer finds the link down or the wait too
 * long. Money and position records share cur.dat, history records go to his.dat. A failed step
 * normally lets the next one start, and three done flags tell HandOver what to report. The request
 * slot is released before the next query is sent.
 */
#include "trading/hosts/DownLoad.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "outside/ordicom/Ordicom.h"
#include "platform/fs/Path.h"
#include "shared/ui/PercentProgressCtrl.h"
#include "trading/hosts/PortfolioPages.h"
#include "trading/hosts/InvestFiles.h"
#include "trading/hosts/MoxavelBinding.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/DlgButton.h"

using formkit::FormReply;

namespace {

// OnReply takes only answers with these tags. The position and history tags are sent along with
// their queries; the funds query is sent without one here.
constexpr int kFundsTag = 804;
constexpr int kPositionsTag = 852;
constexpr int kHistoryTag = 853;
// FinishStep's next argument: kToPositions starts the positions, any other value the history.
constexpr int kToPositions = 0;
constexpr int kToHistory = 1;


std::function<QDateTime()>& DownLoadClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime DownLoadNow()
{
    return DownLoadClock() ? DownLoadClock()() : QDateTime::currentDateTime();
}

std::string DownLoadField(const COrdicom& rows, int id)
{
    char text[256] = {};
    rows.GetItemValueFromID(id, text, sizeof(text), 0);
    return text;
}

std::string DownLoadFormat(const char* format, const std::string& a)
{
    char text[512];
    std::snprintf(text, sizeof(text), format, a.c_str());
    return text;
}

// Writes every row of the answer with make; false when the file fails.
template <class Record, class Make>
bool WriteRows(std::ofstream& out, COrdicom& rows, int count, Make make,
               const std::function<void(int line)>& step = nullptr)
{
    for (int line = 1; line <= count && rows.MoveToLine(line) == 0; ++line) {
        const Record r = make([&rows](int id) { return DownLoadField(rows, id); });
        // The record goes out as its raw bytes, so the file layout is the memory layout of Record
        // and changes with it.
        out.write(reinterpret_cast<const char*>(&r), sizeof(r));
        if (step)
            step(line);
    }
    // Flushing first makes a write error that is still waiting in the buffer show in the returned
    // stream state.
    out.flush();
    return bool(out);
}

} // namespace

CDownLoad::CDownLoad() : FormBase(IDD)
{
    auto* header = PlaceLabel(IDC_HEADER, u"下載的交易數據用于理財分析!", 40, 30, 360);
    header->setWordWrap(false);
    m_progress = Place(IDC_PROGRESS,
                       new CPercentProgressCtrl(nullptr, 0, CPercentProgressCtrl::kTradingStartColour,
                                                CPercentProgressCtrl::kTradingEndColour),
                       40, 70, 360, 20);
    m_progress->SetRange32(0, 100);
    PlaceLabel(IDC_STATUS, u"", 40, 100, 360);
    m_button = Place(IDC_DOWNLOAD, new CDlgButton, 170, 140, 90, 28);
    m_button->setText(QString::fromUtf16(u"下 載"));
    m_date = Place(IDC_DATE, new QDateTimeEdit, 40, 180, 140, 22);
    ShowItem(IDC_DATE, false);
    m_watch = new QTimer(this);
    m_watch->setInterval(200);
    connect(m_watch, &QTimer::timeout, this, [this] { CheckAwaited(); });
    connect(m_button, &QPushButton::clicked, this, [this] {
        RestartIdleTimer();
        StartDownload();
    });
}

CDownLoad::~CDownLoad()
{
    ForgetForm(GetSafeHwnd());
}

void CDownLoad::SetClock(std::function<QDateTime()> clock) { DownLoadClock() = std::move(clock); }

void CDownLoad::SetSetting(dispatch::FormSetting setting, int value)
{
    if (setting == dispatch::FormSetting::FunctionId) {
        m_functionId = value;
        SetFormTag(value);
    }
}

// Runs once. The end date is fixed here, not when the download starts, and together with
// 1998-01-01 as start it bounds the history query.
void CDownLoad::OnInitialUpdate()
{
    if (m_initialised)
        return;
    m_initialised = true;
    SetFormTag(m_functionId);
    RestartIdleTimer();
    m_endDate = DownLoadNow();
    m_startDate = QDateTime(QDate(1998, 1, 1), QTime(0, 0, 0));
    m_date->setDateTime(m_startDate);
    EnableItem(IDC_DATE, false);
    m_progress->SetRange32(0, 100);
    m_progress->SetPos(0);
    raise();
}

int CDownLoad::Progress() const { return m_progress->pos(); }

void CDownLoad::SetStatus(const std::string& gbk)
{
    m_status = gbk;
    m_statusLog.push_back(gbk);
    SetItemText(IDC_STATUS, gbk);
}

void CDownLoad::SetProgress(int position) { m_progress->SetPos(position); }

// m_idle, input readiness and the button change together; StartDownload returns at once while
// m_idle is false, so two runs cannot overlap.
void CDownLoad::SetBusy(bool busy)
{
    m_idle = !busy;
    SetInputReady(!busy);
    EnableItem(IDC_DOWNLOAD, !busy);
}

std::string CDownLoad::FilePath(const char* name) const { return g_clientConfig.programFolder + name; }

// Fills both values from the current shareholder, or returns false and leaves them untouched.
// strnlen keeps the read inside the code array when it is full and has no terminator.
bool CDownLoad::ShareholderOf(int& market, std::string& code) const
{
    const ShareholderEntry* e = g_wtSession.CurrentShareholder();
    if (!e)
        return false;
    market = e->market;
    code.assign(e->code, strnlen(e->code, sizeof(e->code)));
    return true;
}

LRESULT CDownLoad::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kStartMessage:
        StartDownload();
        return 0;
    case formkit::kMsgReply:
        OnReply();
        return 0;
    // An error reply ends the whole run: no next step and no hand-over. With no run going on it is
    // ignored.
    case formkit::kMsgErrorReply:
        if (!m_idle) {
            m_watch->stop();
            SetBusy(false);
            m_step = Step::None;
        }
        return 0;
    default:
        return FormBase::OnMessage(message, wParam, lParam);
    }
}

void CDownLoad::StartDownload()
{
    if (!m_idle)
        return;
    // The broker may keep a time of day free of downloads: "on,from,to".
    const std::string& limit = g_brokerSettings.LIMITLCTIME;
    char on[32] = {}, from[32] = {}, to[32] = {};
    GetCharDelimitedField(limit.c_str(), on, sizeof(on), 1, ',');
    GetCharDelimitedField(limit.c_str(), from, sizeof(from), 2, ',');
    GetCharDelimitedField(limit.c_str(), to, sizeof(to), 3, ',');
    const int hour = DownLoadNow().time().hour();
    // With "1,9,15" the hours 9 to 14 are refused and 15:00 is allowed again. An empty first part
    // reads as 0 and sets no limit.
    if (std::atoi(on) != 0 && std::atoi(from) <= hour && hour < std::atoi(to)) {
        char text[256];
        std::snprintf(text, sizeof(text), "在%s:00 到 %s:00 这段时间内不允许下载理财数据,请您选择其他时间下载.",
                      from, to);
        ShowTradeMessageBox(text, "提示", 0, 64, 0);
        return;
    }
    m_statusLog.clear();
    SetItemText(IDC_HEADER, "正在下载交易数据，请稍等...");
    // Cleared before anything is sent, since the funds flag also decides whether the positions
    // start cur.dat anew.
    m_fundsDone = m_positionsDone = m_historyDone = false;
    SetProgress(0);
    SetStatus("正在下载资金余额...");
    SetBusy(true);
    m_step = Step::Funds;
    int market = 0;
    std::string holder;
    const bool entry = ShareholderOf(market, holder);
    CWtRequest* req = g_linkState.request;
    // Without a shareholder, a request object or a successful send there is no answer to wait for,
    // so the run moves on to the positions right away.
    if (!entry || !req ||
        !req->SendQueryFunds(GetSafeHwnd(), market, holder.c_str(), -1, short(m_functionId), -1, 0, 0)) {
        SetStatus("资金余额下载失败!");
        DownloadPositions();
        return;
    }
    SetProgress(33);
    Await();
}

// Restarts the time limit for the query just sent; later pages call it too, so the limit holds for
// each answer.
void CDownLoad::Await()
{
    m_awaitSince = QDateTime::currentMSecsSinceEpoch();
    m_watch->start();
}

// Called on each tick of the watch timer. A lost connection ends the wait at once, a silent one
// when the limit has passed.
void CDownLoad::CheckAwaited()
{
    if (m_step == Step::None) {
        m_watch->stop();
        return;
    }
    const bool linkUp = g_linkState.connection && g_linkState.connection->IsConnected();
    // replyTimeout counts in seconds and is raised to at least 1; widening to qint64 comes before
    // the multiplication.
    const qint64 limit = qint64(std::max(g_linkState.replyTimeout, 1)) * 1000;
    if (linkUp && QDateTime::currentMSecsSinceEpoch() - m_awaitSince < limit)
        return;
    m_watch->stop();
    NoAnswer();
}

// The slot is released here once, so the steps are finished with release false; history has no
// step after it and goes straight to HandOver.
void CDownLoad::NoAnswer()
{
    // The answer will not come: the step failed, the rest goes on.
    ReleaseRequestSlot();
    switch (m_step) {
    case Step::Funds:
        FinishStep(false, "资金余额下载失败", kToPositions);
        break;
    case Step::Positions:
        m_positionsDone = false;
        FinishStep(false, "当前持仓下载失败!", kToHistory);
        break;
    case Step::History:
        m_historyDone = false;
        SetProgress(100);
        HandOver(true);
        break;
    case Step::None:
        break;
    }
}

void CDownLoad::OnReply()
{
    FormReply r;
    if (!TakeReply({kFundsTag, kPositionsTag, kHistoryTag}, r))
        return;
    const int tag = r.header.answerTag;
    m_watch->stop();
    // Tag and step must both fit. An answer for a step that was already given up only releases the
    // slot and writes nothing.
    if (tag == kFundsTag && m_step == Step::Funds)
        OnFundsAnswer(r);
    else if (tag == kPositionsTag && m_step == Step::Positions)
        OnPositionsAnswer(r);
    else if (tag == kHistoryTag && m_step == Step::History)
        OnHistoryAnswer(r);
    else
        ReleaseRequestSlot();
}

// Closes a step and starts the next one itself, so the release has to come first. release is false
// where the caller has already freed the slot.
void CDownLoad::FinishStep(bool release, const std::string& text, int next)
{
    if (release)
        ReleaseRequestSlot();
    SetProgress(100);
    SetStatus(text);
    if (next == kToPositions)
        DownloadPositions();
    else
        DownloadHistory();
}

// The texts of the funds and the positions step, and the step after each.
struct DownLoadStepTexts {
    const char* failed;
    const char* refusedFormat;
    const char* answered;
    int next;
};
constexpr DownLoadStepTexts kFundsStep = {"资金余额下载失败", "资金余额下载失败!%s", "资金余额下载成功!", kToPositions};
constexpr DownLoadStepTexts kPositionsStep = {"当前持仓下载失败!", "当前持仓下载失败!%s", "当前持仓下载成功!", kToHistory};

// Checks in turn for a payload, a gateway error, a readable structure and a refusal by return
// number. On false FinishStep has already started the next step, so the caller must return without
// touching the slot or the step.
bool CDownLoad::OpenStepRows(const FormReply& r, COrdicom& rows, int structure, const DownLoadStepTexts& t)
{
    if (!r.HasPayload()) {
        FinishStep(true, t.failed, t.next);
        return false;
    }
    if (const int code = r.GatewayError()) {
        FinishStep(true, DownLoadFormat(t.refusedFormat, GetGatewayErrorText(code)), t.next);
        return false;
    }
    SetProgress(66);
    SetStatus(t.answered);
    if (!r.Open(rows, structure)) {
        FinishStep(true, "创建字典数据失败!", t.next);
        return false;
    }
    if (rows.GetReturnNo() != 0) {
        FinishStep(true, formkit::RefusalReason(rows), t.next);
        return false;
    }
    return true;
}

void CDownLoad::OnFundsAnswer(const FormReply& r)
{
    COrdicom rows(&g_wtDict);
    if (!OpenStepRows(r, rows, 105, kFundsStep))
        return;
    // Truncating here begins cur.dat anew; OnPositionsAnswer then appends its records behind the
    // money rows.
    std::ofstream out(plat::ToNativePath(FilePath("cur.dat")), std::ios::binary | std::ios::trunc);
    if (!out) {
        // Goes to the history and leaves out the positions, which would be written to this same
        // file.
        FinishStep(true, "资金余额写入文件失败", kToHistory);
        return;
    }
    SetProgress(100);
    SetStatus("正在写入资金余额...");
    SetProgress(0);
    const bool mock = g_brokerSettings.MOCK != 0;
    const int count = rows.GetLineCount();
    const bool written = WriteRows<hosts::HoldingRecord>(
        out, rows, count, [mock](const hosts::RowField& f) { return hosts::MoneyRow(f, mock); },
        [this, count](int line) { SetProgress(int(int64_t(line) * 100 / std::max(count, 1))); });
    out.close();
    SetProgress(100);
    ReleaseRequestSlot();
    // m_fundsDone stays false, so the first page of positions overwrites the partly written file.
    if (!written) {
        SetStatus("资金余额写入文件失败");
        DownloadPositions();
        return;
    }
    SetStatus("资金余额写入成功!");
    m_fundsDone = true;
    DownloadPositions();
}

void CDownLoad::DownloadPositions()
{
    m_step = Step::Positions;
    SetProgress(0);
    SetStatus("正在下载当前持仓...");
    m_rowsExpected = m_rowsReceived = 0;
    int market = 0;
    std::string holder;
    CWtRequest* req = g_linkState.request;
    if (!ShareholderOf(market, holder) || !req ||
        !req->SendQuery(GetSafeHwnd(), 1114, 0, market, holder.c_str(), "", "", "", -1, short(m_functionId),
                        kPositionsTag, 1, 0)) {
        SetStatus("当前持仓下载失败!");
        DownloadHistory();
        return;
    }
    SetProgress(33);
    Await();
}

void CDownLoad::OnPositionsAnswer(const FormReply& r)
{
    // Done only once this page is written.
    m_positionsDone = false;
    COrdicom rows(&g_wtDict);
    if (!OpenStepRows(r, rows, 1115, kPositionsStep))
        return;
    // The positions follow the money rows of this download; without them
    // (the funds step failed) the file starts anew rather than after the
    // rows of an earlier download.
    const bool fresh = m_rowsReceived == 0 && !m_fundsDone;
    std::ofstream out(plat::ToNativePath(FilePath("cur.dat")),
                      std::ios::binary | (fresh ? std::ios::trunc : std::ios::app));
    if (!out) {
        m_positionsDone = false;
        FinishStep(true, "当前持仓数据写入文件失败!", kToHistory);
        return;
    }
    // The total is taken from the first page that states one above 0 and then kept for the later
    // pages.
    if (m_rowsExpected == 0)
        m_rowsExpected = std::max(rows.GetTotalReturn(), 0);
    SetStatus("正在写入当前持仓数据...");
    const bool mock = g_brokerSettings.MOCK != 0;
    const int count = std::max(rows.GetLineCount(), 0);
    const bool written = WriteRows<hosts::HoldingRecord>(
        out, rows, count, [mock](const hosts::RowField& f) { return hosts::PositionRow(f, mock); });
    out.close();
    if (!written) {
        m_positionsDone = false;
        FinishStep(true, "当前持仓数据写入文件失败!", kToHistory);
        return;
    }
    m_positionsDone = true;
    m_rowsReceived += count;
    // With 250 rows expected and 100 to a page, the next queries start at rows 100 and 200, and
    // reaching 250 ends the paging. An empty page ends it too, or the same row would be asked for
    // again and again.
    if (count > 0 && m_rowsReceived < m_rowsExpected) {
        ReleaseRequestSlot();
        int market = 0;
        std::string holder;
        CWtRequest* req = g_linkState.request;
        if (ShareholderOf(market, holder) && req &&
            req->SendQuery(GetSafeHwnd(), 1114, m_rowsReceived, market, holder.c_str(), "", "", "", -1,
                           short(m_functionId), kPositionsTag, 1, 0)) {
            Await();
            return;
        }
        // The rest never came: what is in the file is not the whole list.
        m_positionsDone = false;
        FinishStep(false, "当前持仓下载失败!", kToHistory);
        return;
    }
    FinishStep(true, "当前持仓写入文件成功!", kToHistory);
}

// Sends the query for one page, beginning at m_rowsReceived, and so serves both the first page and
// the later ones. On false the caller must not wait for an answer.
bool CDownLoad::SendHistory()
{
    int market = 0;
    std::string holder;
    CWtRequest* req = g_linkState.request;
    if (!ShareholderOf(market, holder) || !req)
        return false;
    const std::string start = m_startDate.date().toString("yyyyMMdd").toStdString();
    const std::string end = m_endDate.date().toString("yyyyMMdd").toStdString();
    return req->SendQuery(GetSafeHwnd(), 1118, m_rowsReceived, market, holder.c_str(), "", start.c_str(), end.c_str(),
                          0, short(m_functionId), kHistoryTag, 1, 0) != 0;
}

void CDownLoad::DownloadHistory()
{
    m_step = Step::History;
    m_rowsExpected = m_rowsReceived = 0;
    SetProgress(0);
    SetStatus("正在下载历史持仓...");
    if (!SendHistory()) {
        HandOver(false);
        return;
    }
    SetProgress(50);
    Await();
}

// Writes one page and then either asks for the next or ends the run. Unlike in the two earlier
// steps, each failure leads to HandOver, since no step follows.
void CDownLoad::OnHistoryAnswer(const FormReply& r)
{
    SetProgress(100);
    if (!r.HasPayload() || r.GatewayError()) {
        ReleaseRequestSlot();
        m_historyDone = false;
        HandOver(true);
        return;
    }
    SetStatus("历史持仓数据下载成功!");
    COrdicom rows(&g_wtDict);
    if (!r.Open(rows, 1119) || rows.GetReturnNo() != 0) {
        // Opening again tells the two failures apart: an answer that opens was refused, and its
        // reason is shown.
        const std::string text = r.Open(rows, 1119) ? formkit::RefusalReason(rows) : "创建字典数据失败!";
        ReleaseRequestSlot();
        SetStatus(text);
        m_historyDone = false;
        HandOver(true);
        return;
    }
    const bool first = m_rowsReceived == 0;
    std::ofstream out(plat::ToNativePath(FilePath("his.dat")),
                      std::ios::binary | (first ? std::ios::trunc : std::ios::app));
    if (!out) {
        ReleaseRequestSlot();
        SetStatus("历史持仓数据写入文件失败!");
        m_historyDone = false;
        HandOver(true);
        return;
    }
    if (first)
        m_rowsExpected = std::max(rows.GetTotalReturn(), 0);
    SetStatus("正在写入历史持仓数据!");
    const int count = std::max(rows.GetLineCount(), 0);
    const bool written = WriteRows<hosts::JournalRecord>(out, rows, count, hosts::JournalRow);
    out.close();
    ReleaseRequestSlot();
    if (!written) {
        SetStatus("历史持仓数据写入文件失败!");
        m_historyDone = false;
        HandOver(true);
        return;
    }
    m_rowsReceived += count;
    SetStatus("历史数据写入文件成功!");
    m_historyDone = true;
    // Paging works as for the positions, but m_historyDone is already true here and has to be
    // taken back if the next page cannot be sent.
    if (count > 0 && m_rowsReceived < m_rowsExpected) {
        SetProgress(0);
        SetStatus("正在下载历史持仓...");
        if (SendHistory()) {
            Await();
            return;
        }
        // What came stays in his.dat and is handed over; the download of
        // the history is not complete.
        SetStatus("历史持仓数据下载成功!");
        m_historyDone = false;
    }
    HandOver(true);
}

// Ends the run after good and failed downloads alike: frees the form, gives the file paths to the
// binding and reports. historySent only chooses between two wordings of the message.
void CDownLoad::HandOver(bool historySent)
{
    m_step = Step::None;
    SetBusy(false);
    SetProgress(100);
    SetStatus("正在进行数据处理...");
    hosts::MoxavelBinding& b = hosts::Moxavel();
    const std::string cur = FilePath("cur.dat"), his = FilePath("his.dat");
    if (b.setInvestData)
        b.setInvestData(g_wtSession.relaySessionText.c_str(), g_wtSession.branchCode.c_str(),
                        g_wtSession.customerAccount.c_str(), g_relayConfig.counterName.c_str(), 1, cur.c_str(),
                        his.c_str());
    SetStatus("数据处理完毕");
    // The form's own heading again: the wait is over.
    if (auto* header = dynamic_cast<QLabel*>(item(IDC_HEADER)))
        header->setText(QString::fromUtf16(u"下載的交易數據用于理財分析!"));
    // The flag works once: it is cleared, the invest page is opened if there is one, and the
    // result message is left out. Only a run without it shows the message box.
    if (b.autoDownload) {
        b.autoDownload = 0;
        if (PortfolioPages* pages = PortfolioPages::Get())
            pages->OpenInvest();
        return;
    }
    auto done = [](bool ok) { return ok ? "成功" : "失败"; };
    char text[256];
    std::snprintf(text, sizeof(text),
                  historySent ? "资金余额下载%s.当前持仓数据下载%s.历史持仓数据下载%s."
                              : "资金余额数据下载%s.当前持仓数据下载%s.历史持仓数据下载%s.",
                  done(m_fundsDone), done(m_positionsDone), done(m_historyDone));
    ShowTradeMessageBox(text, "提示", 0, 64, 0);
}

void RegisterDownLoadForm()
{
    dispatch::RegisterForm<CDownLoad>(dispatch::FormClass::DownLoad);
}
