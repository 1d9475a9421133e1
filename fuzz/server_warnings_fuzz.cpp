// The server's warning conditions and events as the warning windows read
// them: a 4101 body into the condition list, a 4102 body appended to the
// event list (twice, as a repeated batch), then each event's condition
// looked up and each condition's parameters and period shown.

#include "terminal/warnings/WarnRecords.h"

#include "terminal/link/HqProtocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class ServerWarningsNullSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int) override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ServerWarningsNullSender sender;
    static CHqProtocol proto;
    static bool ready = proto.Init(&sender) == 1;
    if (!ready || size < 2)
        return 0;
    // The first byte splits the input into the two bodies.
    const size_t split = 1 + (static_cast<size_t>(data[0]) * (size - 1)) / 255;
    const std::vector<uint8_t> conditions(data + 1, data + split);
    const std::vector<uint8_t> events(data + split, data + size);
    ServerWarnList& list = ServerWarnings();
    list = ServerWarnList{};
    const int n = proto.GetServerWarnings(conditions.empty() ? nullptr : conditions.data(),
                                          static_cast<int>(conditions.size()), list.items, kMaxServerWarnItems);
    list.count = static_cast<int16_t>(n < 0 ? 0 : n);
    ServerMessageStore& store = ServerWarnEvents();
    store = ServerMessageStore{};
    uint8_t batch[kServerMessageBatch * kServerMessageSize];
    const int got = proto.GetMessageList(events.empty() ? nullptr : events.data(), static_cast<int>(events.size()), batch,
                                         kServerMessageBatch);
    store.AppendNew(batch, got);
    store.AppendNew(batch, got);
    size_t shown = 0;
    for (int i = 0; i < store.Count(); ++i) {
        const ServerWarnLookup c = LookupServerWarnCondition(ServerWarnEventAt(store, i).condition);
        shown += c.text.size() + (WarnPeriodName(c.period) ? 1 : 0);
    }
    for (int i = 0; i < ServerWarnConditionCount(); ++i)
        shown += ServerWarnParamText(list.items[i]).size();
    return shown > 0 ? 0 : 0;
}
