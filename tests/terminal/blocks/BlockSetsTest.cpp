// Set operations over blocks and categories, block references out of range,
// and the navigation tables that name a security (enciphered as the server
// sends them).

#include "tests/terminal/blocks/BlocksTestSupport.h"

#include "terminal/blocks/BlockSetDialogs.h"
#include "terminal/blocks/BlockSets.h"
#include "terminal/blocks/NavigationHits.h"

#include "shared/files/FileUtil.h"

#include <openssl/evp.h>

#include <random>

namespace {

using blockstest::BlocksFixture;
using Bytes = std::vector<uint8_t>;

// The enciphering side of the server's files, written from the format the
// decipher reads (16-cycle TEA chained per block, chunks of 1 MB).
Bytes NavMd5(const Bytes& data)
{
    // EVP_Digest writes the 16 bytes of an MD5 straight into this buffer, so it has to be sized
    // before the call.
    Bytes out(16);
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_md5(), nullptr);
    return out;
}
// The top byte is widened to uint32_t before the shift. As a plain int, a value of 0x80 or more
// shifted by 24 would run into the sign bit.
uint32_t NavLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
void NavPut32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void NavTea(uint8_t* b, const uint8_t* k)
{
    // The block is enciphered in place as two little-endian words, with all 16 key bytes read as
    // four more.
    uint32_t y = NavLe32(b), z = NavLe32(b + 4), sum = 0;
    const uint32_t k0 = NavLe32(k), k1 = NavLe32(k + 4), k2 = NavLe32(k + 8), k3 = NavLe32(k + 12);
    for (int i = 0; i < 16; ++i) {
        // The sum grows before it is used: the first cycle works with 0x9E3779B9 and the sixteenth
        // with 0xE3779B90, the product wrapped to 32 bits.
        sum += 0x9E3779B9u;
        y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        // This step reads the y changed one line above. Deciphering must undo the two steps in
        // reverse order, so they cannot be swapped.
        z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    }
    NavPut32(b, y);
    NavPut32(b + 4, z);
}
Bytes Encipher(const std::string& text, const Bytes& key)
{
    // Padding rounds the text up to 8 bytes, while the count byte and the seven zeros add one more
    // block. A text of 13 bytes gives pad 3 and 1 + 3 + 13 + 7 = 24 bytes; an empty text still
    // gives one block.
    const size_t pad = (8 - text.size() % 8) % 8;
    Bytes plain;
    plain.push_back(static_cast<uint8_t>(pad));
    plain.insert(plain.end(), pad, 0x5A);
    plain.insert(plain.end(), text.begin(), text.end());
    plain.insert(plain.end(), 7, 0);
    // The first block uses the whole 16-byte digest as its key. Later blocks keep only its last 8
    // bytes.
    const Bytes d = NavMd5(NavMd5(NavMd5(key)));
    NavTea(plain.data(), d.data());
    uint8_t k[16];
    std::memcpy(k + 8, d.data() + 8, 8);
    for (size_t i = 1; i < plain.size() / 8; ++i) {
        // The lower half of the key is the previous block after enciphering, as NavTea works in
        // place. The blocks must therefore run front to back.
        std::memcpy(k, plain.data() + (i - 1) * 8, 8);
        NavTea(plain.data() + i * 8, k);
    }
    return plain;
}

class BlockSetsTest : public BlocksFixture {};

TEST_F(BlockSetsTest, SetOperationsKeepTheirOrders)
{
    const int16_t a = Plain(0, 1), b = Plain(0, 2), c = Plain(1, 3), d = Plain(1, 4), e = Plain(0, 5);
    struct Case {
        const char* what;
        std::vector<int16_t> x, y;
        SetOp op;
        std::vector<int16_t> want;
    };
    // With A = {a, b, c} and B = {c, d, b} the union runs a, b, c, d. Dropping b and c, which both
    // hold, leaves {a, d}, and the intersection follows B and so puts c before b.
    const Case cases[] = {
        {"union: A, then B without A", {a, b, c}, {c, d, b}, SetOp::Union, {a, b, c, d}},
        {"difference: in exactly one, union order", {a, b, c}, {c, d, b}, SetOp::Difference, {a, d}},
        {"intersection: B's order", {a, b, c}, {c, d, b}, SetOp::Intersection, {c, b}},
        {"equal blocks: empty difference", {a, b, c}, {a, b, c}, SetOp::Difference, {}},
        {"disjoint blocks: difference is the union", {a, b}, {d, e}, SetOp::Difference, {a, b, d, e}},
        {"duplicates once", {a, a, b}, {b, a}, SetOp::Union, {a, b}},
        {"empty operand", {}, {a}, SetOp::Intersection, {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CombineBlocks(k.x, k.y, k.op), k.want) << k.what;
    // At most 6000 securities.
    std::vector<int16_t> many;
    // The 7000 numbers are all different and fit int16_t, so the drop to 6000 comes from the limit
    // and not from removing duplicates.
    for (int i = 0; i < 7000; ++i)
        many.push_back(static_cast<int16_t>(i));
    EXPECT_EQ(CombineBlocks(many, {}, SetOp::Union).size(), 6000u);
}

TEST_F(BlockSetsTest, ReferencesReachEveryKindAndRefuseWhatIsOutOfRange)
{
    folder.write(BlockPath("MINE"), "\r\n" + Line(Plain(0, 1)) + "\r\n" + Line(Plain(1, 1)));
    // Index 0 of the user kind is the first entry of UserBlockList, whose short name MINE names
    // the file written above.
    BlockRef user{kRefUser, 0, {}};
    EXPECT_EQ(BlockRefMembers(user), (std::vector<int16_t>{Plain(0, 1), Plain(1, 1)}));
    BlockRef shA{kRefMarketClass, 0, {}};
    EXPECT_FALSE(BlockRefMembers(shA).empty());
    // The first two have a kind outside the range. Several others sit exactly one past the end: 17
    // after market classes 0 to 16, 32 after regions 0 to 31, and 2 after the two user blocks.
    const BlockRef bad[] = {{-1, 0, {}}, {6, 0, {}},  {kRefMarketClass, 17, {}}, {kRefRegion, 32, {}},
                            {kRefIndustry, -1, {}}, {kRefUser, 2, {}}, {kRefSpecial, 100, {}}, {kRefConcept, 5000, {}}};
    for (const BlockRef& r : bad)
        EXPECT_TRUE(BlockRefMembers(r).empty()) << r.kind << "/" << r.index;

    // The category list: 17 market classes, 32 regions, 52 industries, then
    // the special, concept and user blocks, each numbered in its kind.
    const std::vector<BlockRef> list = CategoryList(false);
    // The three fixed groups give 101 entries and the fixture's user blocks two more. The numbers
    // of special and concept blocks are left open, so the size is checked by bounds.
    ASSERT_GE(list.size(), 17u + 32 + 52 + 2);
    EXPECT_LE(list.size(), 401u);
    EXPECT_EQ(list[16].kind, kRefMarketClass);
    EXPECT_EQ(list[17].kind, kRefRegion);
    // Position 48 is 17 + 31, the last region, and position 49 starts the industries. Adding a
    // market class or region would shift these positions.
    EXPECT_EQ(list[48].index, 31);
    EXPECT_EQ(list[49].kind, kRefIndustry);
    EXPECT_EQ(list.back().kind, kRefUser);
    EXPECT_EQ(list.back().index, 1);
    EXPECT_EQ(BlockRefName(list.back()), "Other");
    EXPECT_EQ(CategoryList(true).size(), 13u);
}

TEST_F(BlockSetsTest, MembershipListsUserBlocksButNotTheReservedOnes)
{
    const int16_t s = Plain(0, 11);
    folder.write(BlockPath("ZXG"), "\r\n" + Line(s));
    // Ids from 100 up belong to the built-in categories, which may well hold this security. Only
    // the front hit is tested, which relies on user blocks being listed first.
    EXPECT_TRUE(FindCategoryHits(s).empty() || FindCategoryHits(s).front().categoryId >= 100)
        << "held only by the favourites: no user-block hit";
    folder.write(BlockPath("OTHR"), "\r\n" + Line(Plain(0, 1)) + "\r\n" + Line(s));
    const auto hits = FindCategoryHits(s);
    ASSERT_FALSE(hits.empty());
    // The id of a user block is its index in UserBlockList, here 1 for "Other", and the count
    // below is the number of lines just written to its file.
    EXPECT_EQ(hits.front().categoryId, 1);
    EXPECT_EQ(hits.front().name, "Other");
    EXPECT_EQ(hits.front().count, 2);
    // The kind is chosen by the hundred the id falls in, so there is one probe per range: custom,
    // region, industry, concept and combination.
    EXPECT_STREQ(CategoryKindText(1), "自定");
    EXPECT_STREQ(CategoryKindText(150), "地区");
    EXPECT_STREQ(CategoryKindText(250), "行业");
    EXPECT_STREQ(CategoryKindText(350), "概念");
    EXPECT_STREQ(CategoryKindText(450), "组合");
}

class NavigationTest : public BlocksFixture {
protected:
    NavItem Item(int number, bool enciphered) const
    {
        NavItem item;
        item.name = "Rank";
        item.fileNumber = number;
        item.enciphered = enciphered;
        // Two names make sections 0 and 1 reportable. A third section in the table has no name to
        // go with it.
        item.sectionNames = {"First", "Second"};
        return item;
    }
    std::string Text() const
    {
        // The code column is second in the first section and first in the second, so a parser has
        // to find $ZQDM in each header anew.
        const std::string a = MemberCode(Plain(0, 1)), b = MemberCode(Plain(1, 2));
        return "preamble\r\n"
               "#$#\r\n"
               "$MC&n&1&2|$ZQDM&c&1&2|^X&x&1&2\r\n"
               "one|" + a + "|x\r\n"
               "\r\n"
               "two|999998|x\r\n"
               "three|" + b + "|x\r\n"
               "#$#\r\n"
               "$ZQDM&c&1&2|$MC&n&1&2\r\n"
               + b + "|one\r\n"
               "#$#\r\n"
               "$MC&n&1&2|$ZQDM&c&1&2\r\n"
               "x|" + b + "\r\n";
    }
};

TEST_F(NavigationTest, HitsFromAnEncipheredTable)
{
    const Bytes key = CFileUtil::ServerFileKeyBytes();
    const Bytes cipher = Encipher(Text(), key);
    // The file number becomes two digits in the name, 7 giving solv07.dat. Both files carry the
    // same text, so the enciphered and the plain item must yield the same hits.
    folder.write("hq_cache/solv07.dat", std::string(cipher.begin(), cipher.end()));
    folder.write("hq_cache/solv08.dat", Text());
    const std::vector<NavItem> items = {Item(7, true), Item(8, false)};
    const std::vector<NavHit> hits = FindNavigationHits(folder.winPath(), items, Plain(1, 2));
    // Per item: the third row of section 0 (the unknown code counts no row),
    // the first of section 1; the third section is past the named ones.
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].itemIndex, 0);
    // Rows count from 1. "one" is row 1, the empty line and the unknown code 999998 add nothing,
    // and "three" is row 2.
    EXPECT_EQ(hits[0].row, 2);
    EXPECT_EQ(hits[0].sectionName, "First");
    EXPECT_EQ(hits[1].sectionIndex, 1);
    EXPECT_EQ(hits[1].row, 1);
    EXPECT_EQ(hits[2].itemIndex, 1);
    // This security stands in the first section alone, which makes one hit for each of the two
    // items.
    EXPECT_EQ(FindNavigationHits(folder.winPath(), items, Plain(0, 1)).size(), 2u);
}

TEST_F(NavigationTest, BadTablesGiveNoHits)
{
    const int16_t b = Plain(1, 2);
    const std::string code = MemberCode(b);
    // Each call overwrites the same file, so a case sees its own text and nothing of the one
    // before.
    auto hitsOf = [&](const std::string& text, bool enciphered = false) {
        folder.write("hq_cache/solv09.dat", text);
        NavItem item = Item(9, enciphered);
        return FindNavigationHits(folder.winPath(), {item}, b).size();
    };
    std::string fields;
    // These 101 filler fields put $ZQDM at position 101 counted from zero. The data row starts
    // with 101 bars to line its code up with that column.
    for (int i = 0; i < 101; ++i)
        fields += "$F" + std::to_string(i) + "&a&b&c|";
    struct Case {
        const char* what;
        std::string text;
        bool enciphered;
        size_t hits;
    };
    const Case cases[] = {
        {"no $ZQDM column", "#$#\n$MC&a&b&c|$DM&a&b&c\nx|" + code + "\n", false, 0},
        {"a header field of three parts ends the header", "#$#\n$MC&a&b|$ZQDM&a&b&c\nx|" + code + "\n", false, 0},
        {"no header at all", code + "\n" + code + "\n", false, 0},
        {"fails to decipher", "#$#\n$ZQDM&a&b&c\n" + code + "\n", true, 0},
        {"empty file", "", false, 0},
        {"101 fields: the code column is the 101st", "#$#\n" + fields + "$ZQDM&a&b&c\n" + std::string(101, '|') + code + "\n",
         false, 0},
        {"a 2000-character line is read to 1023", "#$#\n$ZQDM&a&b&c\n" + code + "|" + std::string(2000, 'x') + "\n",
         false, 1},
        {"a code behind 1023 characters is not read", "#$#\n$MC&a&b&c|$ZQDM&a&b&c\n" + std::string(1100, 'x') + "|" + code + "\n",
         false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitsOf(c.text, c.enciphered), c.hits) << c.what;
    // An item with an index list, or of type 1, has no table.
    folder.write("hq_cache/solv09.dat", "#$#\n$ZQDM&a&b&c\n" + code + "\n");
    // The file is a valid table at this point: the unchanged item finds one hit in it at the end,
    // so the empty result comes from the index list and the type.
    NavItem listed = Item(9, false);
    listed.indexList = "1,2";
    NavItem typeOne = Item(9, false);
    typeOne.type = 1;
    EXPECT_TRUE(FindNavigationHits(folder.winPath(), {listed, typeOne}, b).empty());
    EXPECT_EQ(FindNavigationHits(folder.winPath(), {Item(9, false)}, b).size(), 1u);
}

TEST_F(NavigationTest, RandomTablesNeverCrash)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(8501);
    const char alphabet[] = "#$|&ZQDM\r\n0123456789ab ";
    for (int round = 0; round < 300; ++round) {
        std::string text(rng() % 3000, ' ');
        // Odd rounds use arbitrary bytes, even rounds the markers of the format, which get further
        // into the parser. The minus one leaves out the terminating zero of the alphabet.
        for (char& c : text)
            c = round % 2 ? static_cast<char>(rng()) : alphabet[rng() % (sizeof alphabet - 1)];
        std::vector<NavHit> out;
        NavItem item = Item(1, false);
        // The resolver turns any one-character code into 5, the number searched for, so that
        // random text has a fair chance of producing hits.
        ParseNavigationText(item, 0, text, 5, [](const std::string& s) { return s.size() == 1 ? 5 : -1; }, out);
        EXPECT_LE(out.size(), kMaxNavHits);
        for (const NavHit& h : out)
            EXPECT_LT(h.sectionIndex, 2);
    }
}

} // namespace

namespace {

TEST_F(BlockSetsTest, PackedReferencesOfTheCoreReachUserBlocksAndNothingOutOfRange)
{
    folder.write(BlockPath("OTHR"), "\r\n" + Line(Plain(0, 1)) + "\r\n" + Line(Plain(1, 1)));
    // The call receives no buffer length, so the caller has to provide the room beforehand.
    std::vector<int16_t> out(20000);
    // The kind is in the low 16 bits and the index in the high 16 bits: kind 5, index 1 is the
    // second user block.
    EXPECT_EQ(GetBlockRefStocks(5u | (1u << 16), out.data()), 2) << "user block 1";
    EXPECT_EQ(out[0], Plain(0, 1));
    for (uint32_t word : {0u | (18u << 16), 0u | (50u << 16), 5u | (100u << 16), 6u, 2u | (0xFFFFu << 16)})
        EXPECT_EQ(GetBlockRefStocks(word, out.data()), 0) << std::hex << word;
    // The combination of the core over two references: union without repeats.
    uint8_t refs[28] = {};
    // Each reference takes 14 bytes, with the kind at offset 0 and the index at offset 2. Byte 14
    // is thus the second kind and byte 16 its index, giving user blocks 0 and 1.
    refs[0] = 5;
    refs[14] = 5;
    refs[16] = 1;
    folder.write(BlockPath("MINE"), "\r\n" + Line(Plain(1, 1)) + "\r\n" + Line(Plain(0, 3)));
    // Two files of two lines share Plain(1, 1), so four lines make three securities.
    EXPECT_EQ(UnionBlockStocks(refs, 2, out.data()), 3);
}

} // namespace
