/*
 * Represents a selectable category as a small kind-and-index reference and turns it back into
 * securities. CategoryList builds the references, BlockRefMembers resolves one through the stock
 * tables or the user block files, and CombineBlocks merges two such member lists. The index is a
 * position in its source table, so a stored reference to a user block holds only while
 * UserBlockList keeps its order.
 */
#include "terminal/blocks/BlockSets.h"

#include "terminal/userfiles/BlockFile.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/shell/trees/TreePanel.h"

#include "platform/text/CodePage.h"

#include <algorithm>
#include <cstring>

const char* const kMarketClassNames[kMarketClassCount] = {
    "上证Ａ股", "上证Ｂ股", "深证Ａ股", "深证Ｂ股", "上证债券", "深证债券", "深沪Ａ股", "深沪Ｂ股", "深沪债券",
    "深沪基金", "所有商品", "所有指数", "中小企业", "深沪权证", "自选股",   "条件股",   "三板证券"};

void SetBlockRefName(BlockRef& ref, const std::string& gbk)
{
    // The zero fill supplies the terminator, because the copy below never reaches the last byte.
    std::memset(ref.name, 0, sizeof ref.name);
    size_t n = 0;
    // Advances by whole characters within nine usable bytes: four double-byte characters take 8,
    // and a fifth is dropped since 8 + 2 > 9. A lead byte without its second byte at the end of
    // the input is dropped too.
    while (n < gbk.size()) {
        const size_t step = plat::IsLeadByte(936, static_cast<unsigned char>(gbk[n])) ? 2 : 1;
        if (n + step > sizeof ref.name - 1 || n + step > gbk.size())
            break;
        n += step;
    }
    std::memcpy(ref.name, gbk.data(), n);
}

std::string BlockRefName(const BlockRef& ref) { return std::string(ref.name, strnlen(ref.name, sizeof ref.name)); }

std::string RegionName(int index)
{
    return index >= 0 && index < kRegionCount ? kRegionBlockNames[index] : std::string();
}

std::string IndustryName(int index)
{
    return index >= 0 && index < kIndustryCount ? kIndustryBlockNames[index] : std::string();
}

std::string SpecialBlockName(int index)
{
    const SpecialBlockTable& t = SpecialBlocks();
    if (index < 0 || index >= std::min(t.count, kMaxSpecialBlocks))
        return {};
    return std::string(t.entries[index].name, strnlen(t.entries[index].name, sizeof t.entries[index].name));
}

std::string ConceptBlockName(int index) { return ConceptBlockNameAt(index); }

std::vector<BlockRef> CategoryList(bool marketsOnly)
{
    std::vector<BlockRef> out;
    auto add = [&](int kind, int index, const std::string& name) {
        // Entries past 401 are dropped silently. The fixed classes, regions and industries take 17
        // + 32 + 52 = 101, leaving 300 for the rest, and user blocks, added last, lose out first.
        if (static_cast<int>(out.size()) >= kMaxCategoryItems)
            return;
        BlockRef r;
        r.kind = static_cast<int16_t>(kind);
        r.index = static_cast<int16_t>(index);
        SetBlockRefName(r, name);
        out.push_back(r);
    };
    const int classes = marketsOnly ? kMarketClassesOnlyCount : kMarketClassCount;
    for (int i = 0; i < classes; ++i)
        add(kRefMarketClass, i, kMarketClassNames[i]);
    if (marketsOnly)
        return out;
    for (int i = 0; i < kRegionCount; ++i)
        add(kRefRegion, i, RegionName(i));
    for (int i = 0; i < kIndustryCount; ++i)
        add(kRefIndustry, i, IndustryName(i));
    for (int i = 0; i < std::min(SpecialBlocks().count, kMaxSpecialBlocks); ++i)
        add(kRefSpecial, i, SpecialBlockName(i));
    for (int i = 0; i < std::min(ConceptBlocks().count, kMaxConceptBlocks); ++i)
        add(kRefConcept, i, ConceptBlockName(i));
    const auto& blocks = UserBlockList();
    for (size_t i = 0; i < blocks.size() && i < 100; ++i)
        add(kRefUser, static_cast<int>(i), blocks[i].name);
    return out;
}

std::vector<int16_t> BlockRefMembers(const BlockRef& ref)
{
    CStockDataStore* store = StockStore();
    if (!store)
        return {};
    // A built-in kind sets one of these two and leaves the other at -1. Region 5, for example,
    // becomes category id 105 with no list kind.
    int categoryId = -1, listKind = -1;
    switch (ref.kind) {
    case kRefMarketClass:
        if (ref.index < 0 || ref.index >= kMarketClassCount)
            return {};
        listKind = ref.index;
        break;
    case kRefRegion:
        if (ref.index < 0 || ref.index >= kRegionCount)
            return {};
        categoryId = 100 + ref.index;
        break;
    case kRefIndustry:
        if (ref.index < 0 || ref.index >= kIndustryCount)
            return {};
        categoryId = 200 + ref.index;
        break;
    case kRefSpecial:
        if (ref.index < 0 || ref.index >= std::min(SpecialBlocks().count, kMaxSpecialBlocks))
            return {};
        categoryId = 300 + ref.index;
        break;
    case kRefConcept:
        if (ref.index < 0 || ref.index >= std::min(ConceptBlocks().count, kMaxConceptBlocks))
            return {};
        categoryId = 400 + ref.index;
        break;
    case kRefUser:
        if (ref.index < 0 || ref.index >= static_cast<int>(UserBlockList().size()))
            return {};
        // List position 0 is block 2 to ReadBlockMembers, hence the offset.
        return ReadBlockMembers(ref.index + 2);
    default: return {};
    }
    // The category functions write every security they hold: room for all.
    std::vector<int16_t> out(static_cast<size_t>(store->GetStockCount(10) + store->GetExtCount()) + 16);
    const int n = GetCategoryStocks(categoryId, listKind, out.data());
    // Cuts the oversized buffer to the reported count; a negative count gives an empty list.
    out.resize(static_cast<size_t>(std::clamp(n, 0, static_cast<int>(out.size()))));
    return out;
}

// With a = 1, 2, 3 and b = 3, 4 the union is 1, 2, 3, 4, the difference 1, 2, 4 and the
// intersection 3.
std::vector<int16_t> CombineBlocks(const std::vector<int16_t>& a, const std::vector<int16_t>& b, SetOp op)
{
    std::vector<bool> inA(65536), inB(65536), taken(65536);
    // The cast through uint16_t keeps negative numbers inside the tables: -1 looks up slot 65535,
    // which is never set. The difference relies on this, as it looks up before push rejects the
    // number.
    auto key = [](int16_t n) { return static_cast<size_t>(static_cast<uint16_t>(n)); };
    for (int16_t n : a)
        if (n >= 0)
            inA[key(n)] = true;
    for (int16_t n : b)
        if (n >= 0)
            inB[key(n)] = true;
    std::vector<int16_t> out;
    // Drops negatives and repeats, and ignores further numbers once the result is full, so the
    // first occurrence decides the order.
    auto push = [&](int16_t n) {
        if (n < 0 || taken[key(n)] || static_cast<int>(out.size()) >= kMaxSetResult)
            return;
        taken[key(n)] = true;
        out.push_back(n);
    };
    switch (op) {
    case SetOp::Union:
        for (int16_t n : a)
            push(n);
        for (int16_t n : b)
            push(n);
        break;
    case SetOp::Difference:
        // The union's order, without what both hold.
        for (int16_t n : a)
            if (!inB[key(n)])
                push(n);
        for (int16_t n : b)
            if (!inA[key(n)])
                push(n);
        break;
    case SetOp::Intersection:
        // Walks b, so the result has b's order: a = 5, 7 and b = 7, 5 give 7, 5.
        for (int16_t n : b)
            if (n >= 0 && inA[key(n)])
                push(n);
        break;
    }
    return out;
}

// The limits match the id bases in BlockRefMembers, so 231 is industry 31. Ids below 100, negative
// ones included, count as user blocks.
const char* CategoryKindText(int categoryId)
{
    if (categoryId < 100)
        return "自定";
    if (categoryId < 200)
        return "地区";
    if (categoryId < 300)
        return "行业";
    if (categoryId < 400)
        return "概念";
    return "组合";
}
