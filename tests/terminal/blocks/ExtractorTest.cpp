// The code finder over free text: codes, names, the places it must not look
// and texts that are not text at all.

#include "tests/terminal/blocks/BlocksTestSupport.h"

#include "terminal/blocks/StockCodeExtractor.h"

#include <random>
#include <string>

namespace {

using blockstest::BlocksFixture;

class ExtractorTest : public BlocksFixture {
protected:
    // Big5 bytes of a display text.
    static std::string B5(const char16_t* text) { return plat::EncodeText(950, QString::fromUtf16(text)); }
    std::vector<int32_t> Scan(const std::string& text)
    {
        CStockCodeExtractor& s = CodeScanner();
        s.Scan(text.data(), text.size(), 3);
        return s.Result();
    }
};

TEST_F(ExtractorTest, KeysOrderByKindThenUnsignedBytes)
{
    using X = CStockCodeExtractor;
    X::KeyLess less;
    const auto a = X::MakeKey(1, "zz", 2), b = X::MakeKey(2, "aa", 2);
    EXPECT_TRUE(less(a, b)) << "kind first";
    const auto high = X::MakeKey(2, "\xB0\xA1", 2), low = X::MakeKey(2, "A", 1);
    EXPECT_TRUE(less(low, high)) << "bytes above 0x7F sort as unsigned";
    EXPECT_FALSE(less(high, low));
    const auto shortKey = X::MakeKey(1, "60", 2), longKey = X::MakeKey(1, "600", 3);
    EXPECT_TRUE(less(shortKey, longKey));
    auto sameText = X::MakeKey(1, "60", 2);
    sameText[1] = 9; // the length takes no part in the order
    EXPECT_FALSE(less(sameText, shortKey));
    EXPECT_FALSE(less(shortKey, sameText));
}

// The dictionary's hash table tells keys apart as the order does: by kind
// and every byte of the text, never by the length field.
TEST_F(ExtractorTest, KeysHashAndCompareByKindAndText)
{
    using X = CStockCodeExtractor;
    X::KeyHash hash;
    X::KeyEqual equal;
    X::KeyLess less;
    const std::string text = "ABCDEFGHIJKLMNOPQRST"; // the longest a key holds
    const auto key = X::MakeKey(2, text.data(), text.size());
    auto sameText = key;
    sameText[1] = 3;
    EXPECT_TRUE(equal(key, sameText));
    EXPECT_EQ(hash(key), hash(sameText));
    EXPECT_FALSE(equal(key, X::MakeKey(1, text.data(), text.size())));
    for (size_t at = 0; at < text.size(); ++at) {
        std::string other = text;
        other[at] = '\xB0';
        const auto changed = X::MakeKey(2, other.data(), other.size());
        EXPECT_FALSE(equal(key, changed)) << at;
        EXPECT_EQ(equal(key, changed), !less(key, changed) && !less(changed, key)) << at;
    }
    EXPECT_FALSE(equal(X::MakeKey(1, "60", 2), X::MakeKey(1, "600", 3)));
}

TEST_F(ExtractorTest, CodesStandAloneAndNamesAnywhere)
{
    const int16_t a = Plain(1, 3), b = Plain(0, 5);
    const std::string codeA = MemberCode(a), codeB = MemberCode(b);
    const std::string nameB = NameOf(b);
    ASSERT_GE(nameB.size(), 4u);
    // The name with a blank between every character.
    std::string spaced;
    for (size_t i = 0; i < nameB.size(); i += 2)
        spaced += nameB.substr(i, 2) + " ";
    struct Case {
        const char* what;
        std::string text;
        std::vector<int32_t> want;
    };
    const Case cases[] = {
        {"code between Chinese and punctuation", B5(u"今日") + codeA + B5(u"，漲停"), {a}},
        {"seven digits beginning with a code", "x" + codeA + "7 y", {}},
        {"five digits", "x" + codeA.substr(0, 5) + " y", {}},
        {"a long run is no code, not even its tail", std::string(30, '9') + codeA + " ", {}},
        {"name written with blanks", B5(u"看好") + spaced + B5(u"走勢"), {b}},
        {"three mentions, first place", codeA + " " + nameB + " " + codeA + " " + codeA + "!", {a, b}},
        {"empty", "", {}},
        {"one character", "6", {}},
        {"code at the very end", "buy " + codeA, {a}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.text), c.want) << c.what;
}

TEST_F(ExtractorTest, IndexesAreNeverFoundAndLaterRegistrationsWin)
{
    // 999999 is only the Shanghai index; 000001 is an index in Shanghai and
    // a share in Shenzhen, and the share is what the code finds.
    const int16_t share = Number("000001", 0);
    ASSERT_GE(share, 0);
    StockRecord* sh = store->GetStock(Plain(1, 0));
    std::memcpy(sh->code, "000001", 7);
    ASSERT_TRUE(IsIndexStock(sh));
    EXPECT_EQ(Scan(" 999999 "), std::vector<int32_t>{});
    EXPECT_EQ(Scan(" 000001 "), std::vector<int32_t>{share});

    // Two securities of the same name: the one registered later wins.
    CStockCodeExtractor own;
    const int16_t first = Plain(0, 1), second = Plain(1, 2);
    std::memcpy(store->GetStock(second)->name, store->GetStock(first)->name, sizeof sh->name);
    own.Register(first, true);
    own.Register(second, true);
    const std::string text = "[" + NameOf(first) + "]";
    own.Scan(text.data(), text.size());
    EXPECT_EQ(own.Result(), std::vector<int32_t>{second});
}

TEST_F(ExtractorTest, NamesAreTriedOnlyAtCharacterStarts)
{
    // A registered name made of the trail byte of one character and the
    // lead byte of the next is in the text only across two characters.
    const std::string two = B5(u"股市");
    ASSERT_EQ(two.size(), 4u);
    StockRecord* r = store->GetStock(Plain(0, 7));
    std::memset(r->name, 0, sizeof r->name);
    const std::string across = two.substr(1, 2) + two.substr(3, 1) + two.substr(0, 1);
    std::memcpy(r->name, across.data(), across.size());
    CStockCodeExtractor s;
    s.Register(Plain(0, 7), true);
    const std::string text = two + two + two;
    s.Scan(text.data(), text.size());
    EXPECT_TRUE(s.Result().empty());
    // At a character start the same bytes are a name.
    const std::string atStart = "ab" + across + "cd";
    s.Scan(atStart.data(), atStart.size());
    EXPECT_EQ(s.Result(), std::vector<int32_t>{Plain(0, 7)});
}

TEST_F(ExtractorTest, EveryRegisteredNameLengthIsRecordedOnce)
{
    CStockCodeExtractor& s = CodeScanner();
    std::vector<uint16_t> lengths = s.NameLengths();
    std::sort(lengths.begin(), lengths.end());
    EXPECT_TRUE(std::adjacent_find(lengths.begin(), lengths.end()) == lengths.end());
    EXPECT_FALSE(lengths.empty());
    for (uint16_t l : lengths)
        EXPECT_LE(l, CStockCodeExtractor::kMaxKeyText);
}

TEST_F(ExtractorTest, RandomBytesNeverCrashOrFindTwice)
{
    std::mt19937 rng(85);
    CStockCodeExtractor& s = CodeScanner();
    const std::string codeA = MemberCode(Plain(1, 1));
    for (int round = 0; round < 300; ++round) {
        std::string text(rng() % 600, '\0');
        for (char& c : text)
            c = static_cast<char>(rng());
        if (round % 3 == 0)
            text.insert(rng() % (text.size() + 1), " " + codeA + " ");
        s.Scan(text.data(), text.size());
        std::vector<int32_t> r = s.Result();
        std::sort(r.begin(), r.end());
        EXPECT_TRUE(std::adjacent_find(r.begin(), r.end()) == r.end());
        // ExtractNext over the same bytes by hand, with a last that is the
        // first byte: one step and no read past it.
        if (!text.empty()) {
            EXPECT_EQ(s.ExtractNext(3, text.data(), text.data()), text.data() + 1);
        }
    }
}

TEST_F(ExtractorTest, TextsAreConvertedToTheRecordsScript)
{
    const int16_t n = Plain(0, 9);
    const QString shown = plat::DecodeText(950, NameOf(n).c_str());
    // Pasted as the user sees it, and from a longer text cut in pieces.
    EXPECT_EQ(FindStocksInText(TextForScan(u"前"_qs + shown + u"後"_qs)), std::vector<int16_t>{n});
    QString big = QString(40000, QChar(u'x')) + u"\n"_qs + shown + u"\n"_qs;
    EXPECT_EQ(FindStocksInText(TextForScan(big)), std::vector<int16_t>{n});
    EXPECT_TRUE(FindStocksInText(TextForScan(QString())).empty());
}

} // namespace
