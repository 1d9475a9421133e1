// Answers of the order forms as the reply buffer holds them (application
// header, then packed rows): kept as a holdings page and read back line by
// line, read as a quote and its refusal text, bounded by the reply's own
// length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/FormBase.h"
#include "trading/formkit/QuotePanel.h"
#include "trading/link/ReplyText.h"
#include "trading/link/WtSession.h"

// Builds one field dictionary per process, then reads the input as a form's reply in two ways.
// Under structure 1115 it is kept as a page part and reopened line by line; under 103 it is read
// as a quote, refusal text first. Both readings share one buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        for (int id : {140, 141, 123, 200, 201, 203, 204, 205, 100})
            g_wtDict.AddField(id, 1, "f");
        g_wtDict.AddField(1210, 1, "h", 0, 1);
        g_wtDict.AddStruct(1115, {140, 141, 123, 200, 201, 203, 204, 205, 100, 1210});
        std::vector<int> quote = {141, 946, 949, 948, 956, 940, 941, 954, 955};
        for (int id : {946, 949, 948, 956, 940, 941, 954, 955})
            g_wtDict.AddField(id, 1, "q");
        // Four runs of five ids, such as 910 to 914, bring the quote structure to 29 fields; 141
        // was registered above.
        for (int base : {910, 900, 930, 920})
            for (int i = 0; i < 5; ++i) {
                g_wtDict.AddField(base + i, 1, "l");
                quote.push_back(base + i);
            }
        g_wtDict.AddStruct(103, quote);
        return true;
    }();
    (void)ready;
    // Sized exactly to the input, so a memory checker can catch a read past the reply's end.
    std::vector<uint8_t> buffer(data, data + size);
    formkit::FormReply reply;
    reply.data = buffer.data();
    reply.length = int(buffer.size());

    ReplyPartNode parts;
    COrdicom page(&g_wtDict);
    if (reply.GatewayError() == 0 && reply.Open(page, 1115) &&
        AppendReplyPart(parts, reply.Payload(), reply.PayloadLength(), page.GetTotalReturn(), page.GetLineCount())) {
        for (int line = 1; line <= page.GetLineCount() + 1; ++line) {
            COrdicom row(&g_wtDict);
            if (OpenReplyPartLine(parts, row, MakePartAndLine(0, line), 1115)) {
                char text[64];
                row.GetItemValueFromID(140, text, sizeof(text), 0);
            }
        }
    }
    FreeReplyParts(parts);

    COrdicom rows(&g_wtDict);
    if (reply.Open(rows, 103)) {
        formkit::RefusalReason(rows);
        if (rows.MoveToLine(1) == 0) {
            formkit::QuoteData q;
            formkit::ReadQuoteLine(rows, q);
            formkit::LargestVolume(q);
            // The second argument runs from -1 to 11: a size of 13 gives -1, 20 gives 6.
            formkit::ProposedPrice(q, int(size % 13) - 1);
        }
    }
    return 0;
}
