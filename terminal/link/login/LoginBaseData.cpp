/*
 * Turns what the login downloaded into files under the user folder's hq_cache and decides whether
 * cached copies still match the server. The code tables are saved first; their records then carry
 * the state of the later steps in the sign of a version: positive is still to fetch, zero is
 * nothing, negative is stored. The batch builder picks the positive ones, the base.dbf writer
 * negates those it stored, and the map writer takes absolute values, so it gives the same text
 * before and after. The extended market's caches are written separately, chunk by chunk, and
 * judged by header and size.
 */
#include "terminal/link/login/LoginBaseData.h"

#include "outside/tabulo/Tabulo.h"
#include "platform/fs/Path.h"
#include "terminal/market/MarketCache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <utility>

namespace {

// The header is written and read as raw bytes, so the records begin at byte 50 of the file. A
// change of member or padding that moves them stops the build here.
constexpr int kTnfHeaderBytes = 50;
static_assert(sizeof(CodeTableHeader) == kTnfHeaderBytes);

// Market 0 gives sz and any other number sh, so market 0's table is hq_cache\szex.tnf.
const char* Prefix(int market) { return market == 0 ? "sz" : "sh"; }

// Paths are put together in Windows form and converted here, just before the file system or a
// stream takes them.
std::string Native(const std::string& userDir, const std::string& rel)
{
    return plat::ToNativePath(userDir + rel);
}

// Written beside the file and renamed over it, so a write that fails part
// way keeps the old file whole (a cut code table with a current header would
// pass the next login's check).
bool WriteFile(const std::string& path, const void* data, size_t size)
{
    const std::string part = path + ".part";
    bool ok;
    {
        // The inner block closes the stream before the rename, so the file is complete and no
        // longer open when it takes its final name.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        if (size)
            out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Buffered bytes may fail only when they reach the disk; flushing first lets the state
        // read next include that failure.
        out.flush();
        ok = static_cast<bool>(out);
    }
    if (!ok || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

// Reads at most six bytes, so a code that fills its field without a closing zero is still bounded,
// and a shorter one ends at its zero.
std::string Code(const StockRecord& r) { return std::string(r.code, strnlen(r.code, 6)); }

// Takes blanks and tabs off both ends, since table fields come padded to their width. Text of
// nothing but blanks ends up empty.
std::string TrimLoginBaseData(const char* text)
{
    std::string s(text);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return s.substr(i);
}

// The columns of a table the login creates: what the loader reads.
std::vector<DBFFIELD> BaseColumns()
{
    std::vector<DBFFIELD> cols;
    auto add = [&](const char* name, char type, int length, int decimals) {
        DBFFIELD f{};
        std::snprintf(f.name, sizeof f.name, "%s", name);
        f.type = type;
        f.length = length;
        f.decimals = decimals;
        cols.push_back(f);
    };
    add("GPDM", 'C', 6, 0);
    add("SC", 'N', 1, 0);
    add("LTAG", 'N', 20, 6);
    add("GXRQ", 'N', 8, 0);
    add("SSDATE", 'N', 8, 0);
    add("DY", 'N', 6, 0);
    add("HY", 'N', 6, 0);
    add("ZBNB", 'N', 2, 0);
    // The finance columns follow in kFinanceColumns order. SetRow finds them through the same
    // array, so a column added there reaches both the new table and the rows.
    for (int f = 0; f < FIN_COUNT; ++f)
        add(kFinanceColumns[f], 'N', 20, 6);
    return cols;
}

// Builds the row in the table's record buffer only; the caller stores it with WriteDbf, either
// over the row just read or as a new one.
void SetRow(DBFINFO* dbf, const StockRecord& r, int market)
{
    BlankRecord(dbf);
    char text[64];
    PrevFieldStr(dbf, "GPDM", Code(r).c_str());
    std::snprintf(text, sizeof text, "%d", market);
    PrevFieldStr(dbf, "SC", text);
    std::snprintf(text, sizeof text, "%f", static_cast<double>(r.tradableShares));
    PrevFieldStr(dbf, "LTAG", text);
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(r.financeDate));
    PrevFieldStr(dbf, "GXRQ", text);
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(r.listingDate));
    PrevFieldStr(dbf, "SSDATE", text);
    std::snprintf(text, sizeof text, "%d", r.region);
    PrevFieldStr(dbf, "DY", text);
    std::snprintf(text, sizeof text, "%d", r.industry);
    PrevFieldStr(dbf, "HY", text);
    // Rounds to a whole number at least two characters wide, matching the ZBNB column: 9 becomes a
    // blank and 9, 12 stays 12.
    std::snprintf(text, sizeof text, "%2.0f", static_cast<double>(r.reportMonths));
    PrevFieldStr(dbf, "ZBNB", text);
    // The table holds the money figures (ZZC to WFPLY) in thousands, the
    // records in ten thousands (the table's reader takes a tenth of them):
    // written as they are, every restart would show a tenth of the figures.
    for (int f = 0; f < FIN_COUNT; ++f) {
        // A ZZC of 250 in the record is written as 2500.000000, and the reader's tenth gives 250
        // again. Figures outside the range go out unscaled. The test relies on the FIN_ constants
        // from ZZC to WFPLY staying consecutive.
        const double scale = f >= FIN_ZZC && f <= FIN_WFPLY ? 10.0 : 1.0;
        std::snprintf(text, sizeof text, "%f", static_cast<double>(r.finance[f]) * scale);
        PrevFieldStr(dbf, kFinanceColumns[f], text);
    }
}

} // namespace

bool CodeTableCachedCurrent(const std::string& userDir, int market, const std::string& host, int port,
                            int32_t date, int32_t version)
{
    std::ifstream in(Native(userDir, std::string("hq_cache\\") + Prefix(market) + "ex.tnf"), std::ios::binary);
    CodeTableHeader h{};
    // A missing file or one shorter than the header counts as not current. The records behind the
    // header are not looked at.
    if (!in || !in.read(reinterpret_cast<char*>(&h), sizeof h))
        return false;
    const std::string held(h.host, strnlen(h.host, sizeof h.host));
    // The last two digits of the version are ignored: 1234 and 1299 both give 12 and match, while
    // 1300 gives 13 and does not.
    return held == host && h.port == port && h.dataDate == date && h.version / 100 == version / 100;
}

bool SaveCodeTables(const std::string& userDir, const std::string& host, int port, const HqCodeTableInfo& info,
                    const std::vector<StockRecord> tables[2], bool failed[2])
{
    std::error_code ec;
    std::filesystem::create_directories(Native(userDir, "hq_cache"), ec);
    bool ok = true;
    for (int m = 0; m < 2; ++m) {
        failed[m] = false;
        CodeTableHeader h{};
        std::snprintf(h.host, sizeof h.host, "%s", host.c_str());
        h.port = static_cast<uint16_t>(port);
        h.dataDate = m == 0 ? info.szDate : info.shDate;
        h.version = m == 0 ? info.szVersion : info.shVersion;
        // Header and records go into one buffer so that WriteFile replaces the table as a unit,
        // never a new header over old records.
        std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
        bytes.append(reinterpret_cast<const char*>(tables[m].data()), tables[m].size() * sizeof(StockRecord));
        const std::string pre = std::string("hq_cache\\") + Prefix(m);
        if (!WriteFile(Native(userDir, pre + "ex.tnf"), bytes.data(), bytes.size())) {
            failed[m] = true;
            ok = false;
            // A market whose table was not replaced keeps its caches, because they still belong to
            // the old table. The other market is handled all the same.
            continue;
        }
        // Whatever the caches held was indexed by the old table.
        const std::string zst = Native(userDir, "zst_cache");
        // The folder serves both markets, so either table's change empties it. If it does not
        // exist, the error code form yields an empty iteration instead of an exception.
        for (const auto& e : std::filesystem::directory_iterator(zst, ec))
            std::filesystem::remove_all(e.path(), ec);
        ClearHistoryTickIndex();
        // Deleting a file that is not there is no error, so a first login passes through here
        // unharmed.
        std::filesystem::remove(Native(userDir, pre + ".TCU"), ec);
        std::filesystem::remove(Native(userDir, pre + ".TH2"), ec);
        if (m == 0) {
            std::filesystem::remove(Native(userDir, "hq_cache\\bigvol.dat"), ec);
            std::filesystem::remove(Native(userDir, "tmp\\clecache.tmp"), ec);
        }
        // One zeroed index entry for each record of the new table: 3 securities give 3 entries,
        // and an empty table gives empty files.
        const std::string zero(tables[m].size() * sizeof(CacheIndexEntry), '\0');
        for (const char* ext : {".TFZ", ".TIK", ".TBS"})
            WriteFile(Native(userDir, pre + ext), zero.data(), zero.size());
    }
    return ok;
}

int CountBaseDataPending(const std::vector<StockRecord> tables[2], bool capital)
{
    // Versions 5, 0 and -3 count as one: zero has nothing to fetch and a negative one was already
    // stored by WriteBaseDbf.
    int n = 0;
    for (int m = 0; m < 2; ++m)
        for (const StockRecord& r : tables[m])
            n += (capital ? r.capitalVersion : r.baseVersion) > 0;
    return n;
}

int NextBaseBatch(const std::vector<StockRecord> tables[2], BaseBatchCursor& c, bool capital, int maxKeys,
                  HqSecurityKey* keys)
{
    int n = 0;
    // The keys array must have room for maxKeys entries. One batch may hold securities of both
    // markets, because reaching the end of the first table does not end the batch.
    while (c.phase < 2 && n < maxKeys) {
        const std::vector<StockRecord>& t = tables[c.phase];
        // Also covers an empty table, which is passed over without a key.
        if (c.cursor >= static_cast<int>(t.size())) {
            ++c.phase;
            c.cursor = 0;
            continue;
        }
        // The cursor advances before the version is tested, so a skipped security is not looked at
        // again. With versions 4, 0 and 7 the first and third become keys and the cursor stands at
        // 3.
        const StockRecord& r = t[static_cast<size_t>(c.cursor++)];
        if ((capital ? r.capitalVersion : r.baseVersion) <= 0)
            continue;
        // Clears the whole key first, so bytes not set below do not carry over from an earlier
        // batch.
        keys[n] = HqSecurityKey{};
        keys[n].market = static_cast<uint8_t>(c.phase);
        std::memcpy(keys[n].code, r.code, 6);
        ++n;
    }
    return n;
}

bool WriteBaseDbf(const std::string& userDir, std::vector<StockRecord> tables[2])
{
    // OpenBase and CreateBase are given the Windows form, while the file system calls below use
    // the converted path.
    const std::string path = userDir + "hq_cache\\base.dbf";
    DBFINFO dbf;
    if (OpenBase(&dbf, path.c_str(), DBF_MODE_READWRITE) != 0) {
        std::error_code ec;
        if (std::filesystem::exists(Native(userDir, "hq_cache\\base.dbf"), ec))
            return false; // there, but not a table: left as it is
        std::filesystem::create_directories(Native(userDir, "hq_cache"), ec);
        if (CreateBase(&dbf, path.c_str(), BaseColumns()) != 0)
            return false;
    }
    // Marks by position which securities got a row in this run. It stops a second row for the same
    // security, selects those to append, and at the end selects the versions to negate.
    std::vector<bool> written[2];
    for (int m = 0; m < 2; ++m)
        written[m].assign(tables[m].size(), false);
    // Both markets may use a code: a row's market column tells them apart;
    // a row without one takes Shenzhen first.
    std::unordered_map<std::string, int> index[2];
    // Looking codes up in a map avoids searching both tables for every row. For a code that occurs
    // twice in one market, emplace keeps the first position.
    for (int m = 0; m < 2; ++m)
        for (size_t i = 0; i < tables[m].size(); ++i)
            index[m].emplace(Code(tables[m][i]), static_cast<int>(i));
    // Returns the position in the table, or -1 when the code is unknown; market is set only on a
    // hit. A negative rowMarket searches both markets.
    auto find = [&](const std::string& code, int rowMarket, int& market) -> int {
        for (int m = 0; m < 2; ++m) {
            if (rowMarket >= 0 && rowMarket != m)
                continue;
            const auto it = index[m].find(code);
            if (it != index[m].end()) {
                market = m;
                return it->second;
            }
        }
        return -1;
    };
    // Rows are numbered from 1, and the count is taken before anything is appended, so the loop
    // visits only the rows that were already there.
    const long rows = GetRecordCount(&dbf);
    char text[256];
    for (long row = 1; row <= rows; ++row) {
        if (ReadDbf(&dbf, row) < 0)
            break;
        GetFieldStr(&dbf, "GPDM", text, sizeof text);
        const std::string code = TrimLoginBaseData(text);
        // -1 means the row names no market, either because the column is missing or because it
        // holds something other than 0 or 1.
        int rowMarket = -1;
        if (GetFieldStr2(&dbf, "SC", text, sizeof text) >= 0) {
            const std::string sc = TrimLoginBaseData(text);
            if (sc == "0" || sc == "1")
                rowMarket = sc[0] - '0';
        }
        int m = 0;
        const int i = find(code, rowMarket, m);
        // Rows of unknown securities, repeated rows and rows without newly fetched data stay as
        // they are.
        if (i < 0 || written[m][static_cast<size_t>(i)] || tables[m][static_cast<size_t>(i)].baseVersion <= 0)
            continue;
        SetRow(&dbf, tables[m][static_cast<size_t>(i)], m);
        WriteDbf(&dbf, row);
        written[m][static_cast<size_t>(i)] = true;
    }
    for (int m = 0; m < 2; ++m)
        for (size_t i = 0; i < tables[m].size(); ++i)
            if (!written[m][i] && tables[m][i].baseVersion > 0) {
                SetRow(&dbf, tables[m][i], m);
                // Row number -1 appends the record instead of overwriting one.
                WriteDbf(&dbf, -1);
                written[m][i] = true;
            }
    // The versions are negated only after the table closed without error. After a failure they
    // stay positive, so the securities still count as pending.
    if (CloseBase(&dbf) != 0)
        return false;
    // Negating keeps the number while taking the security out of the pending count: 12 becomes
    // -12, and base.map still shows 12.
    for (int m = 0; m < 2; ++m)
        for (size_t i = 0; i < tables[m].size(); ++i)
            if (written[m][i])
                tables[m][i].baseVersion = static_cast<int16_t>(-tables[m][i].baseVersion);
    return true;
}

void DsCachesCurrent(const std::string& userDir, const HqDsHeader& server, bool* codes, bool* times)
{
    *codes = *times = false;
    std::string held;
    std::ifstream in(Native(userDir, "hq_cache\\dscode.dat"), std::ios::binary);
    char head[kDsCodeHeaderBytes];
    if (!in || !in.read(head, sizeof head) ||
        std::memcmp(head, &server, kDsCodeHeaderBytes) != 0)
        return;
    std::error_code ec;
    // The size must match exactly: 100 announced codes need 31 + 100 * 64 = 6431 bytes. Widening
    // before the multiplication keeps large counts from overflowing.
    const auto codeBytes = std::filesystem::file_size(Native(userDir, "hq_cache\\dscode.dat"), ec);
    *codes = !ec && codeBytes == kDsCodeHeaderBytes + uintmax_t(server.codes) * sizeof(ExtCodeRecord);
    // dstime.dat has no header of its own, so it relies on the header check of dscode.dat above;
    // 10 records need 180 bytes.
    const auto timeBytes = std::filesystem::file_size(Native(userDir, "hq_cache\\dstime.dat"), ec);
    *times = !ec && timeBytes == uintmax_t(server.times) * sizeof(ExtMarketTimes);
}

namespace {

// Writes straight into the cache file, since it grows over several calls. A file left short by a
// broken download is caught by the size check in DsCachesCurrent.
bool WriteOrAppend(const std::string& path, bool first, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | (first ? std::ios::trunc : std::ios::app));
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

} // namespace

bool WriteDsCodes(const std::string& userDir, const HqDsHeader& server, bool first, const ExtCodeRecord* records,
                  int count)
{
    std::error_code ec;
    std::filesystem::create_directories(Native(userDir, "hq_cache"), ec);
    std::string bytes;
    // Only the first call writes the header. A first call without records still leaves a file
    // holding just the header.
    if (first)
        bytes.assign(reinterpret_cast<const char*>(&server), kDsCodeHeaderBytes);
    if (count > 0)
        bytes.append(reinterpret_cast<const char*>(records), static_cast<size_t>(count) * sizeof(ExtCodeRecord));
    return WriteOrAppend(Native(userDir, "hq_cache\\dscode.dat"), first, bytes);
}

bool WriteDsTimes(const std::string& userDir, bool first, const ExtMarketTimes* records, int count)
{
    std::error_code ec;
    std::filesystem::create_directories(Native(userDir, "hq_cache"), ec);
    // Records only, without a header; a first call with none empties the file.
    std::string bytes;
    if (count > 0)
        bytes.assign(reinterpret_cast<const char*>(records), static_cast<size_t>(count) * sizeof(ExtMarketTimes));
    return WriteOrAppend(Native(userDir, "hq_cache\\dstime.dat"), first, bytes);
}

bool WriteDsMarkets(const std::string& userDir)
{
    const ExtMarketTable& t = ExtMarkets();
    std::error_code ec;
    std::filesystem::create_directories(Native(userDir, "hq_cache"), ec);
    // The count is held to 0 to 64 before it becomes a byte size: -1 writes an empty file and 70
    // writes 64 records.
    return WriteFile(Native(userDir, "hq_cache\\dsmarket.dat"), t.records,
                     static_cast<size_t>(std::clamp(t.count, 0, 64)) * sizeof(ExtMarketRecord));
}

bool WriteVersionMap(const std::string& userDir, const std::vector<StockRecord> tables[2], bool capital)
{
    std::string text;
    char line[64];
    for (int m = 0; m < 2; ++m)
        for (const StockRecord& r : tables[m]) {
            const int v = capital ? r.capitalVersion : r.baseVersion;
            if (v == 0)
                continue;
            // Both fields are padded on the right: code 000001 with version -12 gives 000001, then
            // 12 and four blanks, then the line end, 14 bytes in all.
            std::snprintf(line, sizeof line, "%-6s%-6d\r\n", Code(r).c_str(), std::abs(v));
            text += line;
        }
    return WriteFile(Native(userDir, capital ? "hq_cache\\gbbq.map" : "hq_cache\\base.map"), text.data(),
                     text.size());
}
