/*
 * Lists a customer's call appointments, shows the details of one and deletes the ticked ones. The
 * querycall functions pack fixed-layout request records and take the binary answers apart; they
 * hold no state of their own. The form sends a request and fills the list or the detail pane when
 * the matching answer arrives. The serial number in the list's first column ties the requests
 * together, since details and deletion read it back from there. The shared idle flag is cleared
 * before a request and set again when it ends, so that queries, details and deletions do not
 * overlap.
 */
#include "trading/account/QueryCall.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "trading/formkit/FormList.h"
#include "trading/formkit/DateEdit.h"
#include "trading/formkit/FormText.h"
#include "trading/formkit/FormState.h"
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

namespace querycall {

using formkit::FormatText;

namespace {

// Longer text is cut without notice: a room of 21 takes 20 characters. The target must already be
// zeroed, and room must be at least 1, because room - 1 is unsigned and would wrap.
void CopyCallText(uint8_t* out, size_t room, const std::string& text)
{
    // Room includes the terminator the zero fill leaves.
    std::memcpy(out, text.data(), std::min(text.size(), room - 1));
}

// Assembles the value byte by byte, low byte first, so p needs no alignment and the host's byte
// order does not matter.
int32_t GetCall32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// The cast to a signed type matters, as the answers use negative counts and statuses for failure:
// bytes F6 FF give 65526 and so -10.
int16_t GetCall16(const uint8_t* p)
{
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

// The bits are copied with memcpy because reading them through a float pointer would break the
// aliasing rules.
float GetCallFloat(const uint8_t* p)
{
    const uint32_t bits = uint32_t(GetCall32(p));
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// A text of a fixed field: to its NUL or the field's end, never past the
// answer.
std::string CallText(const uint8_t* data, int length, int offset, int size)
{
    if (offset >= length)
        return {};
    // Example: with 10 bytes in all, offset 8 and a field of 9, the room is 2. A field filled to
    // its end without a NUL is returned whole.
    const int room = std::min(size, length - offset);
    const char* p = reinterpret_cast<const char*>(data + offset);
    return std::string(p, strnlen(p, size_t(room)));
}

const char* CallMarketName(int market)
{
    switch (market) {
    case 0: return "深圳A股";
    case 1: return "上海A股";
    case 2: return "深圳B股";
    case 3: return "上海B股";
    default: return "未知";
    }
}

} // namespace

// The fields abut, so changing one room shifts all that follow: 2 + 5 = 7, 7 + 21 = 28, one byte
// of type, 29 + 9 = 38, 38 + 9 = 47, one byte of contact, and 48 + 61 = 109 as the end. The dates
// are eight digits plus the terminator. Whatever is not written stays zero.
std::array<uint8_t, kListRecordSize> BuildListRecord(const ListQuery& q)
{
    std::array<uint8_t, kListRecordSize> r {};
    r[0] = uint8_t(1761 & 0xFF);
    r[1] = uint8_t(1761 >> 8);
    CopyCallText(r.data() + 2, 5, q.branch);
    CopyCallText(r.data() + 7, 21, q.account);
    r[28] = uint8_t(q.type);
    CopyCallText(r.data() + 29, 9, q.start);
    CopyCallText(r.data() + 38, 9, q.end);
    r[47] = uint8_t(q.contact);
    CopyCallText(r.data() + 48, 61, q.contactText);
    return r;
}

std::array<uint8_t, kDetailRecordSize> BuildDetailRecord(int32_t serial)
{
    std::array<uint8_t, kDetailRecordSize> r {};
    r[0] = uint8_t(1770 & 0xFF);
    r[1] = uint8_t(1770 >> 8);
    // Writes the serial low byte first, 300 becoming 2C 01 00 00. The unsigned cast keeps the
    // shift well defined for a negative serial.
    for (int i = 0; i < 4; ++i)
        r[size_t(2 + i)] = uint8_t(uint32_t(serial) >> (8 * i));
    return r;
}

// A negative count means failure, with the reason as text behind it. The result owns copies of its
// strings, so it can be used after the reply's buffer is gone.
ListAnswer ReadListAnswer(const uint8_t* data, int length)
{
    ListAnswer a;
    if (!data || length < 2)
        return a;
    a.n = GetCall16(data);
    if (a.n < 0) {
        a.failure = CallText(data, length, 2, length);
        return a;
    }
    for (int i = 0; i < a.n; ++i) {
        // Record 0 follows the count; the others stand 8 bytes lower than a
        // packed array would put them, as the service lays them out.
        const int at = i == 0 ? 2 : 37 + kAppointmentSize * i;
        // A record that does not fit whole ends the loop, so records may hold fewer entries than n
        // says; callers should count the vector.
        if (at + kAppointmentSize > length)
            break;
        const uint8_t* p = data + at;
        Appointment ap;
        // Reads reach up to offset 44 within the record, so kAppointmentSize must be at least 45
        // for the check above to cover them.
        ap.serial = GetCall32(p);
        ap.type = char(p[30]);
        ap.date = CallText(data, length, at + 31, 9);
        ap.days = GetCall32(p + 40);
        ap.status = char(p[44]);
        a.records.push_back(std::move(ap));
    }
    return a;
}

// A count of zero or more means deleted; a negative one is followed by the service's reason.
DeleteAnswer ReadDeleteAnswer(const uint8_t* data, int length)
{
    DeleteAnswer a;
    if (!data || length < 2)
        return a;
    a.deleted = GetCall16(data) >= 0;
    if (!a.deleted)
        a.reason = CallText(data, length, 2, length);
    return a;
}

// Status 0 and 1 carry details, a negative status a failure text, and 2 or more nothing to show.
// An answer too short to hold a status is given 2, so it is treated like the last case.
DetailAnswer ReadDetailAnswer(const uint8_t* data, int length)
{
    DetailAnswer a;
    if (!data || length < 2) {
        a.status = 2;
        return a;
    }
    // Fields past a short answer read as zero.
    uint8_t d[400] = {};
    // Copying into a zeroed buffer lets the fixed offsets below be read without further length
    // checks. The furthest read ends at byte 382, within the 400.
    std::memcpy(d, data, size_t(std::min(length, int(sizeof(d)))));
    const int n = int(sizeof(d));
    a.status = GetCall16(d);
    if (a.status < 0) {
        a.text = CallText(d, n, 300, 61);
        return a;
    }
    if (a.status >= 2)
        return a;
    const char type = char(d[28]);
    const std::string content = CallText(d, n, 43, 256);
    const std::string address = CallText(d, n, 300, 61);
    std::string contact = address;
    // With status 0 the contact line also names the way of contact from byte 299, using the same
    // codes '1' and '5' as the form's contact list. With status 1 the bare address is shown.
    if (a.status == 0) {
        switch (char(d[299])) {
        case '1': contact = FormatText("中文短信\r\n手机号码:%s", address.c_str()); break;
        case '5': contact = FormatText("E_mail回复\r\n信箱地址:%s", address.c_str()); break;
        default: contact = FormatText("未知\r\n地址:%s", address.c_str()); break;
        }
    }
    // One number with a meaning that depends on the type: the market for '2' and 'A', the weekday
    // for 'B', the delivery time for 'C'.
    const int16_t value = GetCall16(d + 361);
    const std::string code = CallText(d, n, 363, 7);
    const bool three = value == 2;
    switch (type) {
    case '2': {
        // For type '2' byte 370 tells whether the alarm is inside or outside the range, so the
        // prices start at 371. Type 'A' has no such byte and its three prices start at 370.
        const float low = GetCallFloat(d + 371), high = GetCallFloat(d + 375);
        const char* format = nullptr;
        // The formats chosen here must all take exactly two doubles, since the one snprintf below
        // serves them all.
        switch (char(d[370])) {
        case '0': format = three ? "%-.3f元 至 %-.3f元以内" : "%-.2f元 至 %-.2f元以内"; break;
        case '1': format = three ? "%-.3f元 至 %-.3f元以外" : "%-.2f元 至 %-.2f元以外"; break;
        default: format = three ? "%-.3f元 至 %-.3f元 区间未知" : "%-.2f元 至 %-.2f元 区间未知"; break;
        }
        char alarm[160];
        std::snprintf(alarm, sizeof(alarm), format, double(low), double(high));
        a.text = FormatText("预约内容:\r\n  %s\r\n\r\n详细说明:\r\n市场:%s;\r\n证券代码:%s;\r\n报警方式:%s.\r\n\r\n联系方式:%s.",
                            content.c_str(), CallMarketName(value), code.c_str(), alarm, contact.c_str());
        break;
    }
    case 'A': {
        char detail[200];
        std::snprintf(detail, sizeof(detail),
                      three ? " 最低价:%-.3f元\r\n 最高价:%-.3f元\r\n 参考成本价:%-.3f元.\r\n"
                            : " 最低价:%-.2f元\r\n 最高价:%-.2f元\r\n 参考成本价:%-.2f元.\r\n",
                      double(GetCallFloat(d + 370)), double(GetCallFloat(d + 374)), double(GetCallFloat(d + 378)));
        a.text = FormatText("预约内容:\r\n  %s\r\n\r\n详细说明:\r\n市场:%s;\r\n证券代码:%s;\r\n报警方式:%s.\r\n\r\n联系方式:%s.",
                            content.c_str(), CallMarketName(value), code.c_str(), detail, contact.c_str());
        break;
    }
    case 'B':
        a.text = FormatText("预约内容:\r\n  %s\r\n\r\n详细说明:\r\n对帐时间:星期%d.\r\n\r\n联系方式:%s.", content.c_str(),
                            int(value), contact.c_str());
        break;
    case 'C':
        a.text = FormatText("预约内容:\r\n  %s\r\n\r\n详细说明:\r\n交割时间:%d.\r\n\r\n联系方式:%s.", content.c_str(),
                            int(value), contact.c_str());
        break;
    default:
        a.text = FormatText("预约内容:\r\n无\r\n\r\n详细说明:\r\n无\r\n\r\n联系方式:%s.", contact.c_str());
        break;
    }
    return a;
}

// Covers more types than the form's filter offers. The filter's '0' for all types is not a type of
// its own and would come out as unknown here.
const char* TypeName(char code)
{
    static const struct {
        char code;
        const char* name;
    } kTypes[] = {
        {'1', "预约委托"}, {'2', "价位报警"}, {'3', "成交回报"}, {'4', "新股上市"}, {'5', "分红配股"}, {'6', "配号通知"},
        {'7', "中签通知"}, {'8', "信息发布"}, {'9', "投诉回复"}, {'A', "损益报警"}, {'B', "对账单"},   {'C', "交割单"},
        {'D', "个股资料"}, {'E', "个股点评"}, {'F', "新股配售"}, {'G', "新股申购"}, {'H', "证券停牌"}, {'L', "大盘走势"},
        {'M', "专家荐股"}, {'N', "版块热点"}, {'O', "最新动态"}, {'T', "定时报警"}, {'Z', "手工发送"},
    };
    for (const auto& t : kTypes)
        if (t.code == code)
            return t.name;
    return "未知类型";
}

const char* StatusName(char code)
{
    switch (code) {
    case '0': return "取消";
    case '1': return "正常";
    case '2': return "完成";
    default: return "未知";
    }
}

// A value of -1 stands for no limit on the days; other values are printed as they are.
std::string DaysText(int32_t days)
{
    return days == -1 ? std::string("全部") : std::to_string(days);
}

} // namespace querycall

namespace {

struct CallItem {
    const char* text;
    char code;
};
// The code travels as item data, and Query sends it from there, so entries can be reordered as
// long as the one for all types stays first, where ResetInputs puts the selection.
const CallItem kCallTypes[] = {
    {"全部类型", '0'}, {"成交回报", '3'}, {"新股上市", '4'}, {"分红送配", '5'}, {"配号通知", '6'},
    {"中签通知", '7'}, {"损益报警", 'A'}, {"对帐单", 'B'},   {"交割单", 'C'},   {"大盘走势", 'L'},
};
// The order matters here: OnContactChanged and OnTextEdited test positions 1 (short message) and 2
// (mail) instead of the codes.
const CallItem kCallContacts[] = {{"全部类型", '0'}, {"中文短讯", '1'}, {"EMAIL回复", '5'}};

// Gives the eight digits that fill a date field of the list record, for example 20240305 for 5
// March 2024.
std::string CallDateText(const QDate& d)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%04d%02d%02d", d.year(), d.month(), d.day());
    return text;
}

} // namespace

// Wires the three answers to their handlers: 816 the list, 817 a deletion, 818 the details. The
// combos stay empty until OnInitialUpdate, and the list and lower buttons get their final places
// from OnFormSize.
CQueryCall::CQueryCall() : ListForm(IDD, 3012, {IDC_QUERY, IDC_DELETE, IDC_ALL, IDC_NONE})
{
    Answers<CQueryCall>({{816, &CQueryCall::OnListAnswer}, {817, &CQueryCall::OnDeleteAnswer},
                         {818, &CQueryCall::OnDetailAnswer}});
    FunctionIdSetting(m_functionId);
    auto button = [&](int id, const char16_t* text, int x, int y, int w) {
        return Place(id, new QPushButton(QString::fromUtf16(text)), x, y, w, 26);
    };
    PlaceLabel(IDC_TYPE_LABEL, u"預約類型:", 10, 12, 70);
    m_type = Place(IDC_TYPE, new QComboBox, 80, 10, 110, 22);
    PlaceLabel(IDC_CONTACT_LABEL, u"聯系方式:", 200, 12, 70);
    m_contact = Place(IDC_CONTACT, new QComboBox, 270, 10, 110, 22);
    PlaceLabel(IDC_TEXT_LABEL, u"聯系號碼:", 10, 44, 70);
    m_text = PlaceEdit(IDC_TEXT, 80, 42, 300, 60, nullptr);
    Place(IDC_DATE_GROUP, new QGroupBox(QString::fromUtf16(u"日期")), 390, 0, 330, 72);
    m_default = Place(IDC_DEFAULT, new QCheckBox(QString::fromUtf16(u"默認")), 400, 18, 60, 22);
    PlaceLabel(IDC_START_LABEL, u"起始:", 465, 20, 40);
    m_dates.start = formkit::PlaceDateEdit(*this, IDC_START, 505, 18, 100);
    PlaceLabel(IDC_END_LABEL, u"終止:", 465, 46, 40);
    m_dates.end = formkit::PlaceDateEdit(*this, IDC_END, 505, 44, 100);
    connect(button(IDC_QUERY, u"查 詢", 620, 16, 80), &QPushButton::clicked, this, [this] { Query(); });
    button(IDC_PRINT, u"打 印", 620, 44, 80)->setEnabled(false);
    m_list = Place(IDC_LIST, new CWtReportCtrl, 0, 80, 400, 300);
    m_list->viewport()->installEventFilter(this);
    Place(IDC_DETAIL_GROUP, new QGroupBox(QString::fromUtf16(u"詳細說明:")), 400, 80, 300, 300);
    m_details = Place(IDC_DETAILS, new QPlainTextEdit, 405, 95, 290, 280);
    m_details->setReadOnly(true);
    connect(button(IDC_ALL, u"全  選", 0, 0, 80), &QPushButton::clicked, this, [this] { TickAll(1); });
    connect(button(IDC_NONE, u"全取消", 0, 0, 80), &QPushButton::clicked, this, [this] { TickAll(0); });
    connect(button(IDC_DELETE, u"刪 除", 0, 0, 80), &QPushButton::clicked, this, [this] { Delete(); });
    connect(m_contact, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { OnContactChanged(); });
    connect(m_default, &QCheckBox::toggled, this, [this](bool) { OnDefaultChanged(); });
    // textEdited fires for the user's typing but not for setText or clear, so OnTextEdited can put
    // back the old text without calling itself.
    connect(m_text, &QLineEdit::textEdited, this, [this](const QString&) { OnTextEdited(); });
}

void CQueryCall::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    for (const CallItem& t : kCallTypes)
        m_type->addItem(wtshell::DisplayText(t.text), int(t.code));
    for (const CallItem& c : kCallContacts)
        m_contact->addItem(wtshell::DisplayText(c.text), int(c.code));
    m_dates.Limit();
    m_default->setChecked(true);
    formkit::SetUpFormList(m_list, GetSafeHwnd(), "查询预约");
    SetReportList(m_list);
    // The order and number of columns must match the cells built in OnListAnswer, and the serial
    // has to stay in column 0, where Delete and ShowDetails look for it.
    const char* const titles[] = {"流水号", "预约类型", "生效日期", "有效天数", "状态"};
    const int kinds[] = {2, 2, 1, 1, 2};
    AddColumns(titles, kinds, 5);
    ResetInputs();
    OnDefaultChanged();
    ShowBackground();
}

void CQueryCall::ResetInputs()
{
    m_type->setCurrentIndex(0);
    m_contact->setCurrentIndex(0);
    m_text->clear();
    // Cleared together with the field; otherwise the next rejected keystroke would bring back text
    // from before the reset.
    m_lastText.clear();
    const QDateTime now = QDateTime::currentDateTime();
    m_dates.end->setDateTime(now);
    // Ten days back: 10 * 86400 = 864000 seconds.
    m_dates.start->setDateTime(now.addSecs(-864000));
    // Called directly because setCurrentIndex emits no signal when the index is already 0.
    OnContactChanged();
}

void CQueryCall::SetRange(int startYmd, int endYmd)
{
    m_dates.Set(startYmd, endYmd);
}

void CQueryCall::OnContactChanged()
{
    // An empty combo reports index -1, which is treated like the first entry: no contact text can
    // be typed.
    const int i = std::max(m_contact->currentIndex(), 0);
    EnableItem(IDC_TEXT, i != 0);
    EnableItem(IDC_TEXT_LABEL, i != 0);
    if (i == 1)
        SetItemText(IDC_TEXT_LABEL, "联系号码:");
    else if (i == 2)
        SetItemText(IDC_TEXT_LABEL, "邮箱地址:");
}

// The date fields are usable when the default box is unticked, the one case in which Query reads
// them.
void CQueryCall::OnDefaultChanged()
{
    const bool free = !m_default->isChecked();
    for (int id : {IDC_START, IDC_END, IDC_START_LABEL, IDC_END_LABEL})
        EnableItem(id, free);
}

// Checks the whole text after each edit and, if it is not acceptable, restores the last accepted
// one with the cursor at its end. Mail addresses are checked under kind 6, everything else under
// 5.
void CQueryCall::OnTextEdited()
{
    const std::string text = m_text->text().toStdString();
    const int kind = m_contact->currentIndex() == 2 ? 6 : 5;
    if (ValidateInputText(text, kind)) {
        m_lastText = text;
        return;
    }
    m_text->setText(QString::fromStdString(m_lastText));
    m_text->setCursorPosition(int(m_text->text().size()));
}

std::string CQueryCall::DetailsText() const
{
    QString shown = m_details->toPlainText();
    // Undoes the line end change made in OnDetailAnswer, as the text widget keeps plain newlines.
    shown.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return accounttext::LongGbkText(shown);
}

// ---- query ----

void CQueryCall::Query()
{
    RestartIdleTimer();
    if (!formkit::FormIdle())
        return;
    // Taken before the record is built and given back on each way out: the failed send below,
    // OnListAnswer, or the error reply in OnMessage. A path that missed it would block later
    // queries.
    formkit::SetFormIdle(0);
    querycall::ListQuery q;
    q.branch = g_wtSession.branchCode;
    q.account = g_wtSession.customerAccount;
    q.type = char(m_type->currentData().toInt());
    q.contact = char(m_contact->currentData().toInt());
    // The default range runs from a fixed early date to today and ignores the date fields.
    if (m_default->isChecked()) {
        q.start = "20020101";
        q.end = CallDateText(QDate::currentDate());
    } else {
        q.start = CallDateText(m_dates.start->date());
        q.end = CallDateText(m_dates.end->date());
    }
    q.contactText = m_text->text().toStdString();
    m_lastRecord = querycall::BuildListRecord(q);
    SetBusy(true);
    EnableButtons(false);
    m_details->clear();
    // With no request object or a result of 0 or less, no answer will follow, so the busy state is
    // undone here.
    if (!g_linkState.request ||
        g_linkState.request->SendQueryCallAppointments(GetSafeHwnd(), m_lastRecord.data(), m_functionId) <= 0) {
        SetBusy(false);
        ResetInputs();
        EnableButtons(true);
        formkit::SetFormIdle(1);
    }
}

void CQueryCall::OnListAnswer(const formkit::FormReply& r)
{
    SetBusy(false);
    m_list->DeleteAllRows();
    if (!r.HasPayload()) {
        ReleaseRequestSlot();
        ResetInputs();
        formkit::SetFormIdle(1);
        EnableButtons(true);
        return;
    }
    m_details->clear();
    // The answer is parsed into its own copies before the slot is released; nothing below touches
    // r.
    const querycall::ListAnswer a = querycall::ReadListAnswer(r.data, r.length);
    ReleaseRequestSlot();
    // Reached for a reported failure, for a count of zero, and for an answer too short to hold one
    // whole record. Only a negative n has a reason to show.
    if (a.records.empty()) {
        formkit::SetFormIdle(1);
        if (a.n < 0)
            Box("查询预约失败!\r\n" + a.failure, 48);
        else
            Box("没有预约信息", 64);
        EnableButtons(true);
        ResetInputs();
        return;
    }
    // Starts from the title widths for each answer, so a former list's widths do not carry over.
    // The first column is at least the row height plus 12, so 32 for rows of 20.
    std::vector<int> widths = m_titleWidths;
    widths[0] = std::max(widths[0], m_list->GetRowHeight() + 12);
    for (size_t i = 0; i < a.records.size(); ++i) {
        const querycall::Appointment& ap = a.records[i];
        const std::string cells[5] = {std::to_string(ap.serial), querycall::TypeName(ap.type), ap.date,
                                      querycall::DaysText(ap.days), querycall::StatusName(ap.status)};
        PutRow(int(i), cells, 5, widths);
    }
    SetColumnWidths(widths);
    PostMessage(m_list->GetSafeHwnd(), formkit::kMsgListSort, 0, 0);
    m_list->viewport()->update();
    EnableButtons(true);
    formkit::SetFormIdle(1);
}

// ---- deletion ----

void CQueryCall::Delete()
{
    RestartIdleTimer();
    // A running series is refused as well as a busy form, because its answers are matched to rows
    // through shared series state.
    if (!formkit::FormIdle() || m_series.Running())
        return;
    formkit::SetFormIdle(0);
    m_list->setFocus();
    bool ask = g_tradeSettings.cdts != 0;
    const int ticked = tickedrows::Confirm(*this, m_list, "请选择你要删除的预约!", "你确定要删除这些预约吗?", ask);
    if (ticked == 0)
        return;
    // Runs the lambda for the ticked rows. Declining the question skips that one row, and a
    // request that cannot be sent is reported as NotSent. If neither branch below applies,
    // OnDeleteAnswer finishes the series once its last answer is in.
    const tickedrows::After after =
        SendSeries(ticked, [&](int r) {
            if (ask) {
                char text[80];
                // Rows count from 0 but the question counts from 1, so row 0 is asked about as
                // number 1.
                std::snprintf(text, sizeof(text), "您确定要删除第%d个预约吗?", r + 1);
                unsetCursor();
                if (!Confirm(text, "交易确认"))
                    return tickedrows::Step::Skipped;
            }
            const int serial = std::atoi(m_list->GetCellText(r, 0).c_str());
            return g_linkState.request &&
                           g_linkState.request->SendDeleteCallAppointment(GetSafeHwnd(), serial, m_functionId) > 0
                       ? tickedrows::Step::Sent
                       : tickedrows::Step::NotSent;
        });
    if (after == tickedrows::After::Finish)
        FinishDeletion();
    else if (after == tickedrows::After::Quiet)
        EndBusy();
}

void CQueryCall::OnDeleteAnswer(const formkit::FormReply& r)
{
    // The answer is matched to its row by what is outstanding, since the reply as read here
    // carries no serial.
    const int row = tickedrows::TakeOutstanding(m_outstanding);
    bool ok = false;
    // An answer without payload counts as failed but brings no reason, so m_lastFailure keeps what
    // an earlier row left there.
    if (r.HasPayload()) {
        const querycall::DeleteAnswer a = querycall::ReadDeleteAnswer(r.data, r.length);
        ok = a.deleted;
        if (!ok)
            m_lastFailure = a.reason;
    }
    ReleaseRequestSlot();
    tickedrows::MarkAnswer(m_list, m_series, row, ok);
    if (m_series.TryEnd())
        FinishDeletion();
}

// The common end of a deletion, reached from Delete, from the last answer, and from an error reply
// that abandons the series.
void CQueryCall::FinishDeletion()
{
    SetBusy(false);
    // Must come before the refresh below, because Query returns at once while the form is not
    // idle.
    formkit::SetFormIdle(1);
    char head[120];
    std::snprintf(head, sizeof(head), "删除预约完成,总删除次数%d,成功次数%d", m_series.SentCount(),
                  m_series.SucceededCount());
    std::string text = SeriesSummary(head, "\r\n\r\n证券系统返回的原因:", ",\r\n\r\n");
    text += "\r\n\r\n是否需要刷新?(点\"确定\"刷新,点\"取消\"不刷新)";
    int answer = 0;
    Box(text, 64, "提示", 1, &answer);
    if (answer == IDOK) {
        EnableButtons(true);
        Query();
    } else {
        m_list->viewport()->update();
        EnableButtons(true);
    }
}

// ---- details ----

void CQueryCall::ShowDetails()
{
    RestartIdleTimer();
    if (!formkit::FormIdle())
        return;
    formkit::SetFormIdle(0);
    const int row = m_list->GetSelectedRow();
    // The serial is read back from the text of column 0, so that cell has to stay a plain number.
    const int serial = row < 0 ? 0 : std::atoi(m_list->GetCellText(row, 0).c_str());
    const auto record = querycall::BuildDetailRecord(serial);
    SetBusy(true);
    EnableButtons(false);
    m_details->clear();
    if (!g_linkState.request ||
        g_linkState.request->SendQueryCallAppointment(GetSafeHwnd(), record.data(), m_functionId) <= 0) {
        SetBusy(false);
        formkit::SetFormIdle(1);
        EnableButtons(true);
    }
}

void CQueryCall::OnDetailAnswer(const formkit::FormReply& r)
{
    SetBusy(false);
    if (!r.HasPayload()) {
        ReleaseRequestSlot();
        formkit::SetFormIdle(1);
        EnableButtons(true);
        return;
    }
    // A negative status is shown in a message box with the service's text. A status of 2 or more
    // has no text and puts a fixed failure line in the pane.
    const querycall::DetailAnswer a = querycall::ReadDetailAnswer(r.data, r.length);
    ReleaseRequestSlot();
    if (a.status < 0) {
        formkit::SetFormIdle(1);
        EnableButtons(true);
        Box("查询明细预约资料失败:\r\n" + a.text, 48);
        return;
    }
    QString shown = accounttext::LongDisplayText(a.status >= 2 ? std::string("查询失败!") : a.text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_details->setPlainText(shown);
    EnableButtons(true);
    formkit::SetFormIdle(1);
}

// ---- messages, keys, layout ----

void CQueryCall::OnStart()
{
    Query();
    wtshell::ActivateRightPane();
}

LRESULT CQueryCall::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgActivate: m_type->setFocus(); return 0;
    case formkit::kMsgResetList:
        m_list->DeleteAllRows();
        m_details->clear();
        ResetInputs();
        return 0;
    case formkit::kMsgErrorReply:
        // A deletion series is tried first, since it needs its summary. Otherwise, if m_busy is
        // set, a list or detail request was pending, and its lock is released here because no
        // regular answer will do it.
        if (AbandonSeries([this] { FinishDeletion(); }))
            return 0;
        if (m_busy) {
            SetBusy(false);
            ReleaseRequestSlot();
            formkit::SetFormIdle(1);
            EnableButtons(true);
        }
        return 0;
    case formkit::kMsgExport: PostMessage(m_list->GetSafeHwnd(), WM_COMMAND, ID_LIST_OUTPUT, 0); return 0;
    default: return FormBase::OnMessage(message, wParam, lParam);
    }
}

// Moves the focus with Enter, Down and Up along kOrder, passing over disabled fields. Keys in the
// list are left to the list.
bool CQueryCall::OnFormKey(int controlId, QKeyEvent* event)
{
    const int key = event->key();
    const bool enter = formkit::IsEnterKey(event);
    static const int kOrder[] = {IDC_TYPE, IDC_CONTACT, IDC_TEXT, IDC_DEFAULT, IDC_START, IDC_END, IDC_QUERY};
    if (controlId == IDC_LIST || (!enter && key != Qt::Key_Down && key != Qt::Key_Up))
        return false;
    const int* at = std::find(std::begin(kOrder), std::end(kOrder), controlId);
    if (at == std::end(kOrder))
        return false;
    const int i = int(at - kOrder);
    if (key == Qt::Key_Up) {
        if (controlId == IDC_TYPE)
            return true;
        // Up stops at the type, contact and text fields alone. From the start date with the text
        // field disabled it goes to the contact combo, passing the default box.
        for (int k = i - 1; k >= 0; --k)
            if (ItemEnabled(kOrder[k]) && (kOrder[k] == IDC_TEXT || kOrder[k] == IDC_TYPE || kOrder[k] == IDC_CONTACT)) {
                FocusItem(kOrder[k]);
                return true;
            }
        return true;
    }
    // Example: with the default box ticked both date fields are disabled, so Enter on that box
    // reaches IDC_QUERY and starts the query, while Down there is swallowed without effect.
    for (int k = i + 1; k < int(std::size(kOrder)); ++k) {
        if (!ItemEnabled(kOrder[k]))
            continue;
        if (kOrder[k] == IDC_QUERY) {
            if (enter)
                Query();
            return true;
        }
        FocusItem(kOrder[k]);
        return true;
    }
    return true;
}

void CQueryCall::OnRowPicked()
{
    ShowDetails();
}

void CQueryCall::OnFormSize(int w, int h)
{
    const int top = m_list->y();
    const int listHeight = ListHeightAbove(h, IDC_DELETE, 0);
    // The list takes three fifths of the width and the details two: at w = 1000 the list is 600
    // wide and the text starts at 605 with a width of 390. The lower bound of 10 keeps the text
    // pane's size positive in a very small window.
    m_list->setGeometry(0, top, w * 3 / 5, listHeight);
    if (QWidget* g = item(IDC_DETAIL_GROUP))
        g->setGeometry(w * 3 / 5, top, w * 2 / 5, listHeight);
    m_details->setGeometry(w * 3 / 5 + 5, top + 15, std::max(10, w * 2 / 5 - 10), std::max(10, listHeight - 20));
    PlaceButtons(w, h, 2, {IDC_ALL, IDC_NONE, IDC_DELETE});
}

void RegisterQueryCallForm()
{
    dispatch::RegisterForm<CQueryCall>(dispatch::FormClass::QueryCall);
}
