#pragma once
// The online popularity statistics as the popularity window shows them: the
// host's four lists (current and persistent attention, current and
// persistent neglect) turned into ranked rows with their shares, the status
// and host lines, and the save of a list into a user block. GUI thread only.

#include "terminal/link/HqProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

// The five tabs; the last one explains the statistics.
constexpr int kPopularityTabs = 5;
constexpr int kPopularityExplainTab = 4;
extern const char* const kPopularityTabNames[kPopularityTabs];
extern const char kPopularityExplanation[];

struct PopularityRow {
    std::string rank;  // "%d" from 1
    std::string code;
    std::string name;  // as the table holds it (display script)
    std::string value; // decimal
    std::string share; // value * 100 / sum, "%.3f"
    int16_t number = -1;
};

class CPopularityTable {
public:
    // Takes a reply that parsed.
    void Take(const HqPopularity& reply) { m_reply = reply; m_have = true; }
    bool HasReply() const { return m_have; }
    const HqPopularity& Reply() const { return m_reply; }

    // "就绪.统计时间:%02d:%02d:%02d" when any list holds entries, else
    // "数据不够,人气统计失败.".
    std::string StatusText() const;
    // "主站名:%s 当前在线人数:%d 今日总在线数:%d" (an empty name is "无"),
    // empty when the terminal logs in through the user-verification host.
    std::string HostText(bool usesUserHost) const;

    // Column titles of a tab (the fourth depends on the statistic).
    static std::vector<std::string> Columns(int tab);
    static const int kColumnWidths[5];

    // The rows of tabs 0..3; none for the explanation tab or before a reply.
    std::vector<PopularityRow> Rows(int tab) const;

    // The block file's text for a tab: a line break before every entry.
    std::string BlockText(int tab) const;
    // Rewrites the user block (its number minus 2, as the block chooser
    // reports it). False when the block has no safe file or the file cannot
    // be written; the old file then stays as it was.
    bool SaveAsBlock(int tab, int blockMinusTwo) const;

private:
    HqPopularity m_reply;
    bool m_have = false;
};
