// The loaded security table against the plain way of making it: the code
// tables' records taken one by one, base.dbf read a row and a field at a
// time with the single-field number reader, each row's security found by a
// walk over the records. Every record must come out byte for byte the same
// and every code look-up must find the record the walk finds, with the bad
// fields a table may hold (blank, garbage, too long, too big) and codes
// that repeat.

#include "terminal/market/StockDataStore.h"

#include "terminal/market/MarketCache.h"
#include "terminal/market/StockKind.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "outside/tabulo/Tabulo.h"
#include "platform/text/CodePage.h"
#include "tests/support/AnsweringNotice.h"
#include "shared/TextConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr size_t kHeader = 50;

bool IsBond(int market, const char* code)
{
    const int kind = GetStockKind(market, code);
    return (kind >= 2 && kind <= 5) || (kind >= 12 && kind <= 15);
}

template <class T> T Whole(double v)
{
    if (std::isnan(v))
        return 0;
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    return v <= lo ? std::numeric_limits<T>::min() : v >= hi ? std::numeric_limits<T>::max() : static_cast<T>(v);
}

// The records of one market as a plain load makes them, before base.dbf.
std::vector<StockRecord> PlainRecords(const std::string& bytes)
{
    std::vector<StockRecord> out((bytes.size() - kHeader) / sizeof(StockRecord));
    std::memcpy(out.data(), bytes.data() + kHeader, out.size() * sizeof(StockRecord));
    for (size_t i = 0; i < out.size(); ++i) {
        StockRecord& r = out[i];
        r.code[8] = 0;
        r.name[16] = 0;
        r.spell[8] = 0;
        size_t n = std::strlen(r.name);
        for (size_t k = 0; k < n; ++k) {
            if (plat::IsLeadByte(936, static_cast<unsigned char>(r.name[k]))) {
                if (k + 1 == n) {
                    r.name[k] = 0;
                    break;
                }
                ++k;
            }
        }
        ConvertFieldInPlace(r.name, sizeof r.name);
        r.position = static_cast<int16_t>(i);
        r.amountMultiplier = 1.0f;
        r.reportMonths = 12.0f;
        std::memset(r.reserved212, 0, sizeof r.reserved212);
        r.listValue6 = 0;
    }
    return out;
}

// The first record whose code equals code in its first six characters,
// any letter case: in the market given, or in 0 then 1.
StockRecord* WalkFind(std::vector<StockRecord> (&mk)[2], const char* code, int market)
{
    for (int m = 0; m < 2; ++m) {
        if (market >= 0 && market != m)
            continue;
        for (StockRecord& r : mk[m])
            if (strncasecmp(r.code, code, 6) == 0)
                return &r;
    }
    return nullptr;
}

// base.dbf a row and a field at a time.
void PlainBaseRows(const std::string& path, std::vector<StockRecord> (&mk)[2])
{
    DBFINFO dbf;
    ASSERT_EQ(OpenBase(&dbf, path.c_str(), DBF_MODE_READ), 0);
    const std::vector<DBFFIELD>& fields = *GetFields(&dbf);
    auto field = [&](const char* name) -> const DBFFIELD* {
        for (const DBFFIELD& f : fields)
            if (strcasecmp(f.name, name) == 0)
                return &f;
        return nullptr;
    };
    for (auto& m : mk)
        for (StockRecord& r : m)
            r.tradableShares = 0;
    for (long n = 1; n <= GetRecordCount(&dbf); ++n) {
        const char* row = GetRowBytes(&dbf, n);
        if (n > 1 && row[0] == '*')
            continue;
        auto number = [&](const char* name) {
            const DBFFIELD* f = field(name);
            return f ? FieldNumber(row + f->offset, f->length) : 0.0;
        };
        const DBFFIELD* codeField = field("GPDM");
        ASSERT_NE(codeField, nullptr);
        std::string code(row + codeField->offset, static_cast<size_t>(codeField->length));
        while (!code.empty() && (code.front() == ' ' || code.front() == '\t'))
            code.erase(0, 1);
        while (!code.empty() && (code.back() == ' ' || code.back() == '\t' || code.back() == 0))
            code.pop_back();
        if (code.empty())
            continue;
        code = code.substr(0, 15);
        const double sc = number("SC");
        const int market = field("SC") && sc > -1 && sc < 2 ? static_cast<int>(sc) : -1;
        StockRecord* r = WalkFind(mk, code.c_str(), market);
        if (!r || r->tradableShares >= 0.0001f)
            continue;
        r->tradableShares = static_cast<float>(number("LTAG"));
        if (IsBond(r->market, r->code))
            continue;
        r->financeDate = Whole<int32_t>(number("GXRQ"));
        r->listingDate = Whole<int32_t>(number("SSDATE"));
        r->region = Whole<int16_t>(number("DY"));
        r->industry = Whole<int16_t>(number("HY"));
        const double months = number("ZBNB");
        r->reportMonths = !field("ZBNB") || months < 0.0001 ? 12.0f : static_cast<float>(months);
        for (int k = 0; k < FIN_COUNT; ++k) {
            const double x = number(kFinanceColumns[k]);
            r->finance[k] = static_cast<float>(k >= FIN_ZZC && k <= FIN_WFPLY ? x * 0.1 : x);
        }
    }
    for (auto& m : mk)
        for (StockRecord& r : m) {
            r.finance[FIN_GJG] = r.finance[FIN_FQRFRG] = r.finance[FIN_FRG] = r.finance[FIN_ZGG] = 0;
            if (r.tradableShares < 0.0001f)
                r.tradableShares = 0;
            if (r.finance[FIN_ZGB] < 0.0001f)
                r.finance[FIN_ZGB] = 0;
            if (IsBond(r.market, r.code))
                std::memset(reinterpret_cast<uint8_t*>(&r) + 80, 0, 212 - 80);
        }
    CloseBase(&dbf);
}

// Writes text right-aligned (or as given, when it fills the field) into
// field name of row n (1-based) of the table's bytes.
void PutField(std::string& table, const char* name, long n, const std::string& text)
{
    const size_t header = static_cast<uint8_t>(table[8]) | static_cast<uint8_t>(table[9]) << 8;
    const size_t length = static_cast<uint8_t>(table[10]) | static_cast<uint8_t>(table[11]) << 8;
    size_t offset = 1;
    for (size_t at = 32; at + 32 <= header && table[at] != '\x0D'; at += 32) {
        const size_t width = static_cast<uint8_t>(table[at + 16]);
        if (strcasecmp(table.c_str() + at, name) == 0) {
            std::string put = text.size() >= width ? text.substr(0, width) : std::string(width - text.size(), ' ') + text;
            table.replace(header + static_cast<size_t>(n - 1) * length + offset, width, put);
            return;
        }
        offset += width;
    }
    FAIL() << "no column " << name;
}

TEST(TableLoad, EveryRecordAndLookUpAsThePlainLoadMakesThem)
{
    qortest::AnswerNotices([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    TableState() = StockTableState{};
    qortest::TempFolder folder;
    marketgen::Options options;
    options.szCount = 3000; // big enough for the helpers to share the work out
    options.shCount = 3000;
    options.extCount = 0;
    marketgen::Market market = marketgen::Generate(options);
    // Codes that repeat in a market, in another letter case, of eight
    // characters (Shanghai's are not checked for length).
    std::strcpy(market.sz[100].code, market.sz[50].code);
    std::strcpy(market.sz[200].code, market.sz[60].code);
    for (char* c = market.sz[200].code; *c; ++c)
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    std::strcpy(market.sh[10].code, "ab12cd34");
    std::strcpy(market.sh[11].code, "AB12CD99");
    // Bytes above 0x80 (one of them 'a' with the top bit set) do not fold.
    std::strcpy(market.sh[12].code, "\xE1\xE2zq");
    std::strcpy(market.sh[13].code, "\xE1\xE2ZQ");
    std::strcpy(market.sh[14].code, "\xC1\xE2ZQ");
    std::strcpy(market.sh[300].code, market.sz[400].code);
    // A name cut inside its last character, one that fills its field with
    // no NUL, one that ends in a lead byte beside its NUL, a plain one.
    std::memset(market.sz[30].name, 0, sizeof market.sz[30].name);
    std::memcpy(market.sz[30].name, "平安银行平安银\xC6", 15);
    std::memcpy(market.sz[31].name, "平安银行平安银行X", 17);
    std::memset(market.sh[32].name, 0, sizeof market.sh[32].name);
    std::memcpy(market.sh[32].name, "ab\xB0", 3);
    std::strcpy(market.sh[33].name, "AB");
    // Stored quotes whose previous close is not the code table's (the
    // table's wins).
    for (size_t i = 0; i < market.szQuotes.size(); i += 7)
        market.szQuotes[i].prevClose = 0;
    for (size_t i = 3; i < market.shQuotes.size(); i += 11)
        market.shQuotes[i].prevClose += 1.5f;
    // Members of a special block that repeat, that name a code of the
    // other market, that name no security.
    market.blocks.push_back({"混合", {market.sz[5].code, market.sh[6].code, market.sz[5].code, "ZZZZZZ",
                                      market.sh[300].code}});
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
    std::error_code ec;
    std::filesystem::remove(folder.path() / "mark.dat", ec);

    // Bad fields across the numeric columns, beside the well-formed ones.
    std::string table = folder.read("hq_cache/base.dbf");
    const char* const texts[] = {"", "   ", "abc", "-", "+", ".", "-.", "1.2.3", "--1", "7-", "12 34", " 1 ",
                                 "0x1F", "1e3", "-1e3", "1e400", "-1e400", "inf", "nan", "9999999999999999",
                                 "99999999999999.99", "-9007199254740993", "9007199254740992", "12345678901234567890",
                                 "+.5", ".50", "-0.00", "5.", "1,5", "\t12", "12\t", "0000000000000001", "3.14159",
                                 "-32769", "32768", "2147483648", "-2147483649"};
    const char* const columns[] = {"SC",  "LTAG", "GXRQ", "SSDATE", "DY",   "HY",   "ZBNB", "ZGB",  "BG",
                                   "HG",  "ZZC",  "LDZC", "GDZC",   "WXZC", "JZC",  "ZYSY", "LYZE", "JLY",
                                   "WFPLY", "TZMGJZ"};
    const long rows = static_cast<long>(market.base.size());
    long n = 1;
    for (size_t t = 0; t < std::size(texts); ++t)
        for (size_t c = 0; c < std::size(columns); ++c, n = n % rows + 1)
            PutField(table, columns[(c + t) % std::size(columns)], (n * 37) % rows + 1, texts[t]);
    // Rows without a code, with a code in lower case, a deleted row after
    // the first, and a row that names no market.
    PutField(table, "GPDM", 3, "");
    PutField(table, "GPDM", 4, market.sz[20].code);
    table[static_cast<uint8_t>(table[8]) | static_cast<uint8_t>(table[9]) << 8] = '*'; // row 1: read as it is
    PutField(table, "SC", 6, "7");
    folder.write("hq_cache/base.dbf", table);

    std::vector<StockRecord> plain[2] = {PlainRecords(folder.read("hq_cache/szex.tnf")),
                                         PlainRecords(folder.read("hq_cache/shex.tnf"))};
    PlainBaseRows(folder.winPath() + "hq_cache\\base.dbf", plain);

    for (int round = 0; round < 2; ++round) {
        auto store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        for (int m = 0; m < 2; ++m) {
            ASSERT_EQ(store->Count(m), static_cast<int>(plain[m].size()));
            for (int i = 0; i < store->Count(m); ++i) {
                const auto* a = reinterpret_cast<const uint8_t*>(&store->Records(m)[i]);
                const auto* b = reinterpret_cast<const uint8_t*>(&plain[m][static_cast<size_t>(i)]);
                size_t at = 0;
                while (at < sizeof(StockRecord) && a[at] == b[at])
                    ++at;
                ASSERT_EQ(at, sizeof(StockRecord)) << "market " << m << " record " << i << " byte " << at;
            }
        }
        // The quotes and deep books: the caches' records as stored, with the
        // previous close the code table carries.
        for (int m = 0; m < 2; ++m) {
            const std::string tcu = folder.read(m == 0 ? "hq_cache/sz.TCU" : "hq_cache/sh.TCU");
            const std::string th2 = folder.read(m == 0 ? "hq_cache/sz.TH2" : "hq_cache/sh.TH2");
            const size_t n = plain[m].size();
            ASSERT_EQ(tcu.size(), n * sizeof(QuoteSnapshot));
            ASSERT_EQ(th2.size(), n * (sizeof(DeepBookRecord) + sizeof(OrderQueueRecord)));
            for (size_t i = 0; i < n; ++i) {
                QuoteSnapshot want{}, got{};
                std::memcpy(&want, tcu.data() + i * sizeof want, sizeof want);
                want.prevClose = plain[m][i].storedClose;
                DeepBookRecord wantDeep{}, gotDeep{};
                std::memcpy(&wantDeep, th2.data() + i * sizeof wantDeep, sizeof wantDeep);
                OrderQueueRecord wantQueue{}, gotQueue{};
                std::memcpy(&wantQueue, th2.data() + n * sizeof(DeepBookRecord) + i * sizeof wantQueue,
                            sizeof wantQueue);
                StockRecord* r = &store->Records(m)[i];
                ASSERT_EQ(store->GetQuote(r, &got, &gotDeep), 1);
                ASSERT_EQ(store->GetQuoteExtra(r, &gotQueue), 1);
                ASSERT_EQ(std::memcmp(&got, &want, sizeof want), 0) << "quote " << m << " " << i;
                ASSERT_EQ(std::memcmp(&gotDeep, &wantDeep, sizeof wantDeep), 0) << "deep " << m << " " << i;
                ASSERT_EQ(std::memcmp(&gotQueue, &wantQueue, sizeof wantQueue), 0) << "queue " << m << " " << i;
            }
        }
        // The special blocks: each member code by its exact code, the first
        // of Shenzhen then of Shanghai; codes no record has are passed.
        const SpecialBlockTable& blocks = SpecialBlocks();
        ASSERT_EQ(blocks.count, static_cast<int>(market.blocks.size()));
        for (size_t b = 0; b < market.blocks.size(); ++b) {
            const SpecialBlockEntry& e = blocks.entries[b];
            EXPECT_EQ(std::string(e.name), market.blocks[b].name.substr(0, 8)) << b;
            std::vector<int16_t> want;
            for (const std::string& code : market.blocks[b].codes) {
                int16_t number = -1;
                for (int m = 0; m < 2 && number < 0; ++m)
                    for (size_t i = 0; i < plain[m].size() && number < 0; ++i)
                        if (std::strcmp(plain[m][i].code, code.c_str()) == 0)
                            number = static_cast<int16_t>(i + (m ? plain[0].size() : 0));
                if (number >= 0)
                    want.push_back(number);
            }
            EXPECT_EQ(std::vector<int16_t>(e.members, e.members + e.count), want) << market.blocks[b].name;
        }
        // Each code, in its own case, upper case and lower case, and codes
        // no record has.
        std::vector<std::string> codes = {"", "ZZZZZZ", "AB12CD", "ab12cd34", "AB12CD34", "AB12CD99x", "123456789"};
        for (const auto& m : plain)
            for (size_t i = 0; i < m.size(); i += i < 420 ? 1 : 53) {
                const StockRecord& r = m[i];
                std::string c = r.code, up = c, low = c;
                for (char& ch : up)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                for (char& ch : low)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                codes.insert(codes.end(), {c, up, low, c + "9"});
            }
        for (const std::string& code : codes) {
            for (int m = -1; m < 2; ++m) {
                const StockRecord* want = WalkFind(plain, code.c_str(), m);
                const StockRecord* got = store->FindStock(code.c_str(), m);
                ASSERT_EQ(want == nullptr, got == nullptr) << code << " in " << m;
                if (want) {
                    EXPECT_EQ(got->market, want->market) << code;
                    EXPECT_EQ(got->position, want->position) << code;
                }
            }
            // By the exact code: the first of Shenzhen, then of Shanghai.
            int16_t number = -1;
            for (int m = 0; m < 2 && number < 0; ++m)
                for (size_t i = 0; i < plain[m].size() && number < 0; ++i)
                    if (code.size() <= 8 && std::strcmp(plain[m][i].code, code.c_str()) == 0)
                        number = static_cast<int16_t>(i + (m ? plain[0].size() : 0));
            EXPECT_EQ(store->GetNumberByCode(code.c_str()), number) << code;
        }
    }
    qortest::AnswerNotices({});
}

// A quote cache cut short (inside a quote, or at no quote), one missing,
// and a base.dbf that is missing or not a table: the quotes hold what the
// cache holds and nothing after it (a missing cache is made empty), and
// without the table the records keep the base data their code table holds
// (after a message), bonds and shares included.
TEST(TableLoad, ShortOrMissingQuoteCachesAndNoBaseTable)
{
    struct Case {
        const char* name;
        long szQuoteBytes; // of sz.TCU kept; -1 all of it, -2 none (no file)
        long shQuoteBytes;
        const char* base;  // "rows", "none" (no file) or "junk"
    };
    const Case cases[] = {
        {"cut inside a quote", 1000 * 150 + 77, -1, "rows"},
        {"cut at a piece's end", 256 * 150, 0, "rows"},
        {"missing and full", -2, -1, "rows"},
        {"no base table", -1, 300 * 150 + 1, "none"},
        {"base table of junk", -2, -2, "junk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int notices = 0;
        qortest::AnswerNotices([&](HWND, const QString& text, const QString&, UINT) {
            notices += text.contains(QStringLiteral("base.dbf"));
            return IDOK;
        });
        TableState() = StockTableState{};
        qortest::TempFolder folder;
        marketgen::Options options;
        options.szCount = 1100; // several pieces of the read, the last one short
        options.shCount = 700;
        options.extCount = 0;
        marketgen::Market market = marketgen::Generate(options);
        // Base data in the code tables, which a load without base.dbf keeps.
        for (auto* mk : {&market.sz, &market.sh})
            for (size_t i = 0; i < mk->size(); ++i) {
                StockRecord& r = (*mk)[i];
                r.tradableShares = 1000.0f + static_cast<float>(i);
                r.region = 3;
                r.financeDate = 20250101;
                for (int k = 0; k < FIN_COUNT; ++k)
                    r.finance[k] = static_cast<float>(k + 1);
                r.finance[FIN_ZGB] = i % 2 ? -5.0f : 7.0f;
            }
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        std::error_code ec;
        std::filesystem::remove(folder.path() / "mark.dat", ec);
        const long kept[2] = {c.szQuoteBytes, c.shQuoteBytes};
        std::string stored[2];
        for (int m = 0; m < 2; ++m) {
            const std::string name = m == 0 ? "hq_cache/sz.TCU" : "hq_cache/sh.TCU";
            stored[m] = folder.read(name);
            if (kept[m] == -2) {
                std::filesystem::remove(folder.path() / name, ec);
                stored[m].clear();
            } else if (kept[m] >= 0) {
                stored[m].resize(static_cast<size_t>(kept[m]));
                folder.write(name, stored[m]);
            }
        }
        if (std::string(c.base) == "none")
            std::filesystem::remove(folder.path() / "hq_cache/base.dbf", ec);
        else if (std::string(c.base) == "junk")
            folder.write("hq_cache/base.dbf", std::string(40, '\x7F'));

        std::vector<StockRecord> plain[2] = {PlainRecords(folder.read("hq_cache/szex.tnf")),
                                             PlainRecords(folder.read("hq_cache/shex.tnf"))};
        const bool rows = std::string(c.base) == "rows";
        if (rows)
            PlainBaseRows(folder.winPath() + "hq_cache\\base.dbf", plain);

        auto store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        EXPECT_EQ(notices, rows ? 0 : 1);
        for (int m = 0; m < 2; ++m) {
            ASSERT_EQ(store->Count(m), static_cast<int>(plain[m].size()));
            for (int i = 0; i < store->Count(m); ++i)
                ASSERT_EQ(std::memcmp(&store->Records(m)[i], &plain[m][static_cast<size_t>(i)], sizeof(StockRecord)), 0)
                    << "market " << m << " record " << i;
            // A missing cache is made, holding no quotes.
            const std::string made = folder.read(m == 0 ? "hq_cache/sz.TCU" : "hq_cache/sh.TCU");
            if (kept[m] == -2)
                EXPECT_EQ(made, std::string(plain[m].size() * sizeof(QuoteSnapshot), '\0'));
            else
                EXPECT_EQ(made, stored[m]);
            for (size_t i = 0; i < plain[m].size(); ++i) {
                QuoteSnapshot want{}, got{};
                const size_t at = i * sizeof want;
                if (at < stored[m].size())
                    std::memcpy(&want, stored[m].data() + at, std::min(sizeof want, stored[m].size() - at));
                want.prevClose = plain[m][i].storedClose;
                ASSERT_EQ(store->GetQuote(&store->Records(m)[i], &got), 1);
                ASSERT_EQ(std::memcmp(&got, &want, sizeof want), 0) << "quote " << m << " " << i;
            }
        }
        store.reset();
    }
    qortest::AnswerNotices({});
}

} // namespace
