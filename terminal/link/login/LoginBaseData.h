#pragma once
// What the login keeps of the code tables and base data it downloaded: the
// code-table caches hq_cache\<m>ex.tnf with the per-market caches they
// index, the batches of securities whose finance or capital-change data
// are fetched, base.dbf and the version maps. Every function works on the
// user folder it is given (Windows form, ending in a backslash), because
// no security store exists yet while the login runs.

#include "terminal/market/StockRecord.h"
#include "terminal/link/HqProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

// The market's cached table was downloaded from this host and port, and
// holds the server's date and a version of the same hundred.
bool CodeTableCachedCurrent(const std::string& userDir, int market, const std::string& host, int port,
                            int32_t date, int32_t version);

// Writes both markets' hq_cache\<m>ex.tnf (header, then the records) and
// starts their caches afresh: zst_cache\ emptied, the history tick index
// cleared, <m>.TCU and <m>.TH2 deleted (Shenzhen also bigvol.dat and
// tmp\clecache.tmp), <m>.TFZ, <m>.TIK and <m>.TBS zeroed for the count.
// failed[m] is set for a market whose file could not be written; false
// when either failed.
bool SaveCodeTables(const std::string& userDir, const std::string& host, int port, const HqCodeTableInfo& info,
                    const std::vector<StockRecord> tables[2], bool failed[2]);

// Where a batch builder resumes: phase 0 Shenzhen, 1 Shanghai, then done.
struct BaseBatchCursor {
    int16_t phase = 0;
    int16_t cursor = 0;
};

// Securities with a positive base-data (or, capital, capital-change)
// version still to fetch.
int CountBaseDataPending(const std::vector<StockRecord> tables[2], bool capital);
// Up to maxKeys such securities from the cursor into keys; the cursor moves
// past them. 0 when none is left.
int NextBaseBatch(const std::vector<StockRecord> tables[2], BaseBatchCursor& cursor, bool capital, int maxKeys,
                  HqSecurityKey* keys);

constexpr int kFinanceBatch = 50;
constexpr int kCapitalBatch = 20;

// Rewrites the rows of the securities with a positive base-data version
// in hq_cache\base.dbf and appends those without a row; a written
// security's version is negated. A missing table is created with the
// columns the loader reads, so a first login keeps what it fetched.
// False when the table could not be opened or written.
bool WriteBaseDbf(const std::string& userDir, std::vector<StockRecord> tables[2]);

// The extended market's caches: hq_cache\dscode.dat starts with the first
// 31 bytes of the server's code-table header, then the 64-byte codes;
// hq_cache\dstime.dat holds the 18-byte trading times. The codes are
// current when the header is the server's and every announced code is
// there; the times when the header is the server's and every announced
// record is there.
constexpr int kDsCodeHeaderBytes = 31;
void DsCachesCurrent(const std::string& userDir, const HqDsHeader& server, bool* codes, bool* times);
// Starts (first) or continues a cache file with records; false when it
// cannot be written.
bool WriteDsCodes(const std::string& userDir, const HqDsHeader& server, bool first, const ExtCodeRecord* records,
                  int count);
bool WriteDsTimes(const std::string& userDir, bool first, const ExtMarketTimes* records, int count);
// hq_cache\dsmarket.dat from the extended-market table.
bool WriteDsMarkets(const std::string& userDir);

// hq_cache\base.map (capital false) or hq_cache\gbbq.map: one line per
// security with a non-zero version, "%-6s%-6d\r\n" of code and absolute
// version, Shenzhen first.
bool WriteVersionMap(const std::string& userDir, const std::vector<StockRecord> tables[2], bool capital);
