// The answer of the request slot and the broker's refusal texts; kept out
// of the batches so that readers of answers need nothing of the windows.
#include "trading/formkit/FormBase.h"

#include <algorithm>
#include <cstring>

#include "outside/ordicom/Ordicom.h"
#include "platform/text/CodePage.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/WtRequest.h"

namespace formkit {

namespace {

constexpr int kReasonBytes = 198;
constexpr int kAppHeader = CWtRequest::kAppHeaderSize;

// The bytes are joined lowest first, so p needs no alignment and the host's byte order does not
// matter: 01 02 00 00 gives 513.
int Get32FormReply(const uint8_t* p)
{
    return int(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

} // namespace

// 0 also stands for no data or less than a full header, so it proves success only together with
// HasPayload(), as in OpenFirstLine.
int FormReply::GatewayError() const
{
    return data && length >= kAppHeader ? Get32FormReply(data + 15) : 0;
}

const uint8_t* FormReply::Payload() const
{
    return data ? data + kAppHeader : nullptr;
}

int FormReply::PayloadLength() const
{
    if (!data || length <= kAppHeader)
        return 0;
    // The declared length counts only up to the bytes that arrived and fit the buffer: with room
    // for 500, a declared 800 gives 500, and a negative one gives 0.
    const int declared = Get32FormReply(data + 23);
    const int room = std::min(length, CWtRequest::kReplyBufferSize) - kAppHeader;
    return declared < 0 ? 0 : std::min(declared, room);
}

bool FormReply::Open(COrdicom& rows, int structure) const
{
    const int n = PayloadLength();
    if (n <= 0)
        return false;
    return rows.CreateStruct(structure, const_cast<uint8_t*>(Payload()), n) == 0;
}

bool FormReply::OpenFirstLine(COrdicom& rows, int structure) const
{
    // The order matters: rows is asked for its return number and first line only after Open has
    // filled it.
    return HasPayload() && GatewayError() == 0 && Open(rows, structure) && rows.GetReturnNo() == 0 &&
           rows.MoveToLine(1) == 0;
}

std::string RefusalReason(const COrdicom& rows)
{
    char text[COrdicom::kMaxErrorText + 1] = {};
    rows.GetErrmsg(text, sizeof(text));
    // Cut at a whole character.
    int end = 0;
    const int n = int(std::strlen(text));
    // The limit is tested before a character is taken: at 197 bytes a two-byte character would
    // make 199, so the text ends at 197. A step of 0 must leave the loop, or it would never end.
    while (end < n) {
        const int step = plat::CharBytes(936, text + end, n - end);
        if (step <= 0 || end + step > kReasonBytes)
            break;
        end += step;
    }
    return std::string(text, size_t(end));
}

std::string RefusalText(const std::string& fixed, const std::string& joint, const COrdicom& rows)
{
    return fixed + joint + RefusalReason(rows);
}

const char* BrokerJoint(const char* normal, const char* shortForm)
{
    return g_brokerSettings.QSUID == 5 ? shortForm : normal;
}

} // namespace formkit
