/*
 * Holds a tree of named nodes in a fixed table of slots, filled from a file image or built up in
 * memory, and looks values up by path. Load and LoadBytes replace the whole tree, and Get answers
 * only while m_state is not -1. Slot 0 is the root, and nodes refer to each other by slot number.
 * LoadSpecialBlocks uses one such store, kept for the process, to turn block.dat into the
 * special-block table.
 */
#include "terminal/market/KeyValueStore.h"

#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"

#include "platform/fs/File.h"

#include <cstring>
#include <mutex>

namespace {

// Kinds 0 and 64 are the first of the key and value ranges and carry no data, so no block is
// allocated for them and Get refuses them.
bool IsDataKind(int32_t kind) { return kind != 0 && kind != 64; }
bool IsTextKind(int32_t kind) { return kind == 3 || kind == 67; }

constexpr int kMaxPathComponents = 6;
constexpr int kMaxComponentLength = 63;

// Largest file the store reads: header, every slot and generous data.
constexpr size_t kMaxFileSize = size_t(64) << 20;

} // namespace

CKeyValueStore::CKeyValueStore(const char* expectedVersion)
    : m_nodes(kKeyValueMaxNodes), m_data(kKeyValueMaxNodes)
{
    // The end of a link is -1 because 0 is a real slot, the root.
    for (auto& n : m_nodes)
        n.prevSibling = n.nextSibling = n.parent = n.firstChild = -1;
    if (expectedVersion)
        std::strncpy(m_version, expectedVersion, 63);
}

CKeyValueStore::~CKeyValueStore() = default;

void CKeyValueStore::FreeData()
{
    for (int32_t i = 0; i < m_used; ++i)
        m_data[static_cast<size_t>(i)].reset();
}

void CKeyValueStore::ClearSlots(int32_t from)
{
    for (int32_t i = from; i < m_used; ++i) {
        KeyValueNode& n = m_nodes[static_cast<size_t>(i)];
        std::memset(&n, 0, sizeof n);
        n.prevSibling = n.nextSibling = n.parent = n.firstChild = -1;
    }
    m_used = from;
}

void CKeyValueStore::MakeEmpty()
{
    // The data must go first: FreeData runs up to m_used, which ClearSlots(0) sets to 0. Zeroing
    // the header resets slotCount, so the AddNode below puts the root in slot 0, where Find
    // starts.
    FreeData();
    std::memset(&m_header, 0, sizeof m_header);
    std::memcpy(m_header.version, m_version, sizeof m_version);
    ClearSlots(0);
    AddNode("Root", 0, nullptr, 0, -1);
    m_state = 0;
}

int CKeyValueStore::Load(const std::string& path, int create)
{
    if (m_nodes.size() != kKeyValueMaxNodes) {
        m_state = -1;
        return -1;
    }
    std::string bytes;
    if (create || !plat::ReadWholeFile(path, bytes, kMaxFileSize)) {
        // A file that cannot be opened counts as missing and gives an empty, usable store. One
        // that opens but could not be read whole fails the load, so the caller can tell the two
        // apart.
        if (!create && plat::File().Open(path, plat::File::modeRead)) {
            // Present but unreadable or too large.
            m_state = -1;
            return -1;
        }
        MakeEmpty();
        return 0;
    }
    return LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int CKeyValueStore::LoadBytes(const uint8_t* data, size_t size)
{
    FreeData();
    // The store stays unusable until the last step succeeds. A call with null data therefore
    // serves to release the data blocks, as LoadSpecialBlocks does on its way out.
    m_state = -1;
    if (!data || size < sizeof(KeyValueHeader))
        return -1;
    std::memcpy(&m_header, data, sizeof m_header);
    m_header.version[63] = 0;
    if (std::strcmp(m_header.version, m_version) != 0)
        return -1;
    // The node table must lie inside the file and fit the slots we hold.
    int64_t table = m_header.nodeTableOffset;
    int64_t slotTotal = m_header.slotCount;
    // The sum is made in 64 bits, so large 32-bit offsets and counts from the header cannot wrap
    // around and pass the test.
    if (table < 0 || slotTotal < 1 || slotTotal > kKeyValueMaxNodes
        || table + static_cast<int64_t>(sizeof(KeyValueNode)) * slotTotal > static_cast<int64_t>(size))
        return -1;
    if (m_header.nodeCount < 1 || m_header.nodeCount > slotTotal)
        m_header.nodeCount = static_cast<int32_t>(slotTotal);
    // m_used is raised first so that ClearSlots also lowers it to exactly slotTotal. After a load
    // of 300 slots, one of 100 empties slots 100 to 299 and leaves m_used at 100.
    if (m_used < slotTotal)
        m_used = static_cast<int32_t>(slotTotal);
    ClearSlots(static_cast<int32_t>(slotTotal));
    std::memcpy(m_nodes.data(), data + table, sizeof(KeyValueNode) * static_cast<size_t>(slotTotal));

    // Depth-first from the root. Links outside the slots end the walk there;
    // a node met twice (a cycle or shared child) is not walked again.
    bool error = false;
    std::vector<uint8_t> seen(static_cast<size_t>(slotTotal), 0);
    std::vector<int32_t> stack{0};
    while (!stack.empty()) {
        int32_t i = stack.back();
        stack.pop_back();
        if (i < 0 || i >= slotTotal || seen[i]) {
            error = error || i < 0 || i >= slotTotal;
            continue;
        }
        seen[i] = 1;
        KeyValueNode& n = m_nodes[i];
        n.name[63] = 0;
        n.dataPointer = 0;
        if (IsDataKind(n.kind)) {
            int64_t length = n.dataLength;
            int64_t start = static_cast<int64_t>(m_header.dataOffset) + n.dataOffset;
            if (length < 0 || length > static_cast<int64_t>(size)) {
                n.dataLength = 0;
                error = true;
            } else {
                // The extra zero byte ends a text value even when the file stores it without a
                // terminator.
                m_data[i].reset(new uint8_t[static_cast<size_t>(length) + 1]());
                if (start >= 0 && start + length <= static_cast<int64_t>(size))
                    std::memcpy(m_data[i].get(), data + start, static_cast<size_t>(length));
                else
                    error = true;
            }
        }
        // The sibling is pushed before the child, so the child comes off the stack first and a
        // whole subtree is walked before the next sibling.
        if (n.nextSibling != -1)
            stack.push_back(n.nextSibling);
        if (n.firstChild != -1)
            stack.push_back(n.firstChild);
    }
    // Nodes the walk did not reach are never used: cut links into them.
    for (int32_t i = 0; i < slotTotal; ++i) {
        KeyValueNode& n = m_nodes[i];
        auto valid = [&](int32_t link) { return link >= 0 && link < slotTotal && seen[link]; };
        if (!valid(n.nextSibling))
            n.nextSibling = -1;
        if (!valid(n.firstChild))
            n.firstChild = -1;
    }
    // A link outside the slots or data outside the file fails the whole load. A node met twice
    // does not set error, since seen already stops the walk there.
    if (error) {
        FreeData();
        return -1;
    }
    m_state = 0;
    return 0;
}

int CKeyValueStore::FindChild(const char* name, int parent, int kindClass) const
{
    if (!name || parent < 0 || parent >= m_header.nodeCount || parent >= kKeyValueMaxNodes)
        return -1;
    int lo = kindClass == classKey ? 0 : 64;
    int hi = kindClass == classKey ? 63 : 127;
    int guard = 0;
    // Sibling links may still form a ring after a load, because the walk accepts links to nodes it
    // has seen. The guard ends the search after as many steps as there are slots.
    for (int32_t c = m_nodes[parent].firstChild; c >= 0 && c < kKeyValueMaxNodes && guard < kKeyValueMaxNodes;
         c = m_nodes[c].nextSibling, ++guard) {
        const KeyValueNode& n = m_nodes[c];
        if (n.kind >= lo && n.kind <= hi && strncmp(n.name, name, 64) == 0)
            return c;
    }
    return -1;
}

int CKeyValueStore::Find(const char* path) const
{
    if (!path || !*path || m_header.nodeCount == 0)
        return -1;
    std::vector<std::string> parts;
    const char* p = path;
    while (*p) {
        const char* e = std::strchr(p, '\\');
        size_t len = e ? static_cast<size_t>(e - p) : std::strlen(p);
        if (len > 0) {
            if (len > kMaxComponentLength || parts.size() >= kMaxPathComponents)
                return -1;
            parts.emplace_back(p, len);
        }
        p += len;
        if (*p == '\\')
            ++p;
    }
    if (parts.empty())
        return -1;
    // A closing backslash asks for a key, otherwise the last part names a value: "Block\" finds
    // the key Block, "Block\Val" the value Val below it.
    bool trailing = path[std::strlen(path) - 1] == '\\';
    int node = 0;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        node = FindChild(parts[i].c_str(), node, classKey);
        if (node < 0)
            return -1;
    }
    return FindChild(parts.back().c_str(), node, trailing ? classKey : classValue);
}

int CKeyValueStore::Get(const char* path, void* buffer, int size) const
{
    if (m_state == -1)
        return -1;
    int i = Find(path);
    if (i < 0 || !IsDataKind(m_nodes[i].kind))
        return -1;
    const KeyValueNode& n = m_nodes[i];
    int copy = std::min(n.dataLength, size);
    if (copy > 0 && buffer && m_data[i])
        std::memcpy(buffer, m_data[i].get(), static_cast<size_t>(copy));
    if (IsTextKind(n.kind) && buffer && size > 0) {
        // Text is ended inside the caller's buffer, at the cost of its last byte if need be. With
        // size 10, a value of 20 bytes gets its zero at index 9, one of 4 bytes at index 4.
        int at = std::min(n.dataLength, size - 1);
        static_cast<char*>(buffer)[at < 0 ? 0 : at] = 0;
    }
    return 0;
}

int CKeyValueStore::AddNode(const char* name, int kind, const void* data, int length, int parent)
{
    // Slots are handed out in rising order and not reused, so a parent must already have a lower
    // slot than its child.
    int slot = m_header.slotCount;
    if (slot < 0 || slot >= kKeyValueMaxNodes || length < 0)
        return -1;
    if (parent >= slot)
        return -1;
    KeyValueNode& n = m_nodes[slot];
    std::memset(&n, 0, sizeof n);
    if (name)
        std::strncpy(n.name, name, 63);
    n.kind = kind;
    n.dataLength = length;
    n.prevSibling = n.nextSibling = n.parent = n.firstChild = -1;
    n.inUse = 1;
    if (data) {
        m_data[slot].reset(new uint8_t[static_cast<size_t>(length) + 1]());
        std::memcpy(m_data[slot].get(), data, static_cast<size_t>(length));
    } else if (IsDataKind(kind)) {
        m_data[slot].reset(new uint8_t[static_cast<size_t>(length) + 1]());
    }
    if (parent >= 0) {
        KeyValueNode& p = m_nodes[parent];
        n.parent = parent;
        // The new node goes in front of its siblings, so children are found in the reverse order
        // of their adding, and of two with the same name the later one wins.
        n.nextSibling = p.firstChild;
        if (p.firstChild >= 0)
            m_nodes[p.firstChild].prevSibling = slot;
        p.firstChild = slot;
    }
    ++m_header.slotCount;
    ++m_header.nodeCount;
    if (m_used <= slot)
        m_used = slot + 1;
    return slot;
}

void LoadSpecialBlocks()
{
    SpecialBlockTable& table = SpecialBlocks();
    CStockDataStore* store = StockStore();
    // One store for the process: its 4,096 slots (400 KB) cost more to make
    // than block.dat costs to read, and the table is reloaded at every
    // start of the day. The data blocks are let go after each load.
    static std::mutex kvMutex;
    static CKeyValueStore kv(kKeyValueVersion);
    std::lock_guard<std::mutex> lock(kvMutex);
    // Declared after the lock, so it is destroyed before it: the data is released on every return
    // while the mutex is still held.
    struct ReleaseData {
        CKeyValueStore& kv;
        ~ReleaseData() { kv.LoadBytes(nullptr, 0); }
    } release{kv};
    int loaded = store ? kv.Load(store->UserFolder() + "hq_cache\\block.dat", 0) : -1;
    table.count = 0;
    std::memset(table.entries, 0, sizeof table.entries);
    int16_t number = 0;
    // A null store sets loaded to -1, so this return also protects the use of store below. The
    // table has been emptied by then.
    if (loaded == -1 || kv.Get("Block\\", &number, 2) != 0 || number <= 0)
        return;
    if (number > kMaxSpecialBlocks)
        number = kMaxSpecialBlocks;
    // A record is 13 bytes of head and 400 codes of 7 bytes: 13 + 2800 = 2813. The name starts at
    // 0, the member count at 9 and the codes at 13.
    constexpr size_t kRecord = 2813;
    // Kept for the process (under the lock) like the store: a fresh block of
    // up to 281 KB each load cost more in page faults than its reading.
    static std::vector<uint8_t> records;
    records.assign(kRecord * static_cast<size_t>(number), 0);
    // The result is not needed: the buffer was zeroed, so records the value does not cover read as
    // blocks without members.
    kv.Get("Block\\Val", records.data(), static_cast<int>(records.size()));
    for (int c = 0; c < number; ++c) {
        const uint8_t* rec = records.data() + kRecord * c;
        SpecialBlockEntry& e = table.entries[c];
        std::memcpy(e.name, rec, 8);
        e.name[8] = 0;
        int16_t members;
        std::memcpy(&members, rec + 9, 2);
        for (int i = 0; i < members && i < 400; ++i) {
            char code[7];
            std::memcpy(code, rec + 13 + 7 * i, 6);
            code[6] = 0;
            // Codes the store does not know are passed over, so e.count may end below the count in
            // the record.
            int16_t g = store->GetNumberByCode(code);
            if (g >= 0)
                e.members[e.count++] = g;
        }
        ++table.count;
    }
}
