#pragma once
// A small hierarchical key/value store kept in one binary file: a tree of
// named nodes below "Root", keys (kinds 0-63) grouping other nodes and
// values (kinds 64-127) carrying data, addressed by '\'-separated paths.
// The terminal reads such files (hq_cache\block.dat); it creates stores in
// memory only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct KeyValueHeader {
    char version[64];
    int32_t nodeTableOffset;
    int32_t dataOffset;
    int32_t slotCount;
    int32_t reserved;
    int32_t nodeCount;
};

struct KeyValueNode {
    char name[64];
    int32_t kind;
    int32_t dataPointer; // meaningless in the file
    int32_t dataLength;
    int32_t dataOffset;  // relative to the header's data area offset
    int32_t prevSibling;
    int32_t nextSibling;
    int32_t parent;
    int32_t firstChild;
    int32_t inUse;
};
#pragma pack(pop)
static_assert(sizeof(KeyValueHeader) == 84);
static_assert(offsetof(KeyValueHeader, nodeTableOffset) == 64);
static_assert(offsetof(KeyValueHeader, dataOffset) == 68);
static_assert(offsetof(KeyValueHeader, slotCount) == 72);
static_assert(offsetof(KeyValueHeader, nodeCount) == 80);
static_assert(sizeof(KeyValueNode) == 100);
static_assert(offsetof(KeyValueNode, kind) == 64);
static_assert(offsetof(KeyValueNode, dataLength) == 72);
static_assert(offsetof(KeyValueNode, dataOffset) == 76);
static_assert(offsetof(KeyValueNode, prevSibling) == 80);
static_assert(offsetof(KeyValueNode, firstChild) == 92);
static_assert(offsetof(KeyValueNode, inUse) == 96);

constexpr int kKeyValueMaxNodes = 4096;
constexpr const char* kKeyValueVersion = "Registry ver:1.0 (1999-9-28)";

class CKeyValueStore {
public:
    enum KindClass { classKey = 0, classValue = 1 };

    explicit CKeyValueStore(const char* expectedVersion);
    ~CKeyValueStore();
    CKeyValueStore(const CKeyValueStore&) = delete;
    CKeyValueStore& operator=(const CKeyValueStore&) = delete;

    // Windows-form path. 0 usable, -1 not usable.
    int Load(const std::string& path, int create);
    // Loads from bytes already in memory (same rules as a file).
    int LoadBytes(const uint8_t* data, size_t size);
    int Get(const char* path, void* buffer, int size) const;
    int Find(const char* path) const;
    int FindChild(const char* name, int parent, int kindClass) const;
    int AddNode(const char* name, int kind, const void* data, int length, int parent);

    int State() const { return m_state; }
    int NodeCount() const { return m_header.nodeCount; }

private:
    void MakeEmpty();
    void FreeData();
    // Puts the slots [from, m_used) back in their empty state.
    void ClearSlots(int32_t from);

    KeyValueHeader m_header{};
    std::vector<KeyValueNode> m_nodes;
    std::vector<std::unique_ptr<uint8_t[]>> m_data; // per node
    int16_t m_state = -1;
    char m_version[64] = {};
    // Slots from here on are empty and hold no data: a load clears only the
    // slots an earlier load or addition used, not all 4,096 of them.
    int32_t m_used = 0;
};

// Fills the special-block table from hq_cache\block.dat of the user folder.
void LoadSpecialBlocks();
