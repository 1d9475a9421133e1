// The gateway's answer pages as the account forms read them. Byte 0 picks
// the reader: 0 the appointment list (816), 1 its deletion (817), 2 its
// details (818), 3 the call-centre booking, 4 the agreement answer (1147)
// as the shareholder agreement form reads it, 5 to 7 the funds, positions
// and history answers of the trading-data download (105, 1115, 1119) in
// their reply frame, 8 an order-log image as the agreement form lists it,
// 9 the broker settings' agreement page (byte 1 % 4 = 0) or a custom page.
// The rest is the answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzScratch.h"
#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/FormBase.h"
#include "trading/account/QueryCall.h"
#include "trading/account/WTSelectGDDlg.h"
#include "trading/hosts/InvestFiles.h"
#include "trading/link/LinkSettings.h"
#include "trading/link/WtSession.h"
#include "trading/account/CallCenter.h"

namespace {

std::string GatewayPagesField(const COrdicom& rows, int id)
{
    char text[256] = {};
    rows.GetItemValueFromID(id, text, sizeof(text), 0);
    return text;
}

const std::string& GatewayPagesFile()
{
    static const std::string file = fuzzscratch::MakeFolder("gateway_pages") + "/broker.ini";
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        for (int id : {130, 132, 300, 301, 140, 123, 202, 200, 201, 150, 151, 306, 152, 303, 304, 153, 206, 210})
            g_wtDict.AddField(id, 1, "f", 40);
        g_wtDict.AddStruct(1147, {130});
        g_wtDict.AddStruct(105, {132, 300, 301});
        g_wtDict.AddStruct(1115, {140, 123, 202, 200, 201});
        g_wtDict.AddStruct(1119, {150, 151, 306, 123, 140, 152, 201, 303, 304, 153, 206, 210});
        return true;
    }();
    (void)ready;
    if (size < 1 || size > 70000)
        return 0;
    // A copy of the exact size, so that a read past the answer is caught.
    std::vector<uint8_t> body(data + 1, data + size);
    const uint8_t* d = body.empty() ? nullptr : body.data();
    const int n = int(body.size());
    switch (data[0] % 10) {
    case 0: {
        const querycall::ListAnswer a = querycall::ReadListAnswer(d, n);
        for (const querycall::Appointment& ap : a.records) {
            querycall::TypeName(ap.type);
            querycall::StatusName(ap.status);
            querycall::DaysText(ap.days);
        }
        break;
    }
    case 1:
        querycall::ReadDeleteAnswer(d, n);
        break;
    case 2:
        querycall::ReadDetailAnswer(d, n);
        break;
    case 3:
        callcenter::ReadAnswer(d, n);
        break;
    case 4:
    case 5:
    case 6:
    case 7: {
        static const int kStructures[4] = {1147, 105, 1115, 1119};
        const int structure = kStructures[data[0] % 10 - 4];
        formkit::FormReply r;
        r.data = d;
        r.length = n;
        if (!r.HasPayload() || r.GatewayError())
            break;
        COrdicom rows(&g_wtDict);
        if (!r.Open(rows, structure))
            break;
        formkit::RefusalReason(rows);
        rows.GetTotalReturn();
        const int count = rows.GetLineCount();
        const auto field = [&rows](int id) { return GatewayPagesField(rows, id); };
        for (int line = 1; line <= count && line <= 64 && rows.MoveToLine(line) == 0; ++line) {
            if (structure == 1147)
                GatewayPagesField(rows, 130);
            else if (structure == 105)
                hosts::MoneyRow(field, line & 1);
            else if (structure == 1115)
                hosts::PositionRow(field, line & 1);
            else
                hosts::JournalRow(field);
        }
        break;
    }
    case 8: {
        const std::string image(reinterpret_cast<const char*>(data + 1), size - 1);
        selectgd::ReadOrderRecords(image, OrderLogKey(), "");
        selectgd::ReadOrderRecords(image, OrderLogKey(), "1001");
        break;
    }
    case 9: {
        const std::string& file = GatewayPagesFile();
        fuzzscratch::WriteBytes(file, data + 1, size - 1);
        const std::string win = plat::ToWinPath(file);
        // One page per input (byte 1): a page may have 10,000 rows.
        const int group = size > 1 ? data[1] % 4 : 0;
        if (group == 0) {
            selectgd::ReadAgreementPage(win);
        } else {
            selectgd::ReadCustomPage(win, group);
            selectgd::CustomPageTitle(win, group, 1);
        }
        break;
    }
    }
    return 0;
}
