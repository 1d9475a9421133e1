#pragma once
// Blocks and categories as sets of securities: the 14-byte block reference
// the choosers return, the list of every category a selection can range
// over, the members of a reference and the set operations of the
// combination dialog.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Kinds of a block reference.
enum BlockRefKind : int16_t {
    kRefMarketClass = 0,
    kRefRegion = 1,
    kRefIndustry = 2,
    kRefSpecial = 3,
    kRefConcept = 4,
    kRefUser = 5,
};

#pragma pack(push, 1)
struct BlockRef {
    int16_t kind = -1;  // BlockRefKind, -1 none
    int16_t index = 0;  // within the kind
    char name[10] = {}; // NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(BlockRef) == 14);

constexpr int kMarketClassCount = 17;
constexpr int kMarketClassesOnlyCount = 13;
constexpr int kRegionCount = 32;
constexpr int kIndustryCount = 52;
constexpr int kMaxCategoryItems = 401;
constexpr int kMaxSetResult = 6000;

// The 17 market classes in list order (GBK).
extern const char* const kMarketClassNames[kMarketClassCount];

// Copies a name into a reference, cut at a character boundary.
void SetBlockRefName(BlockRef& ref, const std::string& gbk);
std::string BlockRefName(const BlockRef& ref);

// Every category in list order: 17 market classes (13 with marketsOnly and
// nothing after them), the regions, the industries, the special, concept and
// user blocks; at most 401.
std::vector<BlockRef> CategoryList(bool marketsOnly);

// The members of a reference (global numbers, table order of the source); an
// unknown kind or an index out of range has none.
std::vector<int16_t> BlockRefMembers(const BlockRef& ref);

// 0 union, 1 difference (the securities in exactly one of A and B), 2
// intersection. At most kMaxSetResult securities.
enum class SetOp { Union = 0, Difference = 1, Intersection = 2 };
std::vector<int16_t> CombineBlocks(const std::vector<int16_t>& a, const std::vector<int16_t>& b, SetOp op);

// The category text of a category id of the membership dialog.
const char* CategoryKindText(int categoryId);
// Names of the built-in regions and industries (GBK).
std::string RegionName(int index);
std::string IndustryName(int index);
std::string SpecialBlockName(int index);
std::string ConceptBlockName(int index);
