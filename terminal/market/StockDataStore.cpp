/*
 * Keeps the securities of Shenzhen and Shanghai and of the extended markets in memory, with their
 * quotes, deep books, order queues and marks, and answers look-ups by number, code or record
 * pointer. LoadStockTables reads both code tables with their caches, builds hash indexes over the
 * codes and then adds the base data, blocks and marks that rely on those tables; the destructor
 * writes the caches back. One numbering joins everything: Shenzhen positions first, Shanghai after
 * them, extended securities from kExtNumberBase. Switches and dates shared with other code live in
 * TableState(), and StockStore() gives the current store. The last part turns GBK names into spell
 * letters, which the extended-market loader uses.
 */
#include "terminal/market/StockDataStore.h"

#include "terminal/market/CoreGlobals.h"
#include "terminal/market/KeyValueStore.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockKind.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "terminal/market/UserNotice.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <strings.h>
#include <unordered_map>

namespace {

// A GBK lead byte (as plat::IsLeadByte(936, b) tells, here without the
// call for every byte of every name).
bool GbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Steps through the text a whole character at a time, so a lead byte is judged only where a
// character starts. The bytes 41 B0 end as just 41, while 41 B0 A1 stays as it is.
void DropLoneLeadByte(char* text)
{
    size_t i = 0;
    while (text[i]) {
        if (GbkLead(static_cast<unsigned char>(text[i]))) {
            if (!text[i + 1]) {
                text[i] = 0;
                return;
            }
            // The second byte can itself lie in the lead-byte range, so both have to be passed
            // over or the walk would fall out of step.
            i += 2;
        } else {
            ++i;
        }
    }
}

// The store StockStore() hands out, not owned here: the constructor sets it and the destructor
// clears it. It is null before the first store exists.
CStockDataStore* g_store = nullptr;

// The records of a code table start at this offset, and the record count is worked out from the
// file length less this size.
constexpr int kTnfHeaderSize = 50;

void WarnStockDataStore(const char* text, UINT icon = MB_ICONWARNING)
{
    AskUser(nullptr, text, MB_OK | icon);
}

// Length of a fixed text field: up to its first NUL, never past the field.
size_t FieldLength(const char* field, size_t width)
{
    const void* nul = std::memchr(field, 0, width);
    return nul ? static_cast<const char*>(nul) - field : width;
}

// Reads up to size bytes from where f is; the count read. The rest of the
// buffer stays as it was.
size_t ReadOn(plat::File& f, void* buffer, size_t size)
{
    // One Read may give fewer bytes than asked for, so reading goes on until the buffer is full or
    // a read gives nothing. Capping each request at 1 << 30 keeps the cast to UINT from losing
    // bits of a larger size.
    size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < size) {
        UINT got = f.Read(p + done, static_cast<UINT>(std::min<size_t>(size - done, 1u << 30)));
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// The same at offset.
size_t ReadUpTo(plat::File& f, int64_t offset, void* buffer, size_t size)
{
    // A seek that fails counts as nothing read, so callers need only compare the returned count.
    return f.Seek(offset, plat::File::begin) < 0 ? 0 : ReadOn(f, buffer, size);
}

// True only when the whole block arrived. After false the buffer may already hold the bytes that
// did arrive, so it should not be used.
bool ReadAtStockDataStore(plat::File& f, int64_t offset, void* buffer, size_t size)
{
    return ReadUpTo(f, offset, buffer, size) == size;
}

bool WriteAll(plat::File& f, const void* data, size_t size)
{
    return size == 0 || f.Write(data, static_cast<UINT>(size));
}

// A new file of size zero bytes; false when it cannot be written.
bool CreateZeroedFile(const std::string& path, size_t size)
{
    plat::File f;
    if (!f.Open(path, plat::File::modeCreate | plat::File::modeWrite | plat::File::typeBinary))
        return false;
    static const char zeros[64 * 1024] = {};
    // The last step writes only what is left: for a size of 100,000 bytes the steps write 65,536
    // and then 34,464.
    for (size_t done = 0; done < size; done += sizeof zeros)
        if (!WriteAll(f, zeros, std::min(sizeof zeros, size - done)))
            return false;
    return true;
}

// Loads a headerless cache of fixed parts, or creates it
// filled with the given (zeroed) parts. False when it can neither be read
// nor created.
bool LoadOrCreateCache(const std::string& path, std::initializer_list<std::pair<void*, size_t>> parts)
{
    plat::File f;
    if (f.Open(path, plat::File::modeRead | plat::File::typeBinary)) {
        // A short cache fills what it holds; the rest stays zero.
        int64_t offset = 0;
        int64_t length = f.GetLength();
        for (auto& part : parts) {
            // A part gets what the file still holds at its offset. With parts of 100 and 50 bytes
            // and a file of 120, avail is 100 and then 20, and the last 30 bytes are zeroed. The
            // offset moves on by the full part size, so once it is past the end the difference
            // turns negative and is raised to 0.
            int64_t avail = std::max<int64_t>(0, std::min<int64_t>(length - offset, static_cast<int64_t>(part.second)));
            size_t got = avail > 0 ? ReadUpTo(f, offset, part.first, static_cast<size_t>(avail)) : 0;
            std::memset(static_cast<char*>(part.first) + got, 0, part.second - got);
            offset += static_cast<int64_t>(part.second);
        }
        return true;
    }
    size_t total = 0;
    for (auto& part : parts) {
        std::memset(part.first, 0, part.second);
        total += part.second;
    }
    return CreateZeroedFile(path, total);
}

// The key under which strncasecmp(a, b, 6) == 0 puts equal codes (codes
// are ASCII: only its letters fold).
uint64_t Folded6(const char* code)
{
    // The first character goes into the lowest byte, so the key equals the folded key
    // RecordCodeKeys takes from a record on a little-endian machine. The two must agree, because
    // this one is used to search and the other to fill the index.
    uint64_t key = 0;
    for (int i = 0; i < 6 && code[i]; ++i) {
        auto c = static_cast<unsigned char>(code[i]);
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        key |= static_cast<uint64_t>(c) << (8 * i);
    }
    return key;
}

size_t Slot(uint64_t key, uint64_t mask)
{
    // The mask keeps only low bits, which hold the first characters of a code. Without this
    // mixing, codes that differ only in their last digits would all start at the same slot and
    // probing would become a long walk.
    key ^= key >> 29;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 32;
    return static_cast<size_t>(key & mask);
}

// The bytes of a code of up to eight characters; codes that are longer
// have no key (they equal no record code).
bool ExactKey(const char* code, uint64_t* key)
{
    *key = 0;
    // A ninth character makes the code too long for the key. An empty code is accepted and has the
    // key 0.
    for (int i = 0; code[i]; ++i) {
        if (i == 8)
            return false;
        *key |= static_cast<uint64_t>(static_cast<unsigned char>(code[i])) << (8 * i);
    }
    return true;
}

// Folded6 and ExactKey of a record's code field (nine bytes) at once, a
// word at a time; false, as ExactKey, when none of the nine bytes is a NUL
// (*folded is set either way).
bool RecordCodeKeys(const char* field, uint64_t* exact, uint64_t* folded)
{
    // Must give the same values as Folded6 and ExactKey, since look-ups use those. It relies on
    // little-endian order, where the first character of the field is the lowest byte of the word.
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    uint64_t v;
    std::memcpy(&v, field, sizeof v);
    // The lowest flagged byte is the first NUL (bytes above it may be
    // flagged wrongly, which the mask below does not look at).
    const uint64_t zeros = (v - ones) & ~v & highs;
    // For "600000" the first NUL is byte 6, whose flag is bit 55, and 55 >> 3 gives 6. With no
    // flag set the length is 8; that case is kept apart because __builtin_ctzll is undefined for
    // 0.
    const int length = zeros ? __builtin_ctzll(zeros) >> 3 : 8;
    // Masks the given number of low bytes. Eight bytes are a case of their own, as shifting a
    // 64-bit value by 64 is undefined.
    auto low = [](int bytes) { return bytes >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * bytes)) - 1; };
    // 'a'..'z' of bytes below 0x80 go to upper case.
    const uint64_t seven = v & ~highs;
    // Flags the high bit of each byte holding 'a' to 'z'. For 'b' (0x62) the first sum is 0x81,
    // with the high bit set, and the second is 0x67, without it, so the byte is flagged 0x80;
    // shifted right by two that is 0x20, which turns 'b' into 'B'. With the high bits removed
    // beforehand, no sum carries into the next byte.
    const uint64_t lower = (seven + (0x80 - 'a') * ones) & ~(seven + (0x80 - 'z' - 1) * ones) & ~v & highs;
    *folded = (v ^ (lower >> 2)) & low(std::min(length, 6));
    *exact = v & low(length);
    // Eight characters without a NUL are a full code only if the ninth byte ends them.
    return length < 8 || field[8] == 0;
}

} // namespace

StockTableState& TableState()
{
    static StockTableState state;
    return state;
}


CStockDataStore* StockStore() { return g_store; }

CStockDataStore::CStockDataStore()
    : m_userFolder(CoreGlobals().userFolder)
{
    // The store constructed last becomes the current one, even while an earlier one still exists.
    g_store = this;
}

CStockDataStore::~CStockDataStore()
{
    // Caches are written only after both tables were loaded, so a failed load leaves the files on
    // disk alone.
    if (m_loaded) {
        SaveExchangeCaches(0);
        SaveExchangeCaches(1);
        if (TableState().extMarketOn)
            SaveExtQuotes();
    }
    // A later store may have taken over as the current one; then its pointer has to stay.
    if (g_store == this)
        g_store = nullptr;
}

// Nothing is put between the folder and "hq_cache", so m_userFolder has to end in a separator.
std::string CStockDataStore::CachePath(const char* name) const
{
    return m_userFolder + "hq_cache\\" + name;
}

// Reads one market's code table, quote cache and book cache into ex and reports the outcome
// without showing a message; LoadExchange chooses the text. *dated turns true once the whole code
// table has been read, so the data date is passed on even when the layout check or a cache fails
// afterwards. On any result but kExchangeOk ex may be partly filled.
CStockDataStore::ExchangeRead CStockDataStore::ReadExchange(const std::string& userFolder, int market, Exchange& ex,
                                                           int32_t* dataDate, bool* dated, bool prepareBase)
{
    const std::string prefix = userFolder + "hq_cache\\" + (market == 0 ? "sz" : "sh");
    *dated = false;
    plat::File f;
    if (!f.Open(prefix + "ex.tnf", plat::File::modeRead | plat::File::typeBinary))
        return kExchangeMissing;
    int64_t length = f.GetLength();
    // The count comes from the file length, not from a header field, and the division drops a tail
    // shorter than one record. An empty table and one above kMaxExchangeStocks are both refused
    // before anything is sized by the count.
    int64_t n = (length - kTnfHeaderSize) / static_cast<int64_t>(sizeof(StockRecord));
    if (length < kTnfHeaderSize || n <= 0 || n > kMaxExchangeStocks)
        return kExchangeCorrupt;
    CodeTableHeader header{};
    if (!ReadAtStockDataStore(f, 0, &header, sizeof header))
        return kExchangeCorrupt;
    const size_t count = static_cast<size_t>(n);
    ex.records.resize(count); // filled from the file below
    ex.quotes.resize(count);
    // The quote cache is read beside the code table, a piece of each at a
    // time, and each piece's records are made whole while both are in the
    // processor's caches. What a short cache does not hold is zeroed; a
    // missing one is made after the table's checks below.
    plat::File quotes;
    const bool haveQuotes = quotes.Open(prefix + ".TCU", plat::File::modeRead | plat::File::typeBinary);
    int64_t quoteBytes = haveQuotes ? std::max<int64_t>(0, quotes.GetLength()) : 0;
    StartCodeIndex(ex);
    int16_t indexes = 0;
    constexpr size_t kPiece = 512;
    // A code of digits alone (as nearly all are) has the same key in both
    // indexes: while every code so far had, only the exact index is built,
    // and the other becomes its copy where the first code that differs
    // comes, or at the end.
    bool sameKeys = true;
    uint64_t exactKeys[kPiece], foldedKeys[kPiece];
    bool exactOk[kPiece];
    for (size_t first = 0; first < count; first += kPiece) {
        const size_t end = std::min(count, first + kPiece);
        const size_t pieceQuoteBytes = (end - first) * sizeof(QuoteSnapshot);
        char* pieceQuotes = reinterpret_cast<char*>(&ex.quotes[first]);
        // Each piece follows the one before in both files.
        const size_t recordBytes = (end - first) * sizeof(StockRecord);
        if ((first == 0 ? ReadUpTo(f, kTnfHeaderSize, &ex.records[first], recordBytes)
                        : ReadOn(f, &ex.records[first], recordBytes))
            != recordBytes)
            return kExchangeCorrupt;
        const int64_t at = static_cast<int64_t>(first * sizeof(QuoteSnapshot));
        const size_t avail = static_cast<size_t>(std::clamp<int64_t>(quoteBytes - at, 0, int64_t(pieceQuoteBytes)));
        // The first piece seeks to its start and later ones read straight on. When nothing is
        // available quotes is not touched at all, as it may not be open.
        const size_t got = avail == 0 ? 0 : first == 0 ? ReadUpTo(quotes, at, pieceQuotes, avail)
                                                       : ReadOn(quotes, pieceQuotes, avail);
        // Later pieces carry no offset of their own, so reading on after a short read would put
        // quotes at the wrong securities. Lowering quoteBytes to the point reached makes avail 0
        // for all following pieces, which are then zeroed.
        if (got < avail)
            quoteBytes = at + static_cast<int64_t>(got); // nothing after a failed read
        std::memset(pieceQuotes + got, 0, pieceQuoteBytes - got);
        // The places of the piece's codes in the index are asked for ahead
        // (each Add would wait for its own).
        for (size_t i = first; i < end; ++i) {
            char* code = ex.records[i].code;
            code[8] = 0; // fields from the file are terminated within their widths
            const size_t k = i - first;
            exactOk[k] = RecordCodeKeys(code, &exactKeys[k], &foldedKeys[k]);
            ex.exact.Prefetch(exactKeys[k]);
            if (!sameKeys || foldedKeys[k] != exactKeys[k])
                ex.folded.Prefetch(foldedKeys[k]);
        }
        for (size_t i = first; i < end; ++i) {
            StockRecord& r = ex.records[i];
            r.name[16] = 0;
            r.spell[8] = 0;
            // As IndexCode, with the keys worked out above.
            const size_t k = i - first;
            // Up to here both keys of each code were equal, so the exact index is just what the
            // folded one would have become. Both were built for the same count and share the same
            // mask, which lets the slots be copied as they are. The copy has to come before record
            // i is added to either.
            if (sameKeys && (!exactOk[k] || foldedKeys[k] != exactKeys[k])) {
                ex.folded.places = ex.exact.places;
                ex.folded.keys = ex.exact.keys;
                sameKeys = false;
            }
            // Add refuses a key that is already there, so for a repeated code the first position
            // stays in the index. firstFolded records whether this position is the one a
            // case-blind search would give.
            const bool placed = exactOk[k] && ex.exact.Add(exactKeys[k], static_cast<int>(i));
            ex.firstFolded[i] = sameKeys ? placed : ex.folded.Add(foldedKeys[k], static_cast<int>(i));
            if (IsIndexStock(&r))
                ++indexes;
            // A name cut inside its last character (a table kept from an
            // older download) ends before it.
            DropLoneLeadByte(r.name);
            // Conversion comes after the trimming, which looks for GBK lead bytes and needs the
            // bytes as they stand in the file.
            ConvertFieldInPlace(r.name, sizeof r.name);
            // This position counts from 0 within its own market, unlike that of an extended
            // record, which already includes kExtNumberBase.
            r.position = static_cast<int16_t>(i);
            // The defaults of a loaded record, in the same pass.
            r.amountMultiplier = 1.0f;
            r.reportMonths = 12.0f;
            std::memset(r.reserved212, 0, sizeof r.reserved212);
            r.listValue6 = 0;
            // The close from the code table replaces whatever previous close the quote cache held.
            ex.quotes[i].prevClose = r.storedClose;
            // After the defaults: a bond's are cleared.
            if (prepareBase)
                PrepareBaseFields(r);
        }
    }
    if (sameKeys) {
        ex.folded.places = ex.exact.places;
        ex.folded.keys = ex.exact.keys;
    }
    f.Close();
    quotes.Close();
    *dataDate = header.dataDate;
    *dated = true;

    // A plausibility check on the record layout: the first Shenzhen code must be exactly six
    // characters. Without a NUL in the first seven bytes FieldLength gives 7, which fails as well.
    if (market == 0 && FieldLength(ex.records[0].code, 7) != 6)
        return kExchangeLayout;
    ex.count = static_cast<int16_t>(n);

    // A missing quote cache is made with no quotes.
    bool ok = haveQuotes || CreateZeroedFile(prefix + ".TCU", count * sizeof(QuoteSnapshot));
    ex.deep.resize(count);
    ex.queues.resize(count);
    // The order of the parts, deep books and then queues, is the file's layout and must match what
    // SaveExchangeCaches writes. A quote cache that could not be created skips this step.
    ok = ok && LoadOrCreateCache(prefix + ".TH2",
                                 {{ex.deep.data(), ex.deep.size() * sizeof(DeepBookRecord)},
                                  {ex.queues.data(), ex.queues.size() * sizeof(OrderQueueRecord)}});
    if (!ok)
        return kExchangeCacheError;
    // These values have no cache file and start at 0 after each load.
    ex.values.assign(count, 0);
    ex.indexCount = indexes;
    return kExchangeOk;
}

// Replaces the market's whole Exchange, so record and quote pointers taken earlier from this
// market no longer hold. Returns 1 on success; otherwise it shows one message and returns 0.
int CStockDataStore::LoadExchange(int market, int offline, bool prepareBase)
{
    Exchange& ex = m_mk[market];
    ex = Exchange();
    int32_t date = 0;
    bool dated = false;
    const ExchangeRead read = ReadExchange(m_userFolder, market, ex, &date, &dated, prepareBase);
    // Both markets write the same dataDate, so after a full load the date of Shanghai, which is
    // read second, is the one that stands.
    if (dated) {
        TableState().dataDate = date;
        TableState().dayLinesDownloaded = false;
    }
    switch (read) {
    case kExchangeOk:
        return 1;
    case kExchangeMissing:
        WarnStockDataStore(offline ? "初始化文件不存在,不能脱机运行,必须先连接一次后才能脱机运行!" : "初始化数据没有取得!");
        break;
    case kExchangeCorrupt:
        WarnStockDataStore("存盘数据出错,请用数据维护工具清除出错数据!");
        break;
    case kExchangeLayout:
        WarnStockDataStore("错误：数据结构格式不正确!", MB_ICONERROR);
        break;
    case kExchangeCacheError:
        WarnStockDataStore("文件创建错误!");
        break;
    }
    return 0;
}

// Takes the smallest power of two, from 16 up, that is at least twice the count: 3000 codes need
// 6000 slots and get 8192. The power of two lets the mask stand in for a division. Earlier entries
// are dropped.
void CStockDataStore::CodeIndex::Build(size_t count)
{
    size_t slotTotal = 16;
    while (slotTotal < count * 2)
        slotTotal *= 2;
    places.assign(slotTotal, -1);
    keys.resize(count);
    mask = slotTotal - 1;
}

// Probes slot by slot, wrapping at the end, until it meets a free slot or the same key. Build must
// have run with a count above position. Keys are stored by position, not by slot, and the entry of
// a refused position is not written, so firstFolded must be asked before such a key is read.
bool CStockDataStore::CodeIndex::Add(uint64_t key, int position)
{
    for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
        const int32_t s = places[i];
        if (s < 0) {
            places[i] = position;
            keys[static_cast<size_t>(position)] = key;
            return true;
        }
        if (keys[static_cast<size_t>(s)] == key)
            return false;
    }
}

// Only a hint that the slot will soon be written; it changes nothing in the index, but needs slots
// from Build.
void CStockDataStore::CodeIndex::Prefetch(uint64_t key) const
{
    __builtin_prefetch(&places[Slot(key, mask)], 1);
}

int CStockDataStore::CodeIndex::Find(uint64_t key) const
{
    // An index that was never built has no slots to probe, so a search before loading finds
    // nothing.
    if (places.empty())
        return -1;
    for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
        const int32_t s = places[i];
        if (s < 0)
            return -1;
        if (keys[static_cast<size_t>(s)] == key)
            return s;
    }
}

void CStockDataStore::StartCodeIndex(Exchange& ex)
{
    // At most half the slots are taken, so a probe always ends.
    ex.exact.Build(ex.records.size());
    ex.folded.Build(ex.records.size());
    ex.firstFolded.resize(ex.records.size());
}

// The two indexes are filled independently: a record whose code has no exact key can still be
// found by its first six characters.
void CStockDataStore::IndexCode(Exchange& ex, size_t i)
{
    const char* code = ex.records[i].code;
    uint64_t exact, folded;
    if (RecordCodeKeys(code, &exact, &folded))
        ex.exact.Add(exact, static_cast<int>(i));
    ex.firstFolded[i] = ex.folded.Add(folded, static_cast<int>(i));
}

void CStockDataStore::BuildCodeIndex(Exchange& ex)
{
    StartCodeIndex(ex);
    for (size_t i = 0; i < ex.records.size(); ++i)
        IndexCode(ex, i);
}

// Needed whenever record codes change after loading, because searches compare the keys kept in the
// indexes and do not look at the records.
void CStockDataStore::RebuildCodeIndexes()
{
    BuildCodeIndex(0);
    BuildCodeIndex(1);
}

// Case and full length count here, and the result is a position within the market, not a security
// number.
int CStockDataStore::FindExact(int market, const char* code) const
{
    uint64_t key;
    if (!ExactKey(code, &key))
        return -1;
    return m_mk[market].exact.Find(key);
}

// Only the first six characters count, without regard to case: "600000XY" finds the record
// "600000".
int CStockDataStore::FindCaseBlind6(int market, const char* code) const
{
    return m_mk[market].folded.Find(Folded6(code));
}

// Loads everything in dependent order and returns 1, or 0 with both markets emptied. If Shenzhen
// fails Shanghai is not tried, so only one message appears. m_loaded stays false until both tables
// are in, which also keeps the destructor from writing half-loaded data.
int CStockDataStore::LoadStockTables(int offline)
{
    m_loaded = false;
    // Everything on this thread, one table after the other: handed to
    // helpers, the same work took a third more processor time in all
    // (their hand-overs, the waits for them and the work done twice when a
    // helper came late) for a millisecond or two less on the clock.
    // base.dbf is opened first, so that the records' pass makes them ready
    // for its rows as well (LoadBaseDbf works on the current store).
    const bool current = StockStore() == this;
    BaseDbfHandle base = current ? OpenBaseDbf() : nullptr;
    const bool prepared = base != nullptr;
    if (!LoadExchange(0, offline, prepared) || !LoadExchange(1, offline, prepared)) {
        m_mk[0] = Exchange();
        m_mk[1] = Exchange();
        return 0;
    }
    m_loaded = true;
    // The comparison needs the dataDate LoadExchange has just set, so it cannot move above the
    // loads.
    TableState().notCurrent = TableState().tradingDate != TableState().dataDate;
    // A table that did not open is not tried again (the call gives its message).
    if (current)
        LoadBaseDbf(std::move(base));
    else
        LoadBaseDbf();
    LoadSpecialBlocks();
    ClearConceptBlocks();
    // The previous base information is released before a new one is opened on this store. Without
    // a source it stays empty, and GetRelatedStocks then returns 0.
    m_baseInfo.reset();
    if (BaseInfoSources* sources = BaseInfoSources::Get()) {
        m_baseInfo = sources->Open(*this);
        if (m_baseInfo)
            m_baseInfo->LoadCapitalChanges();
    }
    if (offline)
        LoadRxxmList();
    LoadStockMarks();
    return 1;
}

void CStockDataStore::SaveExchangeCaches(int market)
{
    Exchange& ex = m_mk[market];
    if (ex.count <= 0)
        return;
    const char* prefix = market == 0 ? "sz" : "sh";
    std::string tcu = CachePath((std::string(prefix) + ".TCU").c_str());
    std::string th2 = CachePath((std::string(prefix) + ".TH2").c_str());
    // A cache that is not there is not created at exit.
    if (plat::FileExists(tcu))
        plat::WriteFileAtomic(tcu, ex.quotes.data(), ex.quotes.size() * sizeof(QuoteSnapshot));
    if (plat::FileExists(th2)) {
        // Both parts are joined in one buffer so that a single atomic write replaces the file.
        // Deep books go first and queues second, as ReadExchange expects them.
        std::string bytes;
        bytes.append(reinterpret_cast<const char*>(ex.deep.data()), ex.deep.size() * sizeof(DeepBookRecord));
        bytes.append(reinterpret_cast<const char*>(ex.queues.data()), ex.queues.size() * sizeof(OrderQueueRecord));
        plat::WriteFileAtomic(th2, bytes);
    }
}

// ---- look-ups -------------------------------------------------------------

StockRecord* CStockDataStore::GetStock(int16_t number)
{
    // With 3000 Shenzhen and 2000 Shanghai securities, number 2999 is the last of Shenzhen, 3005
    // is Shanghai position 5, and 5000 is past both. Numbers therefore shift when the Shenzhen
    // count changes and should not be kept across a reload.
    int s = m_mk[0].count;
    int h = m_mk[1].count;
    if (number < 0)
        return nullptr;
    if (number < s)
        return &m_mk[0].records[number];
    if (number < s + h)
        return &m_mk[1].records[number - s];
    if (number >= kExtNumberBase)
        return GetExtStock(number);
    return nullptr;
}

// For the two exchanges position counts within the market. For an extended market the position
// alone picks the record, and market only has to lie in the valid range.
StockRecord* CStockDataStore::GetStockInMarket(int market, int16_t position)
{
    if (market == 0 || market == 1) {
        if (position < 0 || position >= m_mk[market].count)
            return nullptr;
        return &m_mk[market].records[position];
    }
    if (TableState().extMarketOn && market >= 0 && market < kMaxExtMarkets)
        return GetExtStock(position);
    return nullptr;
}

// An extended market that is switched off gives null and does not fall back to the other markets.
// Only a market outside the known range, such as -1, searches them all.
StockRecord* CStockDataStore::FindStock(const char* code, int market)
{
    if (!code)
        return nullptr;
    if (market == 0 || market == 1) {
        int i = FindCaseBlind6(market, code);
        return i < 0 ? nullptr : &m_mk[market].records[i];
    }
    if (market >= 2 && market < kMaxExtMarkets)
        return TableState().extMarketOn ? FindExtStock(market, code) : nullptr;
    return FindStockAnyMarket(code);
}

// A shortcut for callers that walk codes in table order: it gives the same record as FindStock,
// but tries the one after previous first. previous may be null or belong to another table; the
// search then takes the normal way.
StockRecord* CStockDataStore::FindStockAfter(const char* code, int market, const StockRecord* previous)
{
    // The next record answers when it is the one the index gives for the
    // code: the first of its folded code, in the market asked for (for any
    // market, in the market searched first).
    const int m = market == 1 ? 1 : 0;
    const Exchange& ex = m_mk[m];
    // std::less gives an order even for pointers into different arrays, where the plain operators
    // promise nothing. The second test also makes sure there is a record after previous.
    if (code && previous && (market == 0 || market == 1 || market < 0 || market >= kMaxExtMarkets)
        && !ex.records.empty() && std::less_equal<const StockRecord*>()(ex.records.data(), previous)
        && std::less<const StockRecord*>()(previous + 1, ex.records.data() + ex.records.size())) {
        const size_t next = static_cast<size_t>(previous + 1 - ex.records.data());
        // The index keeps the key of each position it gives: the record
        // itself is not read (a miss in a walk over the whole table).
        if (ex.firstFolded[next] && ex.folded.keys[next] == Folded6(code))
            return const_cast<StockRecord*>(&ex.records[next]);
    }
    return FindStock(code, market);
}

// Shenzhen comes first, so a code present in both exchanges gives the Shenzhen record. The
// exchanges compare six characters, the extended markets the whole code, both without regard to
// case.
StockRecord* CStockDataStore::FindStockAnyMarket(const char* code)
{
    if (!code)
        return nullptr;
    for (int m = 0; m < 2; ++m) {
        int i = FindCaseBlind6(m, code);
        if (i >= 0)
            return &m_mk[m].records[i];
    }
    if (TableState().extMarketOn)
        for (int i = 0; i < m_extCount; ++i)
            if (strcasecmp(code, m_extRecords[i].code) == 0)
                return &m_extRecords[i];
    return nullptr;
}

// Unlike FindStock this needs the exact code, case included. A Shanghai position is raised by the
// Shenzhen count, so position 5 after 3000 Shenzhen securities becomes 3005; an extended record's
// position already is its number.
int16_t CStockDataStore::GetNumberByCode(const char* code)
{
    if (!code)
        return -1;
    int i = FindExact(0, code);
    if (i >= 0)
        return static_cast<int16_t>(i);
    i = FindExact(1, code);
    if (i >= 0)
        return static_cast<int16_t>(m_mk[0].count + i);
    if (TableState().extMarketOn)
        for (int m = 0; m < kMaxExtMarkets; ++m)
            if (StockRecord* r = FindExtStock(m, code))
                return r->position;
    return -1;
}

int16_t CStockDataStore::GetNumberByCodeInMarket(const char* code, int market)
{
    if (!code)
        return -1;
    if (market == 0 || market == 1) {
        int i = FindExact(market, code);
        if (i >= 0)
            return static_cast<int16_t>((market == 1 ? m_mk[0].count : 0) + i);
    } else if (market >= 2 && market < kMaxExtMarkets && TableState().extMarketOn) {
        if (StockRecord* r = FindExtStock(market, code))
            return r->position;
    }
    // A code not found in the market asked for is looked up in all of them, so the number returned
    // can belong to another market.
    return GetNumberByCode(code);
}

const char* CStockDataStore::GetStockName(int16_t number)
{
    StockRecord* r = GetStock(number);
    return r ? r->name : nullptr;
}

// The reverse of GetStock, worked out from the address alone. The pointer must point into this
// store's tables; a copy of a record gives -1.
int16_t CStockDataStore::GetNumberOf(const StockRecord* record) const
{
    if (!record)
        return -1;
    auto inside = [record](const auto& v) {
        return !v.empty() && std::less_equal<const StockRecord*>()(v.data(), record)
            && std::less<const StockRecord*>()(record, v.data() + v.size());
    };
    if (inside(m_mk[0].records))
        return static_cast<int16_t>(record - m_mk[0].records.data());
    if (inside(m_mk[1].records))
        return static_cast<int16_t>(m_mk[0].count + (record - m_mk[1].records.data()));
    if (m_extCount > 0 && inside(m_extRecords) && record - m_extRecords.data() < m_extCount)
        return static_cast<int16_t>(kExtNumberBase + (record - m_extRecords.data()));
    return -1;
}

// Selectors 3 and 7 leave out the index securities counted while loading, and 10 covers both
// exchanges. Extended securities are not counted, and an unlisted selector gives 0.
int CStockDataStore::GetStockCount(int selector) const
{
    switch (selector) {
    case 0: return m_mk[0].count;
    case 3: return m_mk[0].count - m_mk[0].indexCount;
    case 4: return m_mk[1].count;
    case 7: return m_mk[1].count - m_mk[1].indexCount;
    case 10: return m_mk[0].count + m_mk[1].count;
    default: return 0;
    }
}

namespace {

// The kind flag bit of a security for ListStocksByKind.
int KindFlag(int market, int kind)
{
    if (market == 0) {
        // Without separate funds kind 19 becomes 9, which has no case below and gets the default
        // bit 0x040. With them it shares 0x004 with kind 6.
        if (kind == 19 && !TableState().separateFunds)
            kind = 9;
        switch (kind) {
        case 0: return 0x001;
        case 7: return 0x002;
        case 6: case 19: return 0x004;
        case 2: return 0x008;
        case 3: return 0x010;
        case 1: return 0x020;
        case 8: return 0x080;
        case 20: return 0x100;
        case 22: return 0x200;
        default: return 0x040;
        }
    }
    switch (kind) {
    case 10: return 0x001;
    case 17: return 0x002;
    case 16: return 0x004;
    case 12: return 0x008;
    case 13: return 0x010;
    case 11: return 0x020;
    case 23: return 0x200;
    default: return 0x040;
    }
}

} // namespace

// flags 0 takes all but the index securities, 153 only those, and other values are a mask of
// KindFlag bits: 0x018 takes Shenzhen kinds 2 and 3. As 153 is tested first, the mix 0x001, 0x008,
// 0x010 and 0x080, which has the same value, cannot be asked for as a mask. out must have room for
// all matches, since no size is passed.
int CStockDataStore::ListStocksByKind(int marketSelector, int flags, int16_t* out)
{
    if (!out)
        return 0;
    int n = 0;
    for (int m = 0; m < 2; ++m) {
        if (!(marketSelector == m || marketSelector == 3))
            continue;
        int base = m == 0 ? 0 : m_mk[0].count;
        for (int i = 0; i < m_mk[m].count; ++i) {
            const StockRecord& r = m_mk[m].records[i];
            bool index = IsIndexStock(&r) != 0;
            bool take;
            if (flags == 0)
                take = !index;
            else if (flags == 153)
                take = index;
            else
                take = !index && (KindFlag(m, GetStockKind(m, r.code)) & flags) != 0;
            if (take)
                out[n++] = static_cast<int16_t>(base + i);
        }
    }
    return n;
}

// ---- quotes ---------------------------------------------------------------

float CStockDataStore::GetPrevClose(const StockRecord* record)
{
    // A record that is not in the tables gives 0, just like a security without a previous close.
    int16_t number = GetNumberOf(record);
    if (number < 0)
        return 0;
    if (number >= kExtNumberBase)
        return m_extQuotes.empty() ? 0.0f : m_extQuotes[number - kExtNumberBase].prevClose;
    int m = number < m_mk[0].count ? 0 : 1;
    return m_mk[m].quotes[number - (m ? m_mk[0].count : 0)].prevClose;
}

int CStockDataStore::GetQuote(StockRecord* record, QuoteSnapshot* quote, DeepBookRecord* deep,
                              ExtQuoteSupplement* supplement)
{
    // Outputs are cleared before the look-up, so a caller that ignores the result 0 still sees
    // empty values. The deep book stays empty for extended securities, and the supplement for
    // those of the exchanges.
    if (quote)
        *quote = QuoteSnapshot{};
    if (deep)
        *deep = DeepBookRecord{};
    if (supplement)
        *supplement = ExtQuoteSupplement{};
    int16_t number = GetNumberOf(record);
    if (number < 0)
        return 0;
    const QuoteSnapshot* stored = nullptr;
    if (number >= kExtNumberBase) {
        int i = number - kExtNumberBase;
        if (i >= static_cast<int>(m_extQuotes.size()))
            return 0;
        stored = &m_extQuotes[i];
        if (supplement && i < static_cast<int>(m_extSupplements.size()))
            *supplement = m_extSupplements[i];
    } else {
        int m = number < m_mk[0].count ? 0 : 1;
        int i = number - (m ? m_mk[0].count : 0);
        stored = &m_mk[m].quotes[i];
        if (deep)
            *deep = m_mk[m].deep[i];
    }
    if (quote)
        *quote = *stored;
    // Reading a quote can change the record: one of category 4 without a stored close takes the
    // quote's previous close. The small limit stands in for a comparison with 0.
    if (record->storedClose < 0.0001f && record->category == 4)
        record->storedClose = stored->prevClose;
    return 1;
}

// Gives the stored quote itself instead of a copy, with the same filling-in of storedClose as
// GetQuote. The pointer shows later updates and must not be kept across a reload.
const QuoteSnapshot* CStockDataStore::StoredQuote(int16_t number)
{
    StockRecord* record = GetStock(number);
    if (!record)
        return nullptr;
    const QuoteSnapshot* stored = nullptr;
    if (number >= kExtNumberBase) {
        const int i = number - kExtNumberBase;
        if (i >= static_cast<int>(m_extQuotes.size()))
            return nullptr;
        stored = &m_extQuotes[static_cast<size_t>(i)];
    } else {
        const int m = number < m_mk[0].count ? 0 : 1;
        stored = &m_mk[m].quotes[static_cast<size_t>(number - (m ? m_mk[0].count : 0))];
    }
    if (record->storedClose < 0.0001f && record->category == 4)
        record->storedClose = stored->prevClose;
    return stored;
}

int CStockDataStore::GetQuoteByCode(const char* code, int market, QuoteSnapshot* quote, DeepBookRecord* deep,
                                    ExtQuoteSupplement* supplement)
{
    // Cleared here as well, because GetQuote is not reached when the code is unknown.
    if (quote)
        *quote = QuoteSnapshot{};
    if (deep)
        *deep = DeepBookRecord{};
    if (supplement)
        *supplement = ExtQuoteSupplement{};
    StockRecord* r = FindStock(code, market);
    return r ? GetQuote(r, quote, deep, supplement) : 0;
}

// Order queues exist only for the two exchanges; an extended security gives 0 and a cleared
// record.
int CStockDataStore::GetQuoteExtra(const StockRecord* record, OrderQueueRecord* out)
{
    if (out)
        *out = OrderQueueRecord{};
    int16_t number = GetNumberOf(record);
    if (!out || number < 0 || number >= kExtNumberBase)
        return 0;
    int m = number < m_mk[0].count ? 0 : 1;
    *out = m_mk[m].queues[number - (m ? m_mk[0].count : 0)];
    return 1;
}

int CStockDataStore::GetStockIntValue(const StockRecord* record, int* out)
{
    int16_t number = GetNumberOf(record);
    if (!out || number < 0 || number >= kExtNumberBase)
        return 0;
    int m = number < m_mk[0].count ? 0 : 1;
    *out = m_mk[m].values[number - (m ? m_mk[0].count : 0)];
    return 1;
}

// For the exchanges position counts within the market; for extended markets it must be the full
// number from kExtNumberBase up. Positions out of range are ignored, and the deep book of an
// extended security is not stored.
void CStockDataStore::SetQuote(int market, int16_t position, const QuoteSnapshot& quote, const DeepBookRecord* deep)
{
    if (market == 0 || market == 1) {
        if (position >= 0 && position < m_mk[market].count) {
            m_mk[market].quotes[position] = quote;
            if (deep)
                m_mk[market].deep[position] = *deep;
        }
        return;
    }
    if (TableState().extMarketOn && position >= kExtNumberBase && market >= 0 && market < kMaxExtMarkets)
        if (StockRecord* r = GetExtStock(position))
            SetExtQuote(r, &quote, nullptr);
}

void CStockDataStore::SetQuoteExtra(int market, int16_t position, const OrderQueueRecord& queue)
{
    if ((market == 0 || market == 1) && position >= 0 && position < m_mk[market].count)
        m_mk[market].queues[position] = queue;
}

// ---- extended markets -----------------------------------------------------

StockRecord* CStockDataStore::GetExtStock(int index)
{
    if (!TableState().extMarketOn)
        return nullptr;
    // Takes a plain index or a full number alike: 5 and kExtNumberBase + 5 name the same record.
    if (index >= kExtNumberBase)
        index -= kExtNumberBase;
    if (index < 0 || index >= m_extCount)
        return nullptr;
    return &m_extRecords[index];
}

StockRecord* CStockDataStore::FindExtStock(int market, const char* code)
{
    // The market becomes one byte of the map key, so larger values are refused: 258 would
    // otherwise turn into market 2. The code is cut to eight characters, as in the stored keys,
    // and case matters.
    if (!code || market < 0 || market > 255 || m_extMap.empty())
        return nullptr;
    auto it = m_extMap.find({static_cast<uint8_t>(market), std::string(code, FieldLength(code, 8))});
    if (it == m_extMap.end() || it->second < 0 || it->second >= m_extCount)
        return nullptr;
    return &m_extRecords[it->second];
}

// Goes by the record's market and position fields, not its address, so a copy of an extended
// record passes here though GetNumberOf would not know it.
bool CStockDataStore::IsExtStock(const StockRecord* record) const
{
    return TableState().extMarketOn && record && record->market >= 2 && record->market < kMaxExtMarkets
        && record->position >= kExtNumberBase && record->position < kExtNumberBase + m_extCount;
}

bool CStockDataStore::HasExtStock(int market, const char* code)
{
    return TableState().extMarketOn && IsExtStock(FindExtStock(market, code));
}

bool CStockDataStore::IsExtStockNumber(int16_t number)
{
    return number >= kExtNumberBase && IsExtStock(GetStock(number));
}

// Stores whichever parts are given and leaves a null one as it was. A quote also carries its
// previous close into the record. Returns 0 only when the record is not one of the extended table.
int CStockDataStore::SetExtQuote(StockRecord* record, const QuoteSnapshot* quote, const ExtQuoteSupplement* supplement)
{
    int16_t number = GetNumberOf(record);
    if (number < kExtNumberBase)
        return 0;
    int i = number - kExtNumberBase;
    if (quote && i < static_cast<int>(m_extQuotes.size())) {
        m_extQuotes[i] = *quote;
        record->storedClose = quote->prevClose;
    }
    if (supplement && i < static_cast<int>(m_extSupplements.size()))
        m_extSupplements[i] = *supplement;
    return 1;
}

// Outputs are not cleared first, unlike in GetQuote, so after a 0 they still hold what the caller
// had in them.
int CStockDataStore::GetExtQuote(const StockRecord* record, QuoteSnapshot* quote, ExtQuoteSupplement* supplement)
{
    int16_t number = GetNumberOf(record);
    if (number < kExtNumberBase)
        return 0;
    int i = number - kExtNumberBase;
    if (quote && i < static_cast<int>(m_extQuotes.size()))
        *quote = m_extQuotes[i];
    if (supplement && i < static_cast<int>(m_extSupplements.size()))
        *supplement = m_extSupplements[i];
    return 1;
}

int CStockDataStore::ListExtMarketStocks(int marketIndex, int16_t* out, int maxCount)
{
    if (!out || marketIndex < 0 || marketIndex >= ExtMarkets().count || !TableState().extMarketOn)
        return 0;
    // marketIndex is a row of the ExtMarkets() table, while records carry the market id, so the
    // row is translated before comparing.
    int id = ExtMarkets().records[marketIndex].marketId;
    int n = 0;
    for (int i = 0; i < m_extCount && n < maxCount; ++i)
        if (m_extRecords[i].market == id)
            out[n++] = static_cast<int16_t>(kExtNumberBase + i);
    return n;
}

int CStockDataStore::GetExtMarketCount(int marketIndex) const
{
    return marketIndex >= 0 && marketIndex < kMaxExtMarkets ? m_extMarketCounts[marketIndex] : 0;
}

const ExtMarketTimes* CStockDataStore::GetExtMarketTimes(int16_t index) const
{
    // A record whose timeIndex is -1 gets null here, so callers have to check for it.
    if (index < 0 || index >= static_cast<int>(m_extTimes.size()))
        return nullptr;
    return &m_extTimes[index];
}

// Builds the extended-market records from dscode.dat and returns 1, or 0 when nothing usable was
// read. The market table is loaded before the entries, because each entry is matched against it.
int CStockDataStore::LoadExtMarketCodes()
{
    ExtCodeFileHeader header{};
    std::string path = CachePath("dscode.dat");
    plat::File f;
    if (!f.Open(path, plat::File::modeRead | plat::File::typeBinary))
        return 0;
    int64_t length = f.GetLength();
    if (!ReadAtStockDataStore(f, 0, &header, sizeof header))
        return 0;
    LoadDsMarkets();
    int64_t k = header.codeCount;
    if (k == 0 || header.timeCount == 0) {
        WarnStockDataStore("");
        return 0;
    }
    // Counts are checked against the file and against the 16-bit numbers.
    int64_t inFile = (length - static_cast<int64_t>(sizeof header)) / static_cast<int64_t>(sizeof(ExtCodeRecord));
    if (k < 0 || header.timeCount < 0 || header.timeCount > 32767)
        return 0;
    // The smallest of the claimed count, the records really in the file and the room above
    // kExtNumberBase. The last keeps each number within 16 bits.
    k = std::min<int64_t>({k, inFile, 32767 - kExtNumberBase});
    if (k <= 0)
        return 0;

    // The old records are dropped only now, so the returns above leave them in place. From here
    // until the end m_extCount is 0 and look-ups find nothing.
    m_extMap.clear();
    m_extRecords.clear();
    m_extQuotes.clear();
    m_extSupplements.clear();
    m_extCount = 0;
    std::fill(std::begin(m_extMarketCounts), std::end(m_extMarketCounts), 0);
    m_extRecords.assign(static_cast<size_t>(k), StockRecord{});
    for (auto& r : m_extRecords)
        r.position = -1;
    m_extTimes.assign(static_cast<size_t>(header.timeCount), ExtMarketTimes{});
    if (!LoadDsTimes(header.timeCount, m_extTimes.data())) {
        m_extTimes.clear();
        m_extRecords.clear();
        return 0;
    }
    TableState().longNames = false;

    std::vector<ExtCodeRecord> entries(static_cast<size_t>(k));
    if (!ReadAtStockDataStore(f, sizeof header, entries.data(), entries.size() * sizeof(ExtCodeRecord))) {
        m_extRecords.clear();
        return 0;
    }
    f.Close();
    const ExtMarketTable& markets = ExtMarkets();
    int n = 0;
    for (const ExtCodeRecord& e : entries) {
        // Entries of an unknown market are left out, and n moves on only for those kept, so
        // numbers run without gaps.
        int mi = markets.IndexOf(e.market);
        if (mi < 0)
            continue;
        ++m_extMarketCounts[mi];
        StockRecord& r = m_extRecords[n];
        std::memcpy(r.code, e.code, 8);
        r.code[8] = 0;
        // The name field may fill all 16 bytes without a NUL, hence the measured copy. A security
        // without a name shows its code instead.
        size_t nameLen = FieldLength(e.name, 16);
        if (nameLen == 0) {
            std::memcpy(r.name, r.code, 9);
        } else {
            std::memcpy(r.name, e.name, nameLen);
            r.name[nameLen] = 0;
        }
        // Measured in the bytes of the file, before the conversion: four GBK characters are 8
        // bytes and do not set the flag, five are 10 and do.
        if (std::strlen(r.name) > 8)
            TableState().longNames = true;
        char name[17] = {};
        std::memcpy(name, e.name, nameLen);
        // Works on the bytes from the file, since GetPinyinInitials reads GBK; only after this is
        // r.name converted. At most five letters come back, so the copy stays terminated.
        std::strncpy(r.spell, GetPinyinInitials(name, 5), 8);
        ConvertTextInPlace(r.name);
        r.lotSize = e.lotSize;
        r.amountMultiplier = e.amountMultiplier;
        r.market = e.market;
        r.category = markets.records[mi].category;
        // The market's number of decimals wins; where it is 0 the entry's own is used.
        r.extDecimals = markets.records[mi].priceDecimals ? markets.records[mi].priceDecimals : e.priceDecimals;
        // A time index outside the time list names no record.
        r.timeIndex = e.timeIndex >= 0 && e.timeIndex < header.timeCount ? e.timeIndex : -1;
        r.position = static_cast<int16_t>(kExtNumberBase + n);
        // If a market lists a code twice both records keep their numbers, but a search by code
        // finds the later one.
        m_extMap[{e.market, std::string(r.code)}] = n;
        ++n;
    }
    m_extCount = n;
    m_extRecords.resize(static_cast<size_t>(n));
    // Both arrays need their final size before LoadExtQuotes, which reads straight into them and
    // takes its limits from them.
    m_extSupplements.assign(static_cast<size_t>(n), ExtQuoteSupplement{});
    m_extQuotes.assign(static_cast<size_t>(n), QuoteSnapshot{});
    LoadExtQuotes();
    return 1;
}

// Writes bare rows in table order, without codes or a count, so LoadExtQuotes matches a quote to
// its security by position alone.
void CStockDataStore::SaveExtQuotes()
{
    if (m_extCount <= 0 || m_extQuotes.empty() || m_extSupplements.empty())
        return;
    plat::File f;
    if (!f.Open(CachePath("dshq.dat"), plat::File::modeCreate | plat::File::modeWrite | plat::File::typeBinary))
        return;
    WriteAll(f, m_extQuotes.data(), m_extQuotes.size() * sizeof(QuoteSnapshot));
    f.Close();
    if (f.Open(CachePath("dshqex.dat"), plat::File::modeCreate | plat::File::modeWrite | plat::File::typeBinary))
        WriteAll(f, m_extSupplements.data(), m_extSupplements.size() * sizeof(ExtQuoteSupplement));
}

void CStockDataStore::LoadExtQuotes()
{
    if (m_extCount <= 0 || m_extQuotes.empty() || m_extSupplements.empty())
        return;
    plat::File f;
    if (!f.Open(CachePath("dshq.dat"), plat::File::modeRead | plat::File::typeBinary))
        return;
    // Never reads past the array when the file is longer; a shorter file fills the first rows and
    // the others stay empty.
    int64_t len = std::min<int64_t>(f.GetLength(), static_cast<int64_t>(m_extQuotes.size() * sizeof(QuoteSnapshot)));
    if (len > 0)
        ReadAtStockDataStore(f, 0, m_extQuotes.data(), static_cast<size_t>(len));
    f.Close();
    if (f.Open(CachePath("dshqex.dat"), plat::File::modeRead | plat::File::typeBinary)) {
        len = std::min<int64_t>(f.GetLength(),
                                static_cast<int64_t>(m_extSupplements.size() * sizeof(ExtQuoteSupplement)));
        if (len > 0)
            ReadAtStockDataStore(f, 0, m_extSupplements.data(), static_cast<size_t>(len));
    }
    // The code file brings no close, so the records take theirs from the quotes just read.
    for (int i = 0; i < m_extCount; ++i)
        m_extRecords[i].storedClose = m_extQuotes[i].prevClose;
}

void CStockDataStore::LoadStockMarks()
{
    int count = GetStockCount(10);
    if (count <= 0)
        return;
    std::string path = m_userFolder + "mark.dat";
    if (!plat::FileExists(path))
        return;
    // One pass over the section instead of one file read per security.
    std::vector<char> section(1 << 20);
    DWORD got = GetPrivateProfileSectionA("MARK", section.data(), static_cast<DWORD>(section.size()), path.c_str());
    if (got == 0)
        return;
    std::unordered_map<std::string, int> marks;
    // The section comes back as "key=value" strings, each ended by a NUL, with an empty string
    // after the last; that one stops the loop. Keys are trimmed at the end and put in upper case
    // to match those built below, and a repeated key keeps its last value.
    for (const char* p = section.data(); *p && p < section.data() + got; p += std::strlen(p) + 1) {
        const char* eq = std::strchr(p, '=');
        if (!eq)
            continue;
        std::string key(p, eq - p);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        for (auto& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        marks[key] = std::atoi(eq + 1);
    }
    for (int16_t i = 0; i < count; ++i) {
        StockRecord* r = GetStock(i);
        char key[32];
        std::snprintf(key, sizeof key, "%02d%s", r->market, r->code);
        for (char* c = key; *c; ++c)
            *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        auto it = marks.find(key);
        if (it != marks.end())
            r->mark = static_cast<uint8_t>(it->second);
    }
}

int CStockDataStore::GetRelatedStocks(const StockRecord* record, RelatedStockEntry* out, int maxEntries)
{
    if (!record || !out || maxEntries <= 0 || !m_baseInfo)
        return 0;
    return m_baseInfo->GetRelatedStocks(record, out, maxEntries);
}

// ---- free functions -------------------------------------------------------

uint8_t GetStockMarket(const StockRecord* record) { return record ? record->market : 0; }

// Returns 0 without a record or a store. The const_cast is needed because GetQuote may fill in the
// record's storedClose.
float GetLastPrice(const StockRecord* record)
{
    CStockDataStore* store = StockStore();
    if (!record || !store)
        return 0;
    QuoteSnapshot q;
    store->GetQuote(const_cast<StockRecord*>(record), &q);
    return q.last;
}

const char* GetExtMarketTitle(const StockRecord* record)
{
    // One buffer serves all calls, so the text lasts only until the next call and has to be copied
    // to be kept.
    static char buffer[128];
    static const char* const kCategories[16] = {"综合", "国内", "香港", "期货", "外汇", "指数", "外股", "定制",
                                                "排序", "", "", "", "", "", "", "保留"};
    buffer[0] = 0;
    CStockDataStore* store = StockStore();
    // The category is used as an index into the 16 names, so larger values have to stop here.
    if (!record || !store || !store->IsExtStock(record) || record->category > 15)
        return buffer;
    int mi = ExtMarkets().IndexOf(record->market);
    if (mi < 0)
        return buffer;
    // One byte more than the 32 copied, so that a name filling its whole field is still
    // terminated.
    char name[33] = {};
    std::memcpy(name, ExtMarkets().records[mi].name, 32);
    std::snprintf(buffer, sizeof buffer, "%s - %s", kCategories[record->category], name);
    return buffer;
}

// ---- spell codes ----------------------------------------------------------

namespace {

// One row for each lead byte from 0xD8 to 0xF7, with a letter for each trail byte from 0xA1 to
// 0xFE.
const char* const kLevel2Initials[32] = {
#include "terminal/market/PinyinTable.inc"
};

struct Boundary {
    uint16_t code;
    char letter;
};
// The first code of each letter in the part of the character set sorted by pinyin. No syllable
// starts with i, u or v, hence 23 rows. The search keeps the last row not above the code, so the
// rows must stay in ascending order.
const Boundary kLevel1[23] = {
    {0xB0A1, 'a'}, {0xB0C5, 'b'}, {0xB2C1, 'c'}, {0xB4EE, 'd'}, {0xB6EA, 'e'}, {0xB7A2, 'f'},
    {0xB8C1, 'g'}, {0xB9FE, 'h'}, {0xBBF7, 'j'}, {0xBFA6, 'k'}, {0xC0AC, 'l'}, {0xC2E8, 'm'},
    {0xC4C3, 'n'}, {0xC5B6, 'o'}, {0xC5BE, 'p'}, {0xC6DA, 'q'}, {0xC8BB, 'r'}, {0xC8F6, 's'},
    {0xCBFA, 't'}, {0xCDDA, 'w'}, {0xCEF4, 'x'}, {0xD1B9, 'y'}, {0xD4D1, 'z'},
};

} // namespace

// Gives the letter for the character at text and sets *next to the one after it. At the end of the
// text it returns 0 and a null *next; a character without a letter gives '?', and *next still
// moves on, so a caller's loop makes progress.
char GetGbkCharInitial(const char* text, const char** next)
{
    if (!text || !*text) {
        if (next)
            *next = nullptr;
        return 0;
    }
    auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80 || lead == 0xFF) {
        if (next)
            *next = text + 1;
        return lead < 0x80 ? static_cast<char>(lead) : '?';
    }
    auto trail = static_cast<unsigned char>(text[1]);
    if (trail == 0) { // a lead byte cut off at the end
        if (next)
            *next = text + 1;
        return '?';
    }
    if (next)
        *next = text + 2;
    unsigned code = lead * 256u + trail;
    if (code >= 0xD8A1) {
        // Rows and columns outside the table are turned away before it is indexed.
        if (lead > 0xF7 || trail < 0xA1 || trail > 0xFE)
            return '?';
        return kLevel2Initials[lead - 0xD8][trail - 0xA1];
    }
    if (code >= 0xB0A1) {
        // The last row whose code is not above this one decides: 0xB2C0 passes 0xB0C5 but not
        // 0xB2C1, so it gives 'b'.
        char letter = 'a';
        for (const Boundary& b : kLevel1)
            if (code >= b.code)
                letter = b.letter;
        return letter;
    }
    // Full-width digits and letters count as their plain forms: 0xA3B1 gives '1', and both 0xA3C1
    // and 0xA3E1 give 'a'.
    if (lead == 0xA3) {
        if (trail >= 0xB0 && trail <= 0xB9)
            return static_cast<char>('0' + (trail - 0xB0));
        if (trail >= 0xC1 && trail <= 0xDA)
            return static_cast<char>('a' + (trail - 0xC1));
        if (trail >= 0xE1 && trail <= 0xFA)
            return static_cast<char>('a' + (trail - 0xE1));
    }
    return '?';
}

// The result lies in a static buffer that the next call overwrites, so it has to be copied to be
// kept.
const char* GetPinyinInitials(const char* text, int maxLength)
{
    static char buffer[40];
    buffer[0] = 0;
    if (!text)
        return buffer;
    // Leaves room for the closing NUL, so at most 39 letters are written; a negative length gives
    // an empty text.
    maxLength = std::clamp(maxLength, 0, static_cast<int>(sizeof buffer) - 1);
    // These prefixes are not treated as part of the name: "XDABC" gives "ABC".
    if (std::strncmp(text, "XR", 2) == 0 || std::strncmp(text, "XD", 2) == 0 || std::strncmp(text, "DR", 2) == 0)
        text += 2;
    int n = 0;
    const char* p = text;
    while (p && n < maxLength) {
        const char* nextPos = nullptr;
        char c = GetGbkCharInitial(p, &nextPos);
        if (c == 0)
            break;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Spaces are dropped and do not count towards maxLength, so "A B" with a length of 2 gives
        // "AB".
        if (c != ' ')
            buffer[n++] = c;
        p = nextPos;
    }
    buffer[n] = 0;
    return buffer;
}
