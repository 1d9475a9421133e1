/*
 * Builds a made-up market in memory and turns it into the cache files a table loads. Generate
 * draws everything from one Rng in a fixed order, so an extra draw shifts all values after it for
 * the same seed. MakeExchange fills records, quotes and base rows in step: row i of the quotes
 * belongs to record i, while the base rows of both exchanges follow each other in one vector. The
 * functions ending in Bytes return file images, with structs copied as they lie in memory, so the
 * struct layout is the file format. WriteFolder saves these images below hq_cache.
 */
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/market/KeyValueStore.h"
#include "terminal/market/StockDataStore.h"

#include "outside/tabulo/Tabulo.h"
#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace marketgen {

namespace {

// A linear congruential generator modulo 2^32. The low bits of such a generator repeat after short
// periods, so Next drops the lowest eight and returns 24 bits.
struct Rng {
    uint32_t s;
    uint32_t Next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    // Both ends are included: Range(1, 300) takes Next() % 300, which is 0 to 299, and adds 1. hi
    // must not be below lo; hi = lo - 1 would make the divisor zero.
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
    // Moves in 10000 steps from lo and stops one step short of hi: Price(2, 60) goes in steps of
    // 0.0058 up to about 59.994.
    float Price(float lo, float hi) { return lo + (hi - lo) * (Next() % 10000) / 10000.0f; }
};

// Syllables of made-up company names (GBK at run time).
const char* const kHeads[] = {"华", "中", "金", "长", "东", "南", "北", "新", "国", "海", "天", "宏", "恒", "瑞", "鑫", "嘉"};
const char* const kTails[] = {"科技", "实业", "电子", "能源", "银行", "地产", "医药", "汽车", "钢铁", "化工", "传媒", "电力"};

// Takes three draws per name, in separate statements so their order is fixed. The cut at 16 counts
// bytes, not characters, and leaves room for the terminator in a 17-byte name field. In GBK two
// heads and a tail take 8 bytes and the longest suffix 5, so the present lists stay at 13 or less.
std::string MakeName(Rng& rng, const char* prefix, const char* suffix)
{
    std::string name = prefix;
    name += kHeads[rng.Next() % 16];
    name += kHeads[rng.Next() % 16];
    name += kTails[rng.Next() % 12];
    name += suffix;
    if (name.size() > 16)
        name.resize(16);
    return name;
}

// Clears the whole field first, because records go to disk as raw bytes and whatever follows the
// text would go with them. At most width - 1 bytes are copied, so the field stays terminated:
// width 7 holds a six-digit code. width must be at least 1.
void SetText(char* field, size_t width, const std::string& text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

struct CodeSpan {
    const char* prefix; // leading digits
    int weight;         // share of the table in 1/100
    const char* namePrefix;
    const char* nameSuffix;
};

// Code families of each exchange, every kind the rules tell apart.
const CodeSpan kSz[] = {
    {"000", 22, "", ""},  {"001", 4, "", ""},    {"002", 20, "", ""},    {"03", 3, "", "认购"},
    {"08", 2, "", "认沽P"}, {"10", 3, "", "债"},   {"11", 4, "", "转债"},    {"12", 2, "", "债"},
    {"13", 3, "", "回购"},  {"15", 4, "", "ETF"}, {"16", 3, "", "LOF"},    {"17", 3, "", "基金"},
    {"18", 2, "", "基金"},  {"2", 5, "", "B"},    {"4", 4, "", "三板"},    {"30", 8, "", ""},
    {"399", 2, "", "指数"},  {"5", 3, "", ""},     {"ST0", 3, "ST", ""},
};
const CodeSpan kSh[] = {
    {"0000", 1, "", "指数"}, {"010", 5, "", "国债"}, {"12", 5, "", "企债"}, {"11", 4, "", "转债"},
    {"2", 4, "", "回购"},    {"58", 3, "", "认购"},  {"50", 5, "", "基金"}, {"51", 6, "", "ETF"},
    {"519", 2, "", "基金"},  {"60", 45, "", ""},    {"900", 5, "", "B股"}, {"7", 3, "", "申购"},
    {"75", 2, "", "发债"},   {"8", 4, "", ""},      {"ST6", 3, "*ST", ""}, {"N6", 3, "N", ""},
};

// once: one code of each span, with room for the fixed members below.
template <size_t N>
std::vector<StockRecord> MakeExchange(Rng& rng, int market, int count, const CodeSpan (&spans)[N],
                                      std::vector<QuoteSnapshot>& quotes, std::vector<BaseRow>& base, int32_t date,
                                      bool once)
{
    // Three is the larger number of fixed members, those of market 0. The 19 spans of kSz give a
    // limit of 22 rows, filled exactly by 19 codes and three fixed ones; the 16 of kSh allow 19,
    // of which 18 are used.
    if (once)
        count = static_cast<int>(N) + 3;
    std::vector<StockRecord> out;
    std::vector<std::string> seen;
    int total = 0;
    for (const auto& s : spans)
        total += s.weight;
    int serial = 0;
    for (const auto& span : spans) {
        // The division rounds down, so a light span can get no code in a small table: weight 4 of
        // 100 gives 0 for a count of 10. The last span takes whatever is left and brings the table
        // up to count.
        int n = count * span.weight / total;
        if (once)
            n = 1;
        else if (&span == &spans[N - 1])
            n = count - static_cast<int>(out.size()); // the rest
        std::string digits = span.prefix;
        // A leading S or N marks a kind told by the name rather than by the code. It is cut off
        // here, so "ST0" leaves the digits "0" and "N6" leaves "6", while the span's namePrefix
        // puts the mark into the name.
        bool nameOnly = !digits.empty() && (digits[0] == 'S' || digits[0] == 'N');
        if (nameOnly)
            digits = digits.substr(digits[0] == 'S' ? 2 : 1);
        for (int i = 0; i < n && static_cast<int>(out.size()) < count; ++i, ++serial) {
            char code[32];
            int rest = std::max(0, 6 - static_cast<int>(digits.size()));
            int limit = 1;
            for (int k = 0; k < rest; ++k)
                limit *= 10;
            // serial runs on across the spans, i restarts in each. With 2000 rows the span "002"
            // starts at serial 520, so its eleventh code has 530 * 7 + 10 * 13 = 3840, modulo 1000
            // is 840, giving "002840". Inside a span the value moves by 20, so three free digits
            // repeat after 50 codes; the pass for unique codes further down renames the repeats.
            int value = (serial * 7 + i * 13) % limit;
            std::string tail = std::to_string(value);
            tail.insert(0, static_cast<size_t>(std::max(0, rest - static_cast<int>(tail.size()))), '0');
            std::snprintf(code, sizeof code, "%s", (digits + tail).substr(0, 6).c_str());
            // Market 1 must not hold 000001, which is a fixed member of market 0. A skipped code
            // still uses up its turn of i and serial, so the span ends one short.
            if (std::strcmp(code, "000001") == 0 && market == 1)
                continue;
            StockRecord r{};
            SetText(r.code, 7, code);
            std::string name = MakeName(rng, span.namePrefix, span.nameSuffix);
            SetText(r.name, 17, name);
            std::strncpy(r.spell, GetPinyinInitials(name.c_str(), 5), 8);
            r.priceDecimals = 2;
            r.lotSize = 100;
            r.market = static_cast<uint8_t>(market);
            r.category = 1;
            r.storedClose = rng.Price(2, 60);
            r.baseVersion = static_cast<int16_t>(rng.Range(1, 300));
            r.capitalVersion = static_cast<int16_t>(rng.Range(1, 300));
            out.push_back(r);
        }
    }
    // Fixed members the rules refer to: the reference indexes, a known A
    // share and a share with a listing date for the recent-listing block.
    size_t replaced = 0;
    // Leaves a code that is already there as it is, with its random name and price. In a full
    // table the new record overwrites a row from the end backwards, so the size stays at count:
    // with 2000 rows of market 0 the three members land in rows 1999, 1998 and 1997. A full table
    // therefore needs at least as many rows as there are members to add.
    auto ensure = [&](const char* code, const char* name, float close) {
        for (auto& r : out)
            if (std::strcmp(r.code, code) == 0)
                return;
        StockRecord r{};
        SetText(r.code, 7, code);
        SetText(r.name, 17, name);
        r.priceDecimals = 2;
        r.lotSize = 100;
        r.market = static_cast<uint8_t>(market);
        r.category = 1;
        r.storedClose = close;
        if (static_cast<int>(out.size()) >= count)
            out[out.size() - 1 - replaced++] = r;
        else
            out.push_back(r);
    };
    if (market == 0) {
        ensure("399001", "深证成指", 11000);
        ensure("399006", "创业板指", 2300);
        ensure("000001", "平安银行", 10);
    } else {
        ensure("999999", "上证指数", 3300);
        ensure("600000", "浦发银行", 10);
    }
    // Unique codes: later duplicates get a new serial.
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (std::strcmp(out[i].code, out[j].code) == 0) {
                char code[16];
                // The replacement comes from the row number: row 520 of market 0 gives 520 * 37 =
                // 19240, modulo 9999 is 9241, so "099241". 37 and 9999 share no factor, so rows
                // below 9999 get different numbers. Only the code changes; name and price stay.
                // Fixed members keep their codes, because the earlier of two equal rows is left
                // alone and ensure adds no second one.
                std::snprintf(code, sizeof code, "%s%04d", market == 0 ? "09" : "68", static_cast<int>((i * 37) % 9999));
                SetText(out[i].code, 7, code);
                // The loop's ++j wraps this to 0, so the new code is compared with all earlier
                // rows again.
                j = static_cast<size_t>(-1);
            }
    // Runs after the fixed members and the renaming, so that the base rows carry the final codes.
    // quotes is cleared but base is not: the second exchange appends to the rows of the first.
    quotes.clear();
    for (auto& r : out) {
        QuoteSnapshot q{};
        q.prevClose = r.storedClose;
        q.open = r.storedClose * 1.01f;
        q.high = r.storedClose * 1.03f;
        q.low = r.storedClose * 0.98f;
        q.last = r.storedClose * 1.02f;
        q.volume = rng.Next() % 100000;
        q.amount = q.volume * q.last * 100;
        for (int k = 0; k < 5; ++k) {
            // Level 0 is the best price and the levels move away from last by 0.01. For a last
            // price of 10.20 the bids run from 10.19 down to 10.15 and the asks from 10.21 up to
            // 10.25.
            q.bidPrice[k] = q.last - 0.01f * (k + 1);
            q.askPrice[k] = q.last + 0.01f * (k + 1);
            q.bidVolume[k] = static_cast<int32_t>(rng.Next() % 1000);
            q.askVolume[k] = static_cast<int32_t>(rng.Next() % 1000);
        }
        quotes.push_back(q);
        BaseRow b;
        b.code = r.code;
        b.market = market;
        b.tradable = static_cast<float>(rng.Range(1000, 500000)) * 100;
        b.financeDate = 20260930;
        // Adds whole years only, so the result is a valid date: 1 January of 1990 up to 2026.
        b.listingDate = 19900101 + 10000 * rng.Range(0, 36);
        b.region = rng.Range(1, 32);
        b.industry = rng.Range(1, 52);
        b.reportMonths = 9;
        for (int f = 0; f < FIN_COUNT; ++f)
            b.finance[f] = static_cast<float>(rng.Range(1, 900000));
        base.push_back(b);
    }
    (void)date;
    return out;
}

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

bool WriteFile(const std::string& path, const std::string& bytes)
{
    plat::File f;
    if (!f.Open(path, plat::File::modeCreate | plat::File::modeWrite | plat::File::typeBinary))
        return false;
    // An empty image counts as written once the file is open; Write is not called for it.
    return bytes.empty() || f.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

} // namespace

Market Generate(const Options& o)
{
    // The multiplication wraps modulo 2^32 and sets neighbouring seeds far apart. Seed 0 starts
    // from state 7.
    Rng rng{o.seed * 2654435761u + 7};
    Market m;
    m.dataDate = o.dataDate;
    m.sz = MakeExchange(rng, 0, o.szCount, kSz, m.szQuotes, m.base, o.dataDate, o.oneOfEachKind);
    m.sh = MakeExchange(rng, 1, o.shCount, kSh, m.shQuotes, m.base, o.dataDate, o.oneOfEachKind);

    if (o.extCount > 0) {
        const struct {
            uint8_t id;
            uint8_t category;
            const char* name;
            uint8_t decimals;
        } kMarkets[] = {{27, 2, "香港主板", 3}, {28, 3, "郑州商品", 0}, {29, 3, "大连商品", 0},
                        {30, 3, "上海期货", 0}, {40, 4, "基本汇率", 4}, {31, 2, "香港创业板", 3}};
        for (const auto& k : kMarkets) {
            ExtMarketRecord r{};
            r.category = k.category;
            SetText(r.name, 32, k.name);
            r.marketId = k.id;
            r.priceDecimals = k.decimals;
            r.timeOffset = 0;
            m.extMarkets.push_back(r);
        }
        ExtMarketTimes hk{};
        hk.open1 = 570;
        hk.close1 = 720;
        hk.open2 = 780;
        hk.close2 = 960;
        hk.dayLimit = 0;
        ExtMarketTimes fut = hk;
        fut.open1 = 540;
        fut.close1 = 690;
        fut.open2 = 0; // a single session
        fut.close2 = 0;
        // The order is what timeIndex refers to below: 0 for hk, 1 for fut.
        m.extTimes = {hk, fut};
        for (int i = 0; i < o.extCount; ++i) {
            // The 6 here and in the code text has to match the number of kMarkets entries. Codes
            // stay unique because i is part of them: i = 1 falls to market 28 and gives "C1F0001",
            // i = 6 comes back to market 27 and gives "00006".
            const auto& mk = kMarkets[i % 6];
            ExtCodeRecord e{};
            e.market = mk.id;
            e.priceDecimals = 2;
            char code[16];
            if (mk.category == 2)
                std::snprintf(code, sizeof code, "%05d", i);
            else
                std::snprintf(code, sizeof code, "C%dF%04d", i % 6, i);
            SetText(e.code, 9, code);
            SetText(e.name, 17, MakeName(rng, "", ""));
            e.lotSize = mk.category == 2 ? 1000.0f : 10.0f;
            e.amountMultiplier = mk.category == 3 ? 10.0f : 1.0f;
            e.timeIndex = mk.category == 3 ? 1 : 0;
            m.ext.push_back(e);
            QuoteSnapshot q{};
            q.prevClose = rng.Price(1, 100);
            q.last = q.prevClose * 1.01f;
            m.extQuotes.push_back(q);
        }
    }

    auto pick = [&](const std::vector<StockRecord>& v, int n) {
        std::vector<std::string> codes;
        // Steps through the table 31 rows at a time to mix the code families. In a small table the
        // picks come round again: with the 18 Shanghai rows of oneOfEachKind, picks 18 and 19
        // repeat rows 0 and 13, so a block can list a code twice.
        for (int i = 0; i < n && !v.empty(); ++i)
            codes.push_back(v[(static_cast<size_t>(i) * 31) % v.size()].code);
        return codes;
    };
    m.blocks.push_back({"中小企业", {}});
    m.blocks.push_back({"沪深龙头", pick(m.sh, 20)});
    m.blocks.push_back({"深市精选", pick(m.sz, 30)});
    m.blocks.back().codes.push_back("999998"); // not in the table: skipped
    return m;
}

std::string CodeTableBytes(const std::vector<StockRecord>& records, int32_t dataDate)
{
    CodeTableHeader h{};
    SetText(h.host, 40, "127.0.0.1");
    h.port = 7709;
    h.dataDate = dataDate;
    h.version = 100;
    return Bytes(&h, sizeof h) + Bytes(records.data(), records.size() * sizeof(StockRecord));
}

std::string DsCodeBytes(const std::vector<ExtCodeRecord>& records, int timeCount)
{
    ExtCodeFileHeader h{};
    SetText(h.text, 11, "DSCODE1");
    h.codeVersion = 5;
    h.timeVersion = 3;
    h.codeCount = static_cast<int32_t>(records.size());
    // Given by the caller because the session times are in a file of their own; a test can
    // announce a number that does not match them.
    h.timeCount = timeCount;
    return Bytes(&h, sizeof h) + Bytes(records.data(), records.size() * sizeof(ExtCodeRecord));
}

// Without the optional columns the row loop still passes "SC", "SSDATE" and "ZBNB" to PrevFieldStr
// and ignores the result, so that call has to put up with a name the table lacks. The finance
// values are skipped altogether without withFinance.
bool WriteBaseDbf(const std::string& path, const std::vector<BaseRow>& rows, bool withOptional, bool withFinance)
{
    // Entry f names the column of finance[f], so the order must follow the FIN_ indexes. If
    // FIN_COUNT grows without a new name here, the missing entries are null pointers.
    static const char* const kCols[FIN_COUNT] = {
        "ZGB",  "GJG",  "FQRFRG", "FRG",  "BG",    "HG",  "ZGG",    "ZZC",  "LDZC", "GDZC",
        "WXZC", "CQTZ", "LDFZ",   "CQFZ", "ZBGJJ", "JZC", "ZYSY",   "ZYLY", "QTLY", "YYLY",
        "TZSY", "BTSY", "YYWSZ",  "SNSYTZ", "LYZE", "SHLY", "JLY",  "WFPLY", "TZMGJZ"};
    auto field = [](const char* name, char type, int len, int dec) {
        DBFFIELD f{};
        std::strncpy(f.name, name, 10);
        f.type = type;
        f.length = len;
        f.decimals = dec;
        return f;
    };
    std::vector<DBFFIELD> fields{field("GPDM", 'C', 6, 0)};
    if (withOptional)
        fields.push_back(field("SC", 'N', 1, 0));
    fields.push_back(field("LTAG", 'N', 16, 2));
    fields.push_back(field("GXRQ", 'N', 8, 0));
    if (withOptional)
        fields.push_back(field("SSDATE", 'N', 8, 0));
    fields.push_back(field("DY", 'N', 3, 0));
    fields.push_back(field("HY", 'N', 3, 0));
    if (withOptional)
        fields.push_back(field("ZBNB", 'N', 4, 0));
    if (withFinance)
        for (const char* c : kCols)
            fields.push_back(field(c, 'N', 16, 2));
    DBFINFO dbf;
    if (CreateBase(&dbf, path.c_str(), fields) != 0)
        return false;
    // 64 bytes are enough for any finite float with two decimals, which has at most 39 digits
    // before the point.
    char text[64];
    for (const BaseRow& r : rows) {
        BlankRecord(&dbf);
        PrevFieldStr(&dbf, "GPDM", r.code.c_str());
        std::snprintf(text, sizeof text, "%d", r.market);
        PrevFieldStr(&dbf, "SC", text);
        std::snprintf(text, sizeof text, "%.2f", r.tradable);
        PrevFieldStr(&dbf, "LTAG", text);
        std::snprintf(text, sizeof text, "%d", r.financeDate);
        PrevFieldStr(&dbf, "GXRQ", text);
        std::snprintf(text, sizeof text, "%d", r.listingDate);
        PrevFieldStr(&dbf, "SSDATE", text);
        std::snprintf(text, sizeof text, "%d", r.region);
        PrevFieldStr(&dbf, "DY", text);
        std::snprintf(text, sizeof text, "%d", r.industry);
        PrevFieldStr(&dbf, "HY", text);
        std::snprintf(text, sizeof text, "%2.0f", r.reportMonths);
        PrevFieldStr(&dbf, "ZBNB", text);
        for (int f = 0; withFinance && f < FIN_COUNT; ++f) {
            std::snprintf(text, sizeof text, "%.2f", r.finance[f]);
            PrevFieldStr(&dbf, kCols[f], text);
        }
        if (WriteDbf(&dbf, -1) != 0)
            return false;
    }
    return CloseBase(&dbf) == 0;
}

// Writes the header, then one fixed-size entry per node, then the data of all nodes end to end. A
// node's index is its slot and the links are such indexes, -1 for none. They are copied unchecked,
// so a test can build a broken tree.
std::string KeyValueBytes(const std::vector<KvNode>& nodes, const char* version)
{
    KeyValueHeader h{};
    std::strncpy(h.version, version ? version : kKeyValueVersion, 63);
    h.nodeTableOffset = sizeof h;
    h.dataOffset = static_cast<int32_t>(sizeof h + nodes.size() * sizeof(KeyValueNode));
    h.slotCount = static_cast<int32_t>(nodes.size());
    h.nodeCount = h.slotCount;
    std::string table, data;
    for (const KvNode& n : nodes) {
        KeyValueNode r{};
        std::strncpy(r.name, n.name.c_str(), 63);
        r.kind = n.kind;
        r.dataLength = static_cast<int32_t>(n.data.size());
        // Counted from the start of the data area, not of the file, so it must be taken before
        // n.data is appended. In a block file the empty root has offset 0, the two-byte count also
        // 0, and the records start at 2.
        r.dataOffset = static_cast<int32_t>(data.size());
        r.prevSibling = n.prev;
        r.nextSibling = n.next;
        r.parent = n.parent;
        r.firstChild = n.child;
        r.inUse = 1;
        data += n.data;
        table += Bytes(&r, sizeof r);
    }
    return Bytes(&h, sizeof h) + table + data;
}

std::string BlockDatBytes(const std::vector<SpecialBlock>& blocks, int announced)
{
    // A negative value means the real number of blocks. Anything else is stored as given, so the
    // file can claim more or fewer blocks than follow.
    int16_t count = static_cast<int16_t>(announced >= 0 ? announced : static_cast<int>(blocks.size()));
    std::string records;
    for (const SpecialBlock& b : blocks) {
        // 2813 bytes are 9 for the name, 2 for the member count, 2 left zero and 400 slots of 7
        // bytes for the codes. Slot 1 starts at 13 + 7 = 20, and each code of six characters keeps
        // a zero behind it.
        std::string rec(2813, '\0');
        std::memcpy(rec.data(), b.name.data(), std::min<size_t>(b.name.size(), 8));
        // The full number of codes, even where only the first 400 are stored.
        int16_t members = static_cast<int16_t>(b.codes.size());
        std::memcpy(rec.data() + 9, &members, 2);
        for (size_t i = 0; i < b.codes.size() && i < 400; ++i)
            std::memcpy(rec.data() + 13 + 7 * i, b.codes[i].data(), std::min<size_t>(b.codes[i].size(), 6));
        records += rec;
    }
    std::vector<KvNode> nodes(3);
    nodes[0].name = "Root";
    nodes[0].child = 1;
    nodes[1].name = "Block";
    nodes[1].kind = 1;
    nodes[1].data = Bytes(&count, 2);
    nodes[1].parent = 0;
    nodes[1].child = 2;
    nodes[2].name = "Val";
    nodes[2].kind = 65;
    nodes[2].data = records;
    nodes[2].parent = 1;
    return KeyValueBytes(nodes);
}

bool WriteFolder(const std::string& folder, const Market& m, const Options& o)
{
    std::string cache = folder + "hq_cache\\";
    if (!plat::CreateDirectories(cache))
        return false;
    // ok is tested before each further write, so the first failure stops the rest and leaves the
    // folder partly filled.
    bool ok = WriteFile(cache + "szex.tnf", CodeTableBytes(m.sz, m.dataDate))
        && WriteFile(cache + "shex.tnf", CodeTableBytes(m.sh, m.dataDate));
    if (o.quoteCaches) {
        ok = ok && WriteFile(cache + "sz.TCU", Bytes(m.szQuotes.data(), m.szQuotes.size() * sizeof(QuoteSnapshot)))
            && WriteFile(cache + "sh.TCU", Bytes(m.shQuotes.data(), m.shQuotes.size() * sizeof(QuoteSnapshot)));
        for (const char* name : {"sz.TH2", "sh.TH2"}) {
            size_t n = name[1] == 'z' ? m.sz.size() : m.sh.size();
            // All book records come first, then all queue records, not in pairs: with 2000
            // securities, queue record i starts at 2000 * sizeof d + i * sizeof q. The values
            // identify the row, so row 7 has a bid of 8.0 and a count of 7.
            std::string th2(n * (sizeof(DeepBookRecord) + sizeof(OrderQueueRecord)), '\0');
            for (size_t i = 0; i < n; ++i) {
                DeepBookRecord d{};
                d.bidPrice[0] = 1.0f + i;
                std::memcpy(th2.data() + i * sizeof d, &d, sizeof d);
                OrderQueueRecord q{};
                q.count1 = static_cast<uint16_t>(i % 50);
                std::memcpy(th2.data() + n * sizeof d + i * sizeof q, &q, sizeof q);
            }
            ok = ok && WriteFile(cache + name, th2);
        }
    }
    // The zeroed 5-byte index of the minute, tick and bid/ask caches, as
    // the login makes it with the code table.
    for (const char* prefix : {"sz", "sh"}) {
        size_t n = prefix[1] == 'z' ? m.sz.size() : m.sh.size();
        for (const char* ext : {".TFZ", ".TIK", ".TBS"})
            ok = ok && WriteFile(cache + prefix + ext, std::string(n * 5, '\0'));
    }
    if (o.baseDbf)
        ok = ok && WriteBaseDbf(cache + "base.dbf", m.base, true, o.baseFinance);
    if (o.blockDat)
        ok = ok && WriteFile(cache + "block.dat", BlockDatBytes(m.blocks));
    // Without extended codes these files are neither written nor removed, so a folder used before
    // keeps its old ones.
    if (!m.ext.empty()) {
        ok = ok && WriteFile(cache + "dscode.dat", DsCodeBytes(m.ext, static_cast<int>(m.extTimes.size())))
            && WriteFile(cache + "dstime.dat", Bytes(m.extTimes.data(), m.extTimes.size() * sizeof(ExtMarketTimes)))
            && WriteFile(cache + "dsmarket.dat",
                         Bytes(m.extMarkets.data(), m.extMarkets.size() * sizeof(ExtMarketRecord)));
        if (o.quoteCaches)
            ok = ok && WriteFile(cache + "dshq.dat", Bytes(m.extQuotes.data(), m.extQuotes.size() * sizeof(QuoteSnapshot)));
    }
    return ok;
}

} // namespace marketgen
