/*
 * Turns the holdings and journal files a trading client leaves behind into the first user's own
 * files. TakeOverHostData reads the counter's word list into the shared CounterMapTable, converts
 * the rows in place and writes them to the first set of user paths. The journal conversion
 * searches that table, so the mapping has to be read before any row is converted. At the end the
 * client's files are deleted, whether or not they were taken over.
 */
#include "account_plugin/core/HostDataTakeOver.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/data/RecordFile.h"
#include "account_plugin/data/TextFields.h"

#include "platform/fs/FileOps.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Compared after the mapping, so these are the plug-in's codes and not the counter's texts; a row
// with one of them becomes a cash row.
const char* const kMoneyCodes[] = {"2001", "2005", "2002", "2006", "2010", "2009", "2013", "2041", "2042", "2015"};
const char* const kSubscriptionPrefixes[] = {"730", "737", "740", "741", "743", "745"};

// Compares characters directly. Bytes of Chinese text, negative where char is signed, match none
// of these and stay inside their word.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

std::vector<CounterMapRow>& CounterMapTable()
{
    static std::vector<CounterMapRow> table;
    return table;
}

// Index 0 means that ConvertHostJournalRow applies no counter-specific rule.
int CounterIndex(const char* counterName)
{
    const std::string name = counterName ? counterName : "";
    if (EqualsNoCase(name, "Ulvaro接口"))
        return 1;
    if (EqualsNoCase(name, "Vesk2.0接口"))
        return 2;
    return 0;
}

bool ReadCounterMapFile(const std::string& path)
{
    std::string text;
    if (!plat::ReadWholeFile(path, text, size_t(1) << 24))
        return false;
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        // Blanks at the end of the file leave start at the text's end; this test keeps them from
        // adding an empty word.
        if (i > start)
            words.emplace_back(text, start, i - start);
    }
    // Ten words give rows from words 0 to 3 and 4 to 7; the last two are dropped.
    for (size_t w = 0; w + 4 <= words.size(); w += 4) {
        CounterMapRow row;
        for (int c = 0; c < 4; ++c)
            row.column[c] = words[w + size_t(c)];
        CounterMapTable().push_back(std::move(row));
    }
    return true;
}

void ConvertHostJournalRow(JournalRecord& row, int counterIndex)
{
    std::string business = FieldString(row.business);
    // The counter's own text is saved in the name before the business field receives the mapped
    // code.
    CopyTextField(row.name, business);
    for (const CounterMapRow& m : CounterMapTable()) {
        if (counterIndex == 1 && EqualsNoCase(business, "资金余额"))
            row.kind = kKindCash;
        if (EqualsNoCase(business, m.column[0]) || EqualsNoCase(business, m.column[1])) {
            // Cut to leave room for the terminator in the business field. The first matching row
            // wins.
            business = CutWholeChars(m.column[2], sizeof row.business - 1);
            break;
        }
    }
    for (const char* money : kMoneyCodes)
        if (EqualsNoCase(business, money))
            row.kind = kKindCash;
    AddUnknownBusinessCode(business, FieldString(row.name));
    if (counterIndex == 1 || counterIndex == 2)
        for (const char* prefix : kSubscriptionPrefixes)
            if (std::memcmp(row.code, prefix, 3) == 0) {
                row.kind = kKindCash;
                // Neither new code is "4011" or "4012", so the sign rules below leave these rows
                // alone.
                business = business == "4012" ? "4021" : "4034";
                break;
            }
    // Code "4011" makes the quantity negative and "4012" positive: 300 becomes -300 and -300
    // becomes 300. INT32_MIN has no positive counterpart in 32 bits, so it is moved to the nearest
    // value that fits.
    if (business == "4011")
        row.quantity = row.quantity == INT32_MIN ? INT32_MIN + 1 : -std::abs(row.quantity);
    else if (business == "4012")
        row.quantity = row.quantity == INT32_MIN ? INT32_MAX : std::abs(row.quantity);
    CopyTextField(row.business, business);
}

void ConvertHostHoldingRow(HoldingRecord& row)
{
    if (row.kind == kKindCash)
        return;
    // The client writes a 32-bit cost at 24, the held quantity at 28 and
    // the available one at 32; the account keeps the held one.
    const char* bytes = reinterpret_cast<const char*>(&row);
    int32_t cost = 0, held = 0;
    // Both values are copied out before anything is written. The 64-bit cost covers the bytes of
    // the held quantity too, so storing it first would destroy that quantity.
    std::memcpy(&cost, bytes + offsetof(HoldingRecord, costPrice), sizeof cost);
    std::memcpy(&held, bytes + offsetof(HoldingRecord, costPrice) + sizeof cost, sizeof held);
    row.costPrice = cost;
    row.quantity = held;
}

void TakeOverHostData(CBrokerData& data, const char* counterName, const char* holdingsPath, const char* journalPath)
{
    CAccountStore* store = data.AccountStore();
    if (store && !store->Paths().empty()) {
        const int counter = CounterIndex(counterName);
        // The counter's name becomes a file name in the program folder.
        ReadCounterMapFile(data.ProgramFolder() + SafeFolderName(counterName ? counterName : "") + ".dat");
        const UserPathSet& paths = store->Paths().front();
        bool opened = false;
        if (holdingsPath) {
            std::vector<HoldingRecord> holdings = ReadRecordFile<HoldingRecord>(holdingsPath, &opened);
            // An empty file that opens replaces the user's holdings with none; one that can't be
            // opened leaves the present file untouched.
            if (opened) {
                for (HoldingRecord& r : holdings)
                    ConvertHostHoldingRow(r);
                WriteRecordFile(paths.holdings, holdings);
            }
        }
        opened = false;
        std::vector<JournalRecord> rows = ReadRecordFile<JournalRecord>(journalPath ? journalPath : "", &opened);
        if (opened) {
            for (JournalRecord& r : rows)
                ConvertHostJournalRow(r, counter);
            WriteRecordFile(paths.journal, rows);
        }
    }
    // Outside the block above, so the files also go in broker mode and when they couldn't be read.
    if (holdingsPath)
        DeleteFileA(holdingsPath);
    if (journalPath)
        DeleteFileA(journalPath);
}
