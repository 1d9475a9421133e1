#pragma once
// The short reference text of the order forms: share capital and
// per-share figures of one security from the local base table V0002\base.

#include <cstdint>
#include <string>

struct BaseFinanceRecord {
    char code[7] = {};
    int16_t market = 0;
    float floatShares = 0; // LTAG, 10000 shares
    float reportMonths = 12; // ZBNB
    int16_t region = 0;    // DY
    int16_t industry = 0;  // HY
    // ZGB, GJG, FQRFRG, FRG, BG, HG, ZGG, ZZC, LDZC, GDZC, WXZC, CQTZ, LDFZ,
    // CQFZ, ZBGJJ, JZC, ZYSY, ZYLY, QTLY, YYLY, TZSY, BTSY, YYWSZ, SNSYTZ,
    // LYZE, SHLY, JLY, WFPLY, TZMGJZ
    float figures[29] = {};

    float Figure(const char* name) const;
    void SetCode(const char* code, int market);
};

// programFolder in Windows form with its trailing backslash; empty takes
// the trading client's program folder.
int ReadBaseDbfRecord(BaseFinanceRecord& record, const std::string& programFolder = std::string());
// The summary (GBK, before display conversion), empty when there is
// nothing to show.
std::string BuildFinanceSummary(const BaseFinanceRecord& record, float lastPrice);
// As above, read from the table and converted for display.
void FormatFinanceSummary(BaseFinanceRecord& record, float lastPrice, std::string& out,
                          const std::string& programFolder = std::string());
const char* IndustryName(int hy);
const char* RegionName(int dy);
