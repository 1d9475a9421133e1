/*
 * Shows the balance and available money of one currency, or exports an account statement to a text
 * file; m_mode picks the side, and OnInitialUpdate shows only that side's controls. Both send a
 * request and go on in an answer method, with m_ready false and the mode's controls disabled in
 * between. A statement comes in parts: Export fixes the choices and asks for the first, then
 * OnStatementAnswer appends each part's lines and asks for the next until the total is reached.
 * Any way out of a request has to make the form ready and idle again.
 */
#include "trading/queries/WTQueryMoneyDlg.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "outside/ordicom/Ordicom.h"
#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"
#include "trading/formkit/AnswerFault.h"
#include "trading/formkit/DateEdit.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/ShellEnv.h"

namespace {

const char kMoneyErrorCaption[] = "错误";

// The first shareholder stands in when none is current. Without any the result is null, and the
// senders then pass market 0 and an empty holder code.
const ShareholderEntry* MoneyShareholder()
{
    if (const ShareholderEntry* e = g_wtSession.CurrentShareholder())
        return e;
    return g_wtSession.shareholderCount > 0 ? &g_wtSession.shareholders[0] : nullptr;
}

// 5 March 2024 gives "20240305". Both the request dates and the default file names use this form,
// and the zero padding keeps it at eight digits.
std::string MoneyDateText(const QDate& d)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%04d%02d%02d", d.year(), d.month(), d.day());
    return text;
}

} // namespace

// Returned by reference so that a caller can install its own chooser. While it is empty,
// ChooseFile uses the Qt dialog. A hook gets the current path in GBK and returns the new one, or
// an empty text to keep the old.
CWTQueryMoneyDlg::SaveDialog& CWTQueryMoneyDlg::SaveDialogHook()
{
    static SaveDialog hook;
    return hook;
}

std::string CWTQueryMoneyDlg::TextViewer()
{
    char viewer[260] = {};
    ReadIniString("OTHER", "TEXTVIEWER", "xdg-open", viewer, sizeof(viewer), g_clientConfig.brokerSettings.c_str());
    // The default passed to ReadIniString may still leave an empty text, for instance when the
    // entry has no value, so the fallback is repeated here.
    return viewer[0] ? viewer : "xdg-open";
}

CWTQueryMoneyDlg::CWTQueryMoneyDlg() : formkit::FormBase(IDD)
{
    // The numbers tie each kind of answer to its method. An answer method added without an entry
    // here would not be reached.
    Answers<CWTQueryMoneyDlg>({{804, &CWTQueryMoneyDlg::OnBalanceAnswer}, {890, &CWTQueryMoneyDlg::OnStatementAnswer}});
    Setting(FormSetting::Slot, [this](int slot) { SetFormTag(slot); });
    // Has to arrive before the first OnInitialUpdate, which reads m_mode once to decide what is
    // visible.
    Setting(FormSetting::StatementFlag, [this](int statement) { m_mode = statement ? 1 : 0; });
    OnCall({FormCall::ResetForm}, [this] { ResetForm(); }, 0);
    // The order of the entries matters: the chosen index is sent as the currency and compared with
    // field 132 of the answer, with 0 for RMB, 1 for US dollars and 2 for Hong Kong dollars.
    auto combo = [&](int id, int x, int y) {
        auto* c = Place(id, new QComboBox, x, y, 110, 22);
        for (const char* t : {"人民币", "美元", "港币"})
            c->addItem(wtshell::DisplayText(t));
        return c;
    };
    auto button = [&](int id, const char16_t* text, int x, int y, int w) {
        return Place(id, new QPushButton(QString::fromUtf16(text)), x, y, w, 26);
    };
    // Balance.
    PlaceLabel(IDC_BALANCE_CURRENCY_LABEL, u"貨幣類型:", 40, 40, 80);
    m_balanceCurrency = combo(IDC_BALANCE_CURRENCY, 130, 38);
    PlaceLabel(IDC_BALANCE_LABEL, u"資金余額:", 40, 76, 80);
    PlaceValue(IDC_BALANCE, 130, 76, 160);
    PlaceLabel(IDC_AVAILABLE_LABEL, u"可用金額:", 40, 106, 80);
    PlaceValue(IDC_AVAILABLE, 130, 106, 160);
    connect(button(IDC_QUERY, u"查  詢", 130, 140, 90), &QPushButton::clicked, this, [this] { QueryBalance(); });
    // Statement.
    PlaceLabel(IDC_START_LABEL, u"起始日期:", 40, 40, 80);
    // The statement's controls lie over the balance ones, both starting at 40, 40. That works only
    // because one set is hidden.
    m_dates.start = formkit::PlaceDateEdit(*this, IDC_START, 130, 38, 120);
    PlaceLabel(IDC_END_LABEL, u"終止日期:", 270, 40, 80);
    m_dates.end = formkit::PlaceDateEdit(*this, IDC_END, 350, 38, 120);
    PlaceLabel(IDC_CURRENCY_LABEL, u"幣種:", 40, 72, 80);
    m_currency = combo(IDC_CURRENCY, 130, 70);
    PlaceLabel(IDC_PATH_LABEL, u"存放路徑:", 40, 108, 80);
    m_path = Place(IDC_PATH, new QLineEdit, 130, 106, 300, 22);
    // The number passed is the kind of statement: 0 for the plain one, 1 for the summary. It
    // selects the path field and goes out with the request.
    connect(button(IDC_BROWSE, u"瀏覽", 440, 104, 60), &QPushButton::clicked, this, [this] { ChooseFile(0); });
    connect(button(IDC_EXPORT, u"導出對帳單", 510, 104, 110), &QPushButton::clicked, this, [this] { Export(0); });
    PlaceLabel(IDC_SUMMARY_PATH_LABEL, u"存放路徑:", 40, 144, 80);
    m_summaryPath = Place(IDC_SUMMARY_PATH, new QLineEdit, 130, 142, 300, 22);
    connect(button(IDC_SUMMARY_BROWSE, u"瀏覽", 440, 140, 60), &QPushButton::clicked, this, [this] { ChooseFile(1); });
    connect(button(IDC_SUMMARY_EXPORT, u"導出匯總對帳單", 510, 140, 110), &QPushButton::clicked, this,
            [this] { Export(1); });
}

void CWTQueryMoneyDlg::OnInitialUpdate()
{
    // A later update must not put back the dates, paths and currency the user has changed since.
    if (!FirstUpdate())
        return;
    m_balanceCurrency->setCurrentIndex(0);
    m_currency->setCurrentIndex(0);
    m_dates.Limit();
    const QDateTime now = QDateTime::currentDateTime();
    m_dates.end->setDateTime(now);
    // The default period is the last 30 days up to now.
    m_dates.start->setDateTime(now.addDays(-30));
    // The file names carry the words as the form shows them.
    std::string folder = g_clientConfig.programFolder.empty() ? plat::GetProgramFolder() : g_clientConfig.programFolder;
    const std::string day = MoneyDateText(now.date());
    // The name is joined to the folder directly, so the folder has to end with its separator.
    SetPath(0, folder + "對帳單" + day + ".txt");
    SetPath(1, folder + "匯總對帳單" + day + ".txt");
    RestartIdleTimer();
    const bool statement = m_mode == 1;
    for (int id : {IDC_START_LABEL, IDC_START, IDC_END_LABEL, IDC_END, IDC_CURRENCY_LABEL, IDC_CURRENCY,
                   IDC_PATH_LABEL, IDC_PATH, IDC_BROWSE, IDC_EXPORT, IDC_SUMMARY_PATH_LABEL, IDC_SUMMARY_PATH,
                   IDC_SUMMARY_BROWSE, IDC_SUMMARY_EXPORT}) {
        ShowItem(id, statement);
        // EnableModeControls later touches only the current mode's controls, so the hidden set
        // stays disabled from here on.
        EnableItem(id, statement);
    }
    for (int id : {IDC_BALANCE_CURRENCY_LABEL, IDC_BALANCE_CURRENCY, IDC_BALANCE_LABEL, IDC_BALANCE,
                   IDC_AVAILABLE_LABEL, IDC_AVAILABLE, IDC_QUERY}) {
        ShowItem(id, !statement);
        EnableItem(id, !statement);
    }
}

void CWTQueryMoneyDlg::ResetForm()
{
    EmptyAmounts();
}

void CWTQueryMoneyDlg::EmptyAmounts()
{
    SetItemText(IDC_BALANCE, "");
    SetItemText(IDC_AVAILABLE, "");
}

std::string CWTQueryMoneyDlg::BalanceText() const
{
    return ItemText(IDC_BALANCE);
}

std::string CWTQueryMoneyDlg::AvailableText() const
{
    return ItemText(IDC_AVAILABLE);
}

// Paths are GBK as they are (the words keep their traditional forms), not
// display texts turned back into simplified ones.
void CWTQueryMoneyDlg::SetPath(int kind, const std::string& gbk)
{
    (kind ? m_summaryPath : m_path)->setText(plat::DecodeText(CP_GBK, gbk.c_str()));
}

// The inverse of SetPath, so a path survives the trip through the field unchanged as long as GBK
// can express it.
std::string CWTQueryMoneyDlg::Path(int kind) const
{
    return plat::EncodeText(CP_GBK, (kind ? m_summaryPath : m_path)->text());
}

void CWTQueryMoneyDlg::SetDates(int startYmd, int endYmd)
{
    m_dates.Set(startYmd, endYmd);
}

void CWTQueryMoneyDlg::SetCurrency(int index)
{
    // Both lists are set whatever the mode, so the choice holds for the side that is shown.
    m_balanceCurrency->setCurrentIndex(index);
    m_currency->setCurrentIndex(index);
}

void CWTQueryMoneyDlg::SetReady(bool ready)
{
    // False means a request is under way. OnErrorReply relies on it to tell whether there is
    // anything to undo.
    m_ready = ready;
    SetInputReady(ready);
}

void CWTQueryMoneyDlg::EnableModeControls(bool enable)
{
    // The dates and the currency of the statement stay enabled during an export. This is why
    // Export copies them instead of having each part read the fields again.
    if (m_mode == 1) {
        for (int id : {IDC_EXPORT, IDC_SUMMARY_EXPORT, IDC_BROWSE, IDC_SUMMARY_BROWSE, IDC_PATH, IDC_SUMMARY_PATH})
            EnableItem(id, enable);
    } else {
        EnableItem(IDC_QUERY, enable);
        EnableItem(IDC_BALANCE_CURRENCY, enable);
    }
}

void CWTQueryMoneyDlg::Fail(const std::string& text)
{
    // Emptied before the box opens, so the amounts of an earlier query do not stand behind the
    // error.
    EmptyAmounts();
    Box(text, 16, kMoneyErrorCaption);
}

// ---- balance ----

void CWTQueryMoneyDlg::QueryBalance()
{
    RestartIdleTimer();
    SetReady(false);
    EnableModeControls(false);
    // An empty selection reads as -1 and is raised to 0, RMB. The index is kept because
    // OnBalanceAnswer picks its row by it, even if the list has been changed meanwhile.
    m_currencyIndex = std::max(m_balanceCurrency->currentIndex(), 0);
    const ShareholderEntry* e = MoneyShareholder();
    const std::string holder = e ? formkit::EntryCodeText(*e) : std::string();
    if (!g_linkState.request || g_linkState.request->SendQueryFunds(GetSafeHwnd(), e ? e->market : 0, holder.c_str(),
                                                                    m_currencyIndex, short(FormTag()), -1, 0, 0) <= 0) {
        // A request that did not go out brings no answer, so everything OnBalanceAnswer would
        // restore is restored here.
        SetReady(true);
        EnableModeControls(true);
        Fail("查询余额失败!");
        formkit::SetFormIdle(1);
    }
}

void CWTQueryMoneyDlg::OnBalanceAnswer(const formkit::FormReply& r)
{
    SetReady(true);
    COrdicom rows(&g_wtDict);
    std::string failure;
    if (formkit::OpenAnswer(r, rows, 105, {"查询余额失败!", "查询余额失败!", "创建字典数据失败!", "", {}}, failure) !=
        formkit::Fault::None) {
        // The slot is given back before the error box, which would otherwise hold it until the
        // user closes it.
        ReleaseRequestSlot();
        Fail(failure);
    } else {
        const int lines = rows.GetLineCount();
        for (int l = 1; l <= lines && rows.MoveToLine(l) == 0; ++l) {
            const std::string currency = formkit::DictList::Field(rows, 132, 198);
            // The test for an empty field is needed because atoi turns it into 0, which would pass
            // for RMB.
            if (currency.empty() || std::atoi(currency.c_str()) != m_currencyIndex)
                continue;
            SetItemText(IDC_BALANCE, formkit::DictList::Field(rows, 300, 198));
            SetItemText(IDC_AVAILABLE, formkit::DictList::Field(rows, 301, 198));
            break;
        }
        ReleaseRequestSlot();
    }
    EnableModeControls(true);
    formkit::SetFormIdle(1);
}

// ---- statement ----

void CWTQueryMoneyDlg::ChooseFile(int kind)
{
    RestartIdleTimer();
    const std::string current = Path(kind);
    std::string chosen;
    if (SaveDialogHook()) {
        chosen = SaveDialogHook()(current);
    } else {
        // The form keeps the path in Windows style, while the Qt dialog works with the native one.
        // The chosen name is turned back before it is stored.
        const QString native = QString::fromStdString(plat::ToNativePath(current));
        const QString picked = QFileDialog::getSaveFileName(
            this, QString(), native, QString::fromUtf16(u"文本文件(*.txt);;所有文件(*.*)"));
        if (!picked.isEmpty())
            chosen = plat::ToWinPath(picked.toStdString());
    }
    // An empty result means the choice was cancelled, and the old path stays.
    if (!chosen.empty())
        SetPath(kind, chosen);
}

// Asks for the rows after the m_rowsReceived already taken in. Export and OnStatementAnswer both
// use it, so the parts of a statement share the same dates, currency and kind, while the
// shareholder is looked up anew. A result of 0 or less means nothing was sent.
int CWTQueryMoneyDlg::SendStatementPart()
{
    const ShareholderEntry* e = MoneyShareholder();
    const std::string holder = e ? formkit::EntryCodeText(*e) : std::string();
    if (!g_linkState.request)
        return 0;
    return g_linkState.request->SendQueryStatement(GetSafeHwnd(), m_exportKind, m_rowsReceived, m_startText.c_str(),
                                                   m_endText.c_str(), e ? e->market : 0, holder.c_str(),
                                                   m_currencyIndex, short(FormTag()));
}

void CWTQueryMoneyDlg::Export(int kind)
{
    m_exportKind = kind ? 1 : 0;
    RestartIdleTimer();
    const std::string path = Path(m_exportKind);
    if (path.empty()) {
        Box("请输入存放的目标文件", 64, "提示");
        return;
    }
    // A file that cannot take the lines is told before anything is asked.
    if (std::FILE* f = std::fopen(plat::ToNativePath(path).c_str(), "ab")) {
        // Opening for append creates a missing file and leaves the content of an existing one in
        // place, so this trial destroys nothing.
        std::fclose(f);
    } else {
        Box("无法写入文件:" + path, 16, kMoneyErrorCaption);
        return;
    }
    SetReady(false);
    EnableModeControls(false);
    formkit::SetFormIdle(0);
    // From here on the export works from these members and not from the fields, so edits made
    // during the transfer do not mix two statements. The row count and the cap flag must start
    // afresh, or the first request would begin in the middle.
    m_exportPath = path;
    m_capped = false;
    m_currencyIndex = std::max(m_currency->currentIndex(), 0);
    m_startText = MoneyDateText(m_dates.start->date());
    m_endText = MoneyDateText(m_dates.end->date());
    m_rowsReceived = 0;
    if (SendStatementPart() <= 0) {
        SetReady(true);
        EnableModeControls(true);
        formkit::SetFormIdle(1);
        Box("取对帐单信息失败!", 16, kMoneyErrorCaption);
    }
}

void CWTQueryMoneyDlg::OnStatementAnswer(const formkit::FormReply& r)
{
    COrdicom rows(&g_wtDict);
    const formkit::FaultTexts faults {"查询对帐单失败!", "查询对帐单失败!", "创建字典数据失败!", "",
                                      {{16, kMoneyErrorCaption}, {16, kMoneyErrorCaption}, {16, kMoneyErrorCaption},
                                       {16, kMoneyErrorCaption}}};
    if (formkit::TakeAnswer(*this, r, rows, 123, faults)) {
        const int total = rows.GetTotalReturn();
        const int lines = rows.GetLineCount();
        // With a total of 250 and parts of 100 rows the count goes 100, 200, 250, and the third
        // part ends the statement. A negative line count adds nothing.
        m_rowsReceived += std::max(lines, 0);
        for (int l = 1; l <= lines && rows.MoveToLine(l) == 0; ++l) {
            const std::string text = ConvertToBig5Text(formkit::DictList::Field(rows, 149, 198).c_str());
            // A line refused for the size limit only sets the flag. The remaining rows are still
            // counted and fetched, so the user is told once at the end.
            if (AppendTextFileCapped(m_exportPath, text) == 0)
                m_capped = true;
        }
        // A part without lines ends the statement: what is in is all.
        if (lines > 0 && m_rowsReceived < total) {
            // The slot is freed first because the next part needs one. After a good send the
            // method leaves early, and the controls stay disabled until the last part.
            ReleaseRequestSlot();
            if (SendStatementPart() > 0)
                return; // busy until the next part
            Box(m_exportKind ? "取汇总对帐单信息失败!" : "取对帐单信息失败!", 16, kMoneyErrorCaption);
        } else {
            if (m_capped)
                Box("文件已超过10M字节,对帐单未能全部写入:" + m_exportPath, 48, "提示");
            // The viewer opens after a capped export too, with the lines that did fit.
            wtshell::StartShellProgram(TextViewer(), {plat::ToNativePath(m_exportPath)});
        }
    }
    // Reached after a finished statement, a refused answer and a failed request for the next part
    // alike.
    EnableModeControls(true);
    formkit::SetFormIdle(1);
    ReleaseRequestSlot();
    SetReady(true);
}

// ---- messages ----

void CWTQueryMoneyDlg::OnStart()
{
    if (formkit::FormIdle()) {
        // Busy until OnBalanceAnswer, or a failed send in QueryBalance, sets the form idle again.
        // A second start message in between therefore does nothing.
        formkit::SetFormIdle(0);
        ResetForm();
        QueryBalance();
        wtshell::ActivateRightPane();
    }
}

void CWTQueryMoneyDlg::OnErrorReply()
{
    // An error that comes while no request is under way leaves the amounts shown as they are.
    if (!m_ready) {
        SetReady(true);
        EmptyAmounts();
        EnableModeControls(true);
        formkit::SetFormIdle(1);
    }
}

// Has to run before the dispatcher is asked for this form, as it ties the class to its form
// number.
void RegisterQueryMoneyForm()
{
    dispatch::RegisterForm<CWTQueryMoneyDlg>(dispatch::FormClass::WTQueryMoneyDlg);
}
