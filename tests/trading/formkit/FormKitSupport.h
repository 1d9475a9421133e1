#pragma once
// Packed answers for the form kit's tests: a dictionary of the structures
// the order forms read and the reply buffer as the receive path leaves it.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/FormBase.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"

namespace kittest {

using Row = std::map<int, std::string>;

// The holdings answer 1115 (with one hidden field) and the quote 103.
inline void InstallOrderDictionary()
{
    g_wtDict = CWtDict {};
    g_wtDict.AddField(140, 1, "证券代码", 10);
    g_wtDict.AddField(141, 1, "证券名称", 20);
    g_wtDict.AddField(123, 1, "股东代码", 20);
    g_wtDict.AddField(200, 0, "证券数量", 20);
    g_wtDict.AddField(201, 0, "可用数量", 20);
    g_wtDict.AddField(203, 5, "当前价", 20);
    g_wtDict.AddField(204, 5, "浮动盈亏", 20);
    g_wtDict.AddField(205, 6, "市值", 20);
    g_wtDict.AddField(100, 0, "市场", 4);
    g_wtDict.AddField(1210, 1, "序号", 8, 1);
    g_wtDict.AddStruct(1115, {140, 141, 123, 200, 201, 203, 204, 205, 100, 1210});
    std::vector<int> quote = {141, 946, 949, 948, 956, 940, 941, 954, 955};
    for (int id : {946, 949, 948})
        g_wtDict.AddField(id, 5, "价", 12);
    g_wtDict.AddField(956, 0, "标志", 4);
    for (int id : {940, 941, 954, 955})
        g_wtDict.AddField(id, 1, "文字", 12);
    for (int base : {910, 900, 930, 920})
        for (int i = 0; i < 5; ++i) {
            g_wtDict.AddField(base + i, base % 20 == 10 ? 5 : 0, "档", 12);
            quote.push_back(base + i);
        }
    g_wtDict.AddStruct(103, quote);
}

// Rows packed for a structure, with the answer's header fields.
inline std::vector<uint8_t> Pack(int structure, const std::vector<Row>& rows, int total = 0, int ret = 0,
                                 const std::string& error = {})
{
    std::vector<uint8_t> out(60000);
    COrdicom o(&g_wtDict);
    EXPECT_EQ(o.CreateStruct(structure, out.data(), int(out.size())), 0);
    o.InitBuffer();
    for (const Row& r : rows) {
        for (const auto& [id, value] : r)
            o.SetItemValue(id, value.c_str(), 0);
        o.AddLine();
    }
    o.SetTotalReturn(total);
    o.SetReturnNo(ret);
    if (!error.empty())
        o.SetErrmsg(error.c_str());
    out.resize(size_t(o.GetUsedBufferLen()));
    return out;
}

// An answer as the reply buffer holds it: the application header (with the
// gateway error) and the packed rows.
struct Answer {
    std::vector<uint8_t> buffer;
    formkit::FormReply reply;
    Answer(const std::vector<uint8_t>& rows, int gatewayError = 0)
    {
        buffer.assign(27, 0);
        auto put32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                buffer[size_t(at + i)] = uint8_t(v >> (8 * i));
        };
        put32(15, uint32_t(gatewayError));
        put32(23, uint32_t(rows.size()));
        buffer.insert(buffer.end(), rows.begin(), rows.end());
        reply.data = buffer.data();
        reply.length = int(buffer.size());
    }
};

} // namespace kittest
