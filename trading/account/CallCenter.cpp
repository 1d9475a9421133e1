/*
 * Lets a customer book a call-center service and sends the booking as one fixed-size binary
 * record. The callcenter functions hold the rules and the byte layout without touching a control;
 * CCallCenter applies them to its controls. A change of type or contact runs through OnTypeChanged
 * and OnContactChanged into ValidityRule, which decides whether the number of days is open or
 * fixed. OnSubmit checks the entries, locks the form with m_busy and sends what Current collects;
 * OnAnswer or OnErrorReply takes the lock off again.
 */
#include "trading/account/CallCenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "trading/formkit/DateEdit.h"
#include "trading/queries/WTQueryDlg.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/DlgButton.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"

namespace callcenter {

namespace {

// Writes no terminator itself: it relies on the record being zero-filled and on each field being
// written once. The field size must be at least 1, or field - 1 wraps round.
void PutCallText(Record& r, size_t offset, size_t field, const std::string& text)
{
    // At most field - 1 bytes and the terminator: never past the field.
    const size_t n = std::min(text.size(), field - 1);
    std::memcpy(r.data() + offset, text.data(), n);
}

// In the order of kTypeNames in OnInitialUpdate. MaxDays and ValidityRule work on the index into
// this table, ContactFree and BuildRecord on the code, so a reordered row changes the day limits
// too.
const int kTypeCodes[kTypes] = {51, 52, 53, 54, 55, 66, 67, 71, 76};

} // namespace

Record BuildRecord(const Appointment& a)
{
    Record r {};
    // 1760 is 0x06E0, so the record starts with E0 06. The fields follow without gaps, each offset
    // being the last one plus its size: 2 + 5 = 7, 7 + 21 = 28. The last one ends at byte 106, and
    // bytes 107 to 125 stay zero.
    r[0] = uint8_t(1760 & 0xFF);
    r[1] = uint8_t(1760 >> 8);
    PutCallText(r, 2, 5, a.branch);
    PutCallText(r, 7, 21, a.account);
    r[28] = uint8_t(a.type);
    char date[16];
    // The clamps keep the text at eight digits, which with the terminator fills the 9-byte field:
    // 2025, 1, 5 becomes 20250105.
    std::snprintf(date, sizeof(date), "%04d%02d%02d", std::clamp(a.year, 0, 9999), std::clamp(a.month, 0, 99),
                  std::clamp(a.day, 0, 99));
    PutCallText(r, 29, 9, date);
    // Going through unsigned keeps the shifts well defined for -1, which is written as FF FF FF FF
    // and means all days.
    const uint32_t days = uint32_t(int32_t(a.days));
    for (int i = 0; i < 4; ++i)
        r[size_t(38 + i)] = uint8_t(days >> (8 * i));
    r[42] = uint8_t(a.cover);
    r[43] = uint8_t(a.contact);
    PutCallText(r, 44, 61, a.contactText);
    // Counted from 1 in the record, so index 0 (Monday) goes out as 1 and index 6 as 7. 0 marks a
    // type that has no weekday.
    const uint16_t weekday = (a.type == 66 || a.type == 67) ? uint16_t(std::clamp(a.weekday, 0, 6) + 1) : 0;
    r[105] = uint8_t(weekday & 0xFF);
    r[106] = uint8_t(weekday >> 8);
    return r;
}

int TypeCode(int index)
{
    return index >= 0 && index < kTypes ? kTypeCodes[index] : 0;
}

// Indexes 1, 7 and 8 allow 100 days by e-mail and 30 by short message; 2, 3, 5 and 6 have a limit
// by short message only. 0 means no limit, not zero days, so callers must test for it before
// comparing.
int MaxDays(int typeIndex, bool email)
{
    switch (typeIndex) {
    case 1:
    case 7:
    case 8: return email ? 100 : 30;
    case 2:
    case 3:
    case 5:
    case 6: return email ? 0 : 30;
    default: return 0;
    }
}

bool ContactFree(int typeCode, double totalAssets, int callCenterMoney)
{
    if (typeCode == 51 || typeCode == 53 || typeCode == 55)
        return true;
    // callCenterMoney counts in units of 10000: a setting of 50 asks for assets of 500000. Types
    // 66 and 67 are refused whatever the assets. The product is formed in double, so a large
    // setting does not overflow an int.
    return typeCode != 66 && typeCode != 67 && totalAssets >= double(callCenterMoney) * 10000.0;
}

Answer ReadAnswer(const uint8_t* data, int length)
{
    Answer a;
    // Too short for a result word: the answer stays not ok, with an empty reason.
    if (!data || length < 2)
        return a;
    // The cast to 16 bits brings back the sign: FF FF reads as -1, a refusal.
    const int16_t result = int16_t(data[0] | data[1] << 8);
    if (result < 0) {
        // The reason runs to its terminator or to the end of the data, whichever comes first, so
        // an unterminated text is not read past length.
        a.reason.assign(reinterpret_cast<const char*>(data + 2), strnlen(reinterpret_cast<const char*>(data + 2),
                                                                          size_t(length - 2)));
        return a;
    }
    a.ok = true;
    // A success without the four serial bytes is still a success; the serial then stays 0.
    if (length >= 6)
        a.serial = long(int32_t(uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16 |
                                uint32_t(data[5]) << 24));
    return a;
}

} // namespace callcenter

CCallCenter::CCallCenter() : formkit::FormBase(IDD)
{
    Answers<CCallCenter>({{815, &CCallCenter::OnAnswer}});
    FunctionIdSettingUntilSetUp(m_functionId);
    OnCall({FormCall::ClearAppointment, FormCall::ClearEntry}, [this] { Reset(); });
    auto label = [&](int id, const char16_t* text, int x, int y, int w) { return PlaceLabel(id, text, x, y, w); };
    const int lx = 16, vx = 96, row = 30;
    int y = 40;
    label(0, u"預約類型:", lx, y, 76);
    m_type = Place(IDC_TYPE, new QComboBox, vx, y, 160, 22);
    y += row;
    label(0, u"生效日期:", lx, y, 76);
    m_date = formkit::PlaceDateEdit(*this, IDC_DATE, vx, y, 160);
    y += row;
    label(0, u"有效天數:", lx, y, 76);
    m_days = PlaceEdit(IDC_DAYS, vx, y, 80, 4, "[0-9]*");
    label(IDC_DAYS_UNIT, u"天", vx + 84, y, 20);
    m_all = Place(IDC_ALL, new QCheckBox(QString::fromUtf16(u"全部")), vx + 110, y, 60, 22);
    m_all->setChecked(true);
    y += row;
    label(0, u"覆蓋方式:", lx, y, 76);
    m_cover = Place(IDC_COVER, new QComboBox, vx, y, 160, 22);
    y += row;
    label(0, u"聯系方式:", lx, y, 76);
    m_contact = Place(IDC_CONTACT, new QComboBox, vx, y, 160, 22);
    y += row;
    label(IDC_TEXT_LABEL, u"聯系號碼:", lx, y, 76);
    m_text = PlaceEdit(IDC_TEXT, vx, y, 220, 60, nullptr);
    y += row;
    label(0, u"發送日期:", lx, y, 76);
    m_weekday = Place(IDC_WEEKDAY, new QComboBox, vx, y, 160, 22);
    y += row;
    PlaceValue(IDC_NOTE, lx, y, 400)->SetTextColour(RGB(255, 0, 0));
    y += row;
    auto* ok = Place(IDC_OK, new CDlgButton, vx, y, 100, 26);
    ok->setText(QString::fromUtf16(u"確 定"));
    connect(ok, &QPushButton::clicked, this, [this] { OnSubmit(); });
    // activated and clicked fire for the user's choice only, not when code sets an index or a
    // check mark. Code that changes these controls must therefore run the matching rule itself, as
    // Reset and OnTypeChanged do.
    connect(m_type, qOverload<int>(&QComboBox::activated), this, [this](int) { OnTypeChanged(); });
    connect(m_contact, qOverload<int>(&QComboBox::activated), this, [this](int) { OnContactChanged(); });
    connect(m_all, &QCheckBox::clicked, this, [this] {
        RestartIdleTimer();
        AllDaysRule();
    });
    // textEdited is not emitted for a text set by code, so OnTextEdited can put the old text back
    // without calling itself.
    connect(m_text, &QLineEdit::textEdited, this, [this] { OnTextEdited(); });
}

void CCallCenter::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    SetFormTag(m_functionId);
    RestartIdleTimer();
    static const char* const kTypeNames[callcenter::kTypes] = {"成交回报", "新股上市", "分红送配", "配号通知", "中签通知",
                                                               "对帐单",   "交割单",   "新股申购", "大盘走势"};
    for (int i = 0; i < callcenter::kTypes; ++i)
        m_type->addItem(wtshell::DisplayText(kTypeNames[i]), callcenter::TypeCode(i));
    // The item data of these two lists are the characters that BuildRecord stores in bytes 42 and
    // 43. The weekday list has no data; its index is used.
    m_cover->addItem(wtshell::DisplayText("相同则提示"), int('0'));
    m_cover->addItem(wtshell::DisplayText("相同则直接覆盖"), int('1'));
    m_contact->addItem(wtshell::DisplayText("中文短讯"), int('1'));
    m_contact->addItem(wtshell::DisplayText("EMAIL回复"), int('5'));
    for (const char* d : {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"})
        m_weekday->addItem(wtshell::DisplayText(d));
    char note[160];
    // The same setting, in the same unit of 10000, that ContactFree tests against.
    std::snprintf(note, sizeof(note), "如果您要预约全部服务，您的总资产须大于%ld万元", long(g_brokerSettings.CallCenterMoney));
    SetItemText(IDC_NOTE, note);
    SetDateCtrlRange(m_date);
    // Must come after the lists are filled, as it selects their first entries and reads the type's
    // item data.
    Reset();
}

// Goes back to the first type, short message and today's date, then runs the rules by hand since
// no signal does. The check mark of the all-days box is not touched. m_lastText goes with the
// text, or a refused key would bring the old number back.
void CCallCenter::Reset()
{
    m_cover->setCurrentIndex(0);
    m_contact->setCurrentIndex(0);
    m_weekday->setCurrentIndex(0);
    SetItemText(IDC_TEXT, {});
    m_lastText.clear();
    SetItemText(IDC_DAYS, "1");
    m_type->setCurrentIndex(0);
    m_date->setDateTime(QDateTime::currentDateTime());
    SetItemText(IDC_TEXT_LABEL, "联系号码:");
    OnTypeChanged();
    AllDaysRule();
}

// Index 1 is the e-mail entry as OnInitialUpdate adds it; its item data is '5', not 1.
bool CCallCenter::Email() const
{
    return m_contact->currentIndex() == 1;
}

void CCallCenter::OnTypeChanged()
{
    RestartIdleTimer();
    const int t = m_type->currentData().toInt();
    EnableItem(IDC_WEEKDAY, t == 66 || t == 67);
    if (callcenter::ContactFree(t, g_totalAssetsEstimate, g_brokerSettings.CallCenterMoney)) {
        EnableItem(IDC_CONTACT, true);
    } else {
        // Without a free choice the contact moves from short message to e-mail. Setting the index
        // emits no activated signal, so the label, the text check and the day rule are run from
        // here.
        if (m_contact->currentIndex() == 0) {
            m_contact->setCurrentIndex(1);
            OnContactChanged();
        }
        EnableItem(IDC_CONTACT, t == 76);
    }
    ValidityRule();
}

void CCallCenter::ValidityRule()
{
    const int index = m_type->currentIndex();
    const int days = callcenter::MaxDays(index, Email());
    // True for exactly the cases where MaxDays is not 0, so the two must change together. Index 7
    // by e-mail is locked at 100 days and by short message at 30, while index 2 by e-mail leaves
    // the days open.
    const bool fixed = index == 1 || index == 7 || index == 8 || ((index == 2 || index == 3 || index == 5 || index == 6) && !Email());
    if (!fixed) {
        AllDaysRule();
        return;
    }
    // Unchecked so that Current sends the number shown and not -1.
    m_all->setChecked(false);
    SetItemText(IDC_DAYS, std::to_string(days));
    for (int id : {int(IDC_ALL), int(IDC_DAYS), int(IDC_DAYS_UNIT)})
        EnableItem(id, false);
}

void CCallCenter::AllDaysRule()
{
    EnableItem(IDC_ALL, true);
    EnableItem(IDC_DAYS, !m_all->isChecked());
    EnableItem(IDC_DAYS_UNIT, !m_all->isChecked());
}

void CCallCenter::OnContactChanged()
{
    RestartIdleTimer();
    SetItemText(IDC_TEXT_LABEL, Email() ? "邮箱地址:" : "联系号码:");
    // A short message takes digits only: a text that does not fit goes.
    if (!ValidateInputText(ItemText(IDC_TEXT), Email() ? 6 : 5)) {
        SetItemText(IDC_TEXT, {});
        m_lastText.clear();
    }
    ValidityRule();
}

// Checks the whole text after each edit and falls back to the last one that passed, which also
// undoes a bad paste in full.
void CCallCenter::OnTextEdited()
{
    RestartIdleTimer();
    const std::string text = ItemText(IDC_TEXT);
    if (!ValidateInputText(text, Email() ? 6 : 5)) {
        SetItemText(IDC_TEXT, m_lastText);
        m_text->end(false);
        return;
    }
    m_lastText = text;
}

callcenter::Appointment CCallCenter::Current() const
{
    callcenter::Appointment a;
    a.branch = g_wtSession.branchCode;
    a.account = g_wtSession.customerAccount;
    a.type = m_type->currentData().toInt();
    const QDate d = m_date->date();
    a.year = d.year();
    a.month = d.month();
    a.day = d.day();
    // An empty field would give 0, which OnSubmit has refused before it gets here.
    a.days = m_all->isChecked() ? -1 : std::atoi(ItemText(IDC_DAYS).c_str());
    a.cover = char(m_cover->currentData().toInt());
    a.contact = char(m_contact->currentData().toInt());
    a.contactText = ItemText(IDC_TEXT);
    a.weekday = m_weekday->currentIndex();
    return a;
}

void CCallCenter::EnableSubmitButton(bool enable)
{
    EnableItem(IDC_OK, enable);
}

void CCallCenter::OnSubmit()
{
    RestartIdleTimer();
    if (m_busy)
        return;
    const bool email = Email();
    // Checked only when a number is sent. At index 1 with e-mail, 100 passes and 101 is refused;
    // where MaxDays gives 0, only the lower bound applies.
    if (!m_all->isChecked()) {
        const long days = std::atol(ItemText(IDC_DAYS).c_str());
        const int max = callcenter::MaxDays(m_type->currentIndex(), email);
        const char* refusal = nullptr;
        if (days <= 0)
            refusal = "请输入有效的预约有效天数!";
        else if (max && days > max)
            refusal = max == 100 ? "预约有效天数不能超过100天!" : "预约有效天数不能超过30天!";
        if (refusal) {
            Box(refusal, 64);
            FocusItem(IDC_DAYS);
            return;
        }
    }
    const std::string text = ItemText(IDC_TEXT);
    if (text.empty()) {
        Box(std::string("请输入的") + (email ? "邮箱地址" : "联系号码") + "!", 64);
        FocusItem(IDC_TEXT);
        return;
    }
    if (email && text.find('@') == std::string::npos) {
        Box("请输入有效的邮箱地址!\r\n例如: service@example.com", 64);
        FocusItem(IDC_TEXT, true);
        return;
    }
    // Locked before the send: until the answer arrives, a second click or Enter ends at the m_busy
    // test above.
    EnableSubmitButton(false);
    m_busy = true;
    SetInputReady(false);
    const callcenter::Record record = callcenter::BuildRecord(Current());
    // A result of 0 or less counts as not sent. No answer will come to unlock the form, so it is
    // done here.
    if (!g_linkState.request ||
        g_linkState.request->SendAddCallAppointment(GetSafeHwnd(), record.data(), m_functionId) <= 0) {
        m_busy = false;
        SetInputReady(true);
        Reset();
        EnableSubmitButton(true);
    }
}

void CCallCenter::OnAnswer(const formkit::FormReply& r)
{
    m_busy = false;
    SetInputReady(true);
    if (r.HasPayload()) {
        // The reply is copied into a local answer before its slot is released, and the boxes come
        // after that, so the slot is not held while the customer reads.
        const callcenter::Answer a = callcenter::ReadAnswer(r.data, r.length);
        ReleaseRequestSlot();
        if (!a.ok) {
            Box("添加预约失败!\r\n" + a.reason, 48);
        } else {
            char text[96];
            std::snprintf(text, sizeof(text), "添加预约成功!\r\n流水号:%ld", a.serial);
            Box(text, 64);
        }
    } else {
        ReleaseRequestSlot();
    }
    EnableSubmitButton(true);
    Reset();
}

LRESULT CCallCenter::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgActivate:
        FocusItem(IDC_TYPE);
        return 0;
    default: return FormBase::OnMessage(message, wParam, lParam);
    }
}

// Unlocks like OnAnswer but keeps the entries, so the customer can submit again.
void CCallCenter::OnErrorReply()
{
    if (m_busy) {
        m_busy = false;
        SetInputReady(true);
        EnableSubmitButton(true);
    }
}

bool CCallCenter::OnFormKey(int id, QKeyEvent* event)
{
    const int key = event->key();
    const bool enter = formkit::IsEnterKey(event);
    // The order in which Enter and the arrow keys walk the form; disabled and hidden controls are
    // passed over. For type 51 the weekday is disabled, so from the text the next stop is the
    // button.
    static const int order[] = {IDC_TYPE, IDC_DATE, IDC_DAYS, IDC_ALL, IDC_COVER, IDC_CONTACT, IDC_TEXT, IDC_WEEKDAY,
                                IDC_OK};
    const int n = int(std::size(order));
    const int at = int(std::find(order, order + n, id) - order);
    if (at >= n || !(enter || key == Qt::Key_Down || key == Qt::Key_Up))
        return false;
    auto usable = [&](int i) { return i >= 0 && i < n && ItemEnabled(order[i]) && ItemShown(order[i]); };
    if (key == Qt::Key_Up) {
        for (int i = at - 1; i >= 0; --i)
            if (usable(i) && order[i] != IDC_OK) {
                FocusItem(order[i], true);
                break;
            }
        return true;
    }
    if (id == IDC_OK) {
        if (enter)
            OnSubmit();
        return true;
    }
    // Enter submits when the button is the next usable stop, while Down stays where it is. Either
    // way the key counts as handled.
    for (int i = at + 1; i < n; ++i) {
        if (!usable(i))
            continue;
        if (order[i] == IDC_OK) {
            if (enter)
                OnSubmit();
        } else {
            FocusItem(order[i], true);
        }
        break;
    }
    return true;
}

void RegisterCallCenterForm()
{
    dispatch::RegisterForm<CCallCenter>(dispatch::FormClass::CallCenter);
}
