/*
 * Supplies the pick window's data: the condition tables and captions behind its tabs, the
 * explanatory note for a chosen row, the texts of one result row, and the saving of results as a
 * block. A tab and a row's code form a note key, which is then looked up in the note file's text.
 * Row texts are computed from a record and a quote alone, while saving goes through the stock
 * store and rewrites the block's file. Nothing here keeps state between calls.
 */
#include "terminal/pick/SmartPickRows.h"

#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/StockDataStore.h"

#include "platform/fs/File.h"
#include "shared/ui/AppMessageBox.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// SmartPickTable hands out a bare pointer without a length, so the empty last row has to stay as
// the end mark. The codes also fix the note keys: SmartPickNoteKey subtracts 201, so renumbering a
// row detaches it from its note.
const PatternCatalogueEntry kBasicConditionRows[17] = {
    {"小盘次新股", 201, 0, 0},       {"中盘次新股", 202, 0, 0},     {"大盘次新股", 203, 0, 0},
    {"小盘绩优股", 204, 0, 0},       {"小盘绩平股", 205, 0, 0},     {"小盘绩差股", 206, 0, 0},
    {"中盘绩优股", 207, 0, 0},       {"中盘绩平股", 208, 0, 0},     {"中盘绩差股", 209, 0, 0},
    {"大盘绩优股", 210, 0, 0},       {"大盘绩平股", 211, 0, 0},     {"大盘绩差股", 212, 0, 0},
    {"亏损股", 213, 0, 0},           {"具股本扩张能力股", 214, 0, 0}, {"具高送配能力股", 215, 0, 0},
    {"具丰厚滚存利润股", 216, 0, 0}, {},
};

const PatternCatalogueEntry kTechnicalConditionRows[7] = {
    {"BIAS买入指示", 301, 0, 0}, {"SAR买入指示", 302, 0, 0},  {"KDJ买入指示", 303, 0, 0},
    {"RSI买入指示", 304, 0, 0},  {"MACD买入指示", 305, 0, 0}, {"MTM买入指示", 306, 0, 0},
    {},
};

const PatternCatalogueEntry* SmartPickTable(int tab)
{
    if (tab >= 0 && tab < kPatternTableCount)
        return PatternTable(tab);
    if (tab == 4)
        return kBasicConditionRows;
    if (tab == 5)
        return kTechnicalConditionRows;
    return nullptr;
}

const char* SmartPickTabCaption(int tab)
{
    if (tab >= 0 && tab < kPatternTableCount)
        return PatternTableCaption(tab);
    return tab == 4 ? "基本指标" : tab == 5 ? "技术指标" : "";
}

// Keys come out six characters long, the width FindCleinfoNote compares: tab 4 with code 204 gives
// JB0003, tab 5 with code 301 gives JS0000.
std::string SmartPickNoteKey(int tab, int code)
{
    char key[16];
    if (tab == 4)
        std::snprintf(key, sizeof key, "JB%04d", code - 201);
    else if (tab == 5)
        std::snprintf(key, sizeof key, "JS%04d", code - 301);
    else
        std::snprintf(key, sizeof key, "XG%04d", code);
    return key;
}

// A line starting with '?' opens a section, and the section's text runs to the next such line or
// the end of the bytes. Only the first section with the key is returned; an unknown key gives an
// empty string.
std::string FindCleinfoNote(const std::string& bytes, const std::string& key)
{
    std::string note;
    bool inside = false, first = true;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '?') {
            if (inside)
                break;
            // The key stands in the line's characters 2 to 7.
            inside = line.substr(1, 6) == key;
            continue;
        }
        if (!inside)
            continue;
        // A flag rather than note.empty() decides on the separator, so blank lines at the start of
        // a note survive.
        if (!first)
            note += "\r\n";
        note += line;
        first = false;
    }
    return note;
}

// A failed read and a missing key both give an empty string; the caller cannot tell them apart.
std::string ReadCleinfoNote(const std::string& path, const std::string& key)
{
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes, size_t(8) << 20))
        return {};
    return FindCleinfoNote(bytes, key);
}

std::array<std::string, 6> SmartPickRowTexts(const StockRecord& record, const QuoteSnapshot& quote, bool isIndex,
                                             int priceDecimals)
{
    std::array<std::string, 6> out;
    out[0].assign(record.code, strnlen(record.code, sizeof record.code));
    out[1].assign(record.name, strnlen(record.name, sizeof record.name));
    char buf[64];
    // Without a last price the previous close stands in, and the change below reads 0.00 instead
    // of -100.
    const bool hasLast = quote.last >= 0.0001f;
    const double price = hasLast ? quote.last : quote.prevClose;
    std::snprintf(buf, sizeof buf, priceDecimals == 3 ? "%8.3f" : "%8.2f", price);
    out[2] = buf;
    if (quote.prevClose > 0.0001f) {
        const double change = hasLast ? (double(quote.last) - quote.prevClose) / quote.prevClose * 100 : 0.0;
        std::snprintf(buf, sizeof buf, "%7.2f", change);
        out[3] = buf;
    }
    const double tradable = record.tradableShares;
    if (!isIndex && tradable * 10000 > 1) {
        // Turnover in percent: lots times lot size over tradable shares, held in units of 10,000.
        // 50,000 lots of 100 with tradable 10,000 give 5,000,000 / 1,000,000 = 5.00.
        std::snprintf(buf, sizeof buf, "%7.2f", double(record.lotSize) * quote.volume / (tradable * 100));
        out[4] = buf;
    }
    const double shares = record.finance[FIN_ZGB];
    const double months = record.reportMonths;
    // No report period, no yearly figure: the ratio stays empty, never infinite.
    if (!isIndex && shares > 1 && months > 0) {
        // Scales the profit to twelve months: 3,000 over 3 months on 10,000 shares is 1.2 a share,
        // so a price of 24 shows 20.00. A loss leaves the column empty.
        const double eps = double(record.finance[FIN_JLY]) * 12 / months / shares;
        if (eps > 0.0001 && price > 0.0001 && std::isfinite(eps)) {
            std::snprintf(buf, sizeof buf, "%7.2f", price / eps);
            out[5] = buf;
        }
    }
    return out;
}

int WriteSmartPickBlock(const int16_t* numbers, int count, int block)
{
    static const char* const kSaveError = "存盘错误,不能将选股结果存盘!可能无写权限或系统资源不足!";
    CStockDataStore* store = StockStore();
    // Block numbers start at -2, hence the shift by 2; anything lower gets no path and ends in the
    // error message.
    const std::string path = block >= -2 ? BlockFilePath(block + 2) : std::string();
    if (!store || path.empty()) {
        AppMessageBox(nullptr, kSaveError, MB_OK | MB_ICONWARNING);
        return 0;
    }
    std::string out;
    for (int i = 0; numbers && i < count; ++i)
        if (const StockRecord* r = numbers[i] >= 0 ? store->GetStock(numbers[i]) : nullptr)
            out += BlockKeyOf(r) + "\r\n";
    // Members of extended markets cannot be among the results while those
    // markets are switched off; they are the user's and stay in the block.
    if (!TableState().extMarketOn) {
        // Must be read before the write below replaces the file. The kept lines end up after the
        // new results.
        std::vector<BlockLine> old;
        ReadBlockLines(path, old);
        for (const BlockLine& l : old)
            if (l.parsed && l.market != 0 && l.market != 1 && l.raw.find('#') != std::string::npos)
                out += l.raw + "\r\n";
    }
    if (!plat::WriteFileAtomic(path, out)) {
        AppMessageBox(nullptr, kSaveError, MB_OK | MB_ICONWARNING);
        return 0;
    }
    if (BlockViews* views = BlockViews::Get())
        views->ShowBlockInGrid(block);
    return 1;
}
