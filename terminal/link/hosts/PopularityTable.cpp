/*
 * Turns the last popularity reply it was given into status texts and ranked rows, and writes one
 * of its lists to a user block file. The rows and the block text are built from the same count and
 * look each stock number up in the store at the time of the call, so a stock the store lacks is
 * left out of both. Nothing formatted is kept between calls.
 */
#include "terminal/link/hosts/PopularityTable.h"

#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/StockDataStore.h"

#include "platform/fs/File.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const char* const kPopularityTabNames[kPopularityTabs] = {"当前关注", "持续关注", "当前冷门", "持续冷门", "功能解释"};

const char kPopularityExplanation[] =
    "在线人气: \r\n行情主站采集客户使用本系统的真实情况,按照一定算法统计出股票的当前关注度和持续关注度.\r\n"
    "当前关注度表示股票当前被关注的程度;持续关注度表示股票一直以来被关注的程度.当前关注与当前冷门意义相反,"
    "持续关注与持续冷门意义相反.";

const int CPopularityTable::kColumnWidths[5] = {45, 75, 80, 90, 80};

std::string CPopularityTable::StatusText() const
{
    bool any = false;
    for (int16_t c : m_reply.counts)
        any = any || c > 0;
    if (!any)
        return "数据不够,人气统计失败.";
    // The third value is a time of day in seconds: 34215 prints as 09:30:15.
    const uint32_t t = m_reply.values[2];
    char buf[80];
    std::snprintf(buf, sizeof buf, "就绪.统计时间:%02u:%02u:%02u", t / 3600, t / 60 % 60, t % 60);
    return buf;
}

std::string CPopularityTable::HostText(bool usesUserHost) const
{
    if (usesUserHost)
        return {};
    // The length is bounded by the field, so a name that fills it without a closing zero is still
    // read correctly.
    std::string host(m_reply.text, strnlen(m_reply.text, sizeof m_reply.text));
    if (host.empty())
        host = "无";
    char buf[160];
    std::snprintf(buf, sizeof buf, "主站名:%s 当前在线人数:%d 今日总在线数:%d", host.c_str(),
                  static_cast<int>(m_reply.values[0]), static_cast<int>(m_reply.values[1]));
    return buf;
}

std::vector<std::string> CPopularityTable::Columns(int tab)
{
    const bool current = tab == 0 || tab == 2;
    return {"名次", "股票代码", "股票名称", current ? "当前关注度" : "持续关注度", "关注比重%"};
}

std::vector<PopularityRow> CPopularityTable::Rows(int tab) const
{
    std::vector<PopularityRow> rows;
    if (!m_have || tab < 0 || tab >= 4)
        return rows;
    // Whatever count the host sent, the loops stay within 0..80; a negative count gives no rows.
    const int count = std::clamp<int>(m_reply.counts[tab], 0, 80);
    // The sum also covers entries skipped below for want of a stock record, so the shown shares
    // can add up to less than 100. Values 30, 50 and 20 give the first row "30.000".
    uint64_t sum = 0;
    for (int k = 0; k < count; ++k)
        sum += static_cast<uint32_t>(m_reply.entryValues[tab][k]);
    // When all values are zero this avoids dividing by zero, and each share shows as 0.000.
    if (sum < 1)
        sum = 1;
    CStockDataStore* store = StockStore();
    for (int k = 0; k < count; ++k) {
        const int16_t number = m_reply.numbers[tab][k];
        StockRecord* r = store ? store->GetStock(number) : nullptr;
        if (!r)
            continue;
        PopularityRow row;
        row.number = number;
        // The rank is the place in the host's list, so a skipped stock leaves a gap: 1, 3 when the
        // second is unknown.
        row.rank = std::to_string(k + 1);
        row.code.assign(r->code, strnlen(r->code, sizeof r->code));
        row.name.assign(r->name, strnlen(r->name, sizeof r->name));
        const uint32_t value = static_cast<uint32_t>(m_reply.entryValues[tab][k]);
        row.value = std::to_string(value);
        char share[32];
        std::snprintf(share, sizeof share, "%.3f", double(value) * 100.0 / double(sum));
        row.share = share;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string CPopularityTable::BlockText(int tab) const
{
    std::string out;
    CStockDataStore* store = StockStore();
    if (!m_have || tab < 0 || tab >= 4 || !store)
        return out;
    const int count = std::clamp<int>(m_reply.counts[tab], 0, 80);
    for (int k = 0; k < count; ++k)
        if (StockRecord* r = store->GetStock(m_reply.numbers[tab][k]))
            out += "\r\n" + BlockKeyOf(r);
    return out;
}

bool CPopularityTable::SaveAsBlock(int tab, int blockMinusTwo) const
{
    const std::string path = BlockFilePath(blockMinusTwo + 2);
    return !path.empty() && plat::WriteFileAtomic(path, BlockText(tab));
}
