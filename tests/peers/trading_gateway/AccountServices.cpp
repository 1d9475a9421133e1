// The account services of the test gateway: the call centre's appointment
// records (list 1761 of 109 bytes, delete 1762, details 1770), the
// agreements (WT 1146) and the value-added services (WT 4100 to 4112, and
// their states by WT 4114).
#include "tests/peers/trading_gateway/TradingGateway.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "outside/ordicom/Ordicom.h"

namespace gw {

namespace {

// Writes the low byte first and keeps only the low 16 bits, so -1 goes out as FF FF. The buffer
// must already reach at + 2, since nothing here grows it.
void PutAccount16(std::vector<uint8_t>& d, size_t at, int v)
{
    d[at] = uint8_t(v & 0xFF);
    d[at + 1] = uint8_t((v >> 8) & 0xFF);
}

void PutAccount32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The float travels as its raw four bytes, copied by memcpy because reading it through a cast
// pointer would be undefined.
void PutAccountFloat(std::vector<uint8_t>& d, size_t at, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    PutAccount32(d, at, bits);
}

int32_t GetAccount32(const std::vector<uint8_t>& d, size_t at)
{
    // A payload too short for the number reads as 0, so the caller goes on and looks for serial 0.
    if (at + 4 > d.size())
        return 0;
    return int32_t(uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) |
                   (uint32_t(d[at + 3]) << 24));
}

// A text in a field of size bytes: NUL-terminated, or filling the whole
// field without one when asked (the text repeated to the field's size).
void PutAccountText(std::vector<uint8_t>& d, size_t at, size_t size, const std::string& text, bool unterminated)
{
    if (unterminated) {
        // An empty text becomes "X", as the modulo below would otherwise divide by zero. "abc" in
        // a field of 7 bytes gives "abcabca".
        const std::string fill = text.empty() ? std::string("X") : text;
        for (size_t i = 0; i < size; ++i)
            d[at + i] = uint8_t(fill[i % fill.size()]);
        return;
    }
    // Only the text is copied. The closing NUL comes from the buffer, which must already be
    // zeroed, and size must be at least 1.
    std::memcpy(d.data() + at, text.data(), std::min(text.size(), size - 1));
}

} // namespace

void TradingGateway::AddAccountServiceDictionary()
{
    const struct {
        int id;
        const char* title;
    } fields[] = {
        {113, "标志"},     {3101, "服务代码"}, {3104, "生效日期"}, {3105, "失效日期"}, {3106, "回购品种"},
        {3107, "资金下限"}, {3108, "资金上限"}, {460, "代理申购"},  {461, "代理配股"},  {462, "代理配售"},
    };
    for (const auto& f : fields)
        m_dict.AddField(f.id, 1, f.title, 20);
    const std::vector<int> client = {1204, 102, 120, 134, 1101};
    // Wraps a function's own fields in the common ones: with({3101}) gives 1204, 102, 120, 134,
    // 1101, 3101, 1401, 1402.
    auto with = [&](std::vector<int> extra) {
        std::vector<int> all = client;
        all.insert(all.end(), extra.begin(), extra.end());
        all.insert(all.end(), {1401, 1402});
        return all;
    };
    m_dict.AddStruct(1146, with({130, 113, 125, 123}));
    m_dict.AddStruct(1147, {130});
    m_dict.AddStruct(4100, with({3101}));
    m_dict.AddStruct(4102, with({3104, 3105}));
    m_dict.AddStruct(4104, with({}));
    m_dict.AddStruct(4106, with({3106, 3107, 3108, 3104, 3105}));
    m_dict.AddStruct(4108, with({}));
    m_dict.AddStruct(4110, with({3107, 3108, 3104, 3105}));
    m_dict.AddStruct(4112, with({}));
    m_dict.AddStruct(4114, with({}));
    // An answer's structure has the number of its function plus one, and these answers carry
    // nothing but the account.
    for (int f : {4101, 4103, 4105, 4107, 4109, 4111, 4113})
        m_dict.AddStruct(f, {120});
    m_dict.AddStruct(4115, {460, 461, 462});
}

// Of the range 4100 to 4114 only the even numbers are requests. The odd ones name answer
// structures and are turned down.
bool TradingGateway::IsAccountServiceFunction(int function)
{
    return function == 1146 || (function >= 4100 && function <= 4114 && function % 2 == 0);
}

// Returns false, with the pack untouched, for a function of another service, so the caller can
// offer it elsewhere. Otherwise the pack holds one line and return number 0.
bool TradingGateway::AccountServiceAnswer(int function, COrdicom& in, bool haveRequest, COrdicom& pack)
{
    if (!IsAccountServiceFunction(function))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (function == 1146) {
        const std::string number = haveRequest ? FieldText(in, 130) : "";
        const bool sign = haveRequest && FieldText(in, 113) == "1";
        pack.SetItemValue(130, number.c_str(), 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        pack.SetErrmsg(sign ? "签约成功" : "解约成功");
        return true;
    }
    if (function == 4114) {
        // The slots follow the field numbers: 0 goes to 460, 1 to 461 and 2 to 462, the same order
        // SetAgencyStates fills them in.
        for (int i = 0; i < 3; ++i)
            pack.SetItemValue(460 + i, std::to_string(m_agencyStates[i]).c_str(), 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    if (function == 4100 && haveRequest) {
        // 1 rights issue, 3 subscription, 5 placement; one more cancels.
        const int code = std::atoi(FieldText(in, 3101).c_str());
        // Codes come in pairs, the odd one switching on and the even one off: 3 sets slot 0 to 1,
        // and 4 sets it to 0. Codes outside 1 to 6 also land on slot 2 here, so the range test
        // below must stay.
        const int slot = (code == 1 || code == 2) ? 1 : (code == 3 || code == 4) ? 0 : 2;
        if (code >= 1 && code <= 6)
            m_agencyStates[slot] = code % 2;
    }
    pack.SetItemValue(120, haveRequest ? FieldText(in, 120).c_str() : "", 0);
    pack.AddLine();
    pack.SetReturnNo(0);
    return true;
}

// Answers one raw call centre request as bytes. The payload is recorded before anything is
// decided, so refused and failing requests are kept too.
bool TradingGateway::CallServiceAnswer(uint16_t code, const std::vector<uint8_t>& payload,
                                       std::vector<uint8_t>& answer)
{
    if (code != 1761 && code != 1762 && code != 1770)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callServiceRecords.push_back(payload);
    const CallFaults& f = m_callFaults;
    if (code == 1761) {
        // The wanted type is the byte at 28. A shorter payload counts as '0', which lists every
        // appointment.
        const char type = payload.size() > 28 ? char(payload[28]) : '0';
        // Holds pointers into m_appointments, valid only while the lock is held and the list stays
        // unchanged.
        std::vector<const CallAppointment*> listed;
        for (const CallAppointment& a : m_appointments)
            if (type == '0' || a.type == type)
                listed.push_back(&a);
        // An overridden count changes only the number sent. The records below still follow the
        // real list, so the two can differ.
        const int n = f.overrideCount ? f.count : int(listed.size());
        // Record 0 at 2, record i at 37 + 45 i.
        answer.assign(2, 0);
        PutAccount16(answer, 0, n);
        if (n < 0) {
            // A negative count is followed by the reason alone: a text of 5 bytes makes an answer
            // of 8 bytes with its NUL, or 7 without.
            answer.resize(2 + f.listFailure.size() + (f.unterminated ? 0 : 1), 0);
            PutAccountText(answer, 2, answer.size() - 2, f.listFailure, f.unterminated);
            if (!f.unterminated)
                answer.back() = 0;
            return true;
        }
        for (size_t i = 0; i < listed.size(); ++i) {
            // Record 0 ends at 47 but record 1 starts at 82, so bytes 47 to 81 stay zero.
            const size_t at = i == 0 ? 2 : 37 + 45 * i;
            if (at + 45 > answer.size())
                answer.resize(at + 45, 0);
            const CallAppointment& a = *listed[i];
            PutAccount32(answer, at, uint32_t(a.serial));
            answer[at + 30] = uint8_t(a.type);
            // The date fills bytes 31 to 39 of the record, which leaves room for eight characters
            // and a NUL.
            PutAccountText(answer, at + 31, 9, a.date, f.unterminated);
            PutAccount32(answer, at + 40, uint32_t(a.days));
            answer[at + 44] = uint8_t(a.status);
        }
        return true;
    }
    if (code == 1762) {
        const int32_t serial = GetAccount32(payload, 29);
        answer.assign(2, 0);
        // Refusals are looked up before the list is touched, so a refused appointment stays in it.
        if (const auto it = m_callDeleteRefusals.find(serial); it != m_callDeleteRefusals.end()) {
            PutAccount16(answer, 0, -1);
            answer.resize(2 + it->second.size() + 1, 0);
            PutAccountText(answer, 2, it->second.size() + 1, it->second, false);
            return true;
        }
        // Removes every appointment with this serial. A serial that is not in the list still gets
        // status 0.
        m_appointments.erase(std::remove_if(m_appointments.begin(), m_appointments.end(),
                                            [&](const CallAppointment& a) { return a.serial == serial; }),
                             m_appointments.end());
        return true;
    }
    // 1770: the details of one appointment.
    const int32_t serial = GetAccount32(payload, 2);
    const auto it = std::find_if(m_appointments.begin(), m_appointments.end(),
                                 [&](const CallAppointment& a) { return a.serial == serial; });
    // The answer has its full fixed size from the start, so the fields that are not written below
    // read as zero.
    answer.assign(383, 0);
    int status = it == m_appointments.end() ? -1 : 0;
    std::string failure = "无此预约";
    // The override wins over the lookup, so a known appointment can be made to fail and an unknown
    // one to succeed.
    if (f.overrideStatus) {
        status = f.detailStatus;
        failure = f.detailFailure;
    }
    PutAccount16(answer, 0, status);
    if (status < 0) {
        // The reason takes the same 61 bytes that hold the contact text in a good answer.
        PutAccountText(answer, 300, 61, failure, f.unterminated);
        return true;
    }
    // Reached when the override reports success for an unknown serial. The body stays zero, and
    // the end iterator is not dereferenced.
    if (it == m_appointments.end())
        return true;
    const CallAppointment& a = *it;
    answer[28] = uint8_t(a.type);
    PutAccountText(answer, 43, 256, a.content, f.unterminated);
    answer[299] = uint8_t(a.contact);
    PutAccountText(answer, 300, 61, a.contactText, f.unterminated);
    PutAccount16(answer, 361, a.value);
    PutAccountText(answer, 363, 7, a.code, f.unterminated);
    // The tail depends on the type: '2' has an alarm byte at 370 and its floats from 371, while
    // 'A' starts its floats at 370.
    if (a.type == '2') {
        answer[370] = uint8_t(a.alarm);
        PutAccountFloat(answer, 371, a.low);
        PutAccountFloat(answer, 375, a.high);
    } else if (a.type == 'A') {
        PutAccountFloat(answer, 370, a.low);
        PutAccountFloat(answer, 374, a.high);
        PutAccountFloat(answer, 378, a.cost);
    }
    return true;
}

// Replaces the whole list, including what deletes by 1762 have left of the earlier one.
void TradingGateway::SetCallAppointments(const std::vector<CallAppointment>& list)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_appointments = list;
}

std::vector<CallAppointment> TradingGateway::CallAppointments()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_appointments;
}

void TradingGateway::SetCallFaults(const CallFaults& faults)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callFaults = faults;
}

// Setting the same serial again replaces its reason.
void TradingGateway::SetCallDeleteRefusal(int32_t serial, const std::string& reason)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callDeleteRefusals[serial] = reason;
}

// Returns a copy, in order of arrival, so the caller can read it without the lock.
std::vector<std::vector<uint8_t>> TradingGateway::CallServiceRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_callServiceRecords;
}

void TradingGateway::SetAgencyStates(int subscription, int rights, int placement)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_agencyStates[0] = subscription;
    m_agencyStates[1] = rights;
    m_agencyStates[2] = placement;
}

} // namespace gw
