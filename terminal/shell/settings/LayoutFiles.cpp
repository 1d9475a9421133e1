#include "terminal/shell/settings/LayoutFiles.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/SecurityCheck.h"

#include "shared/ui/AppMessageBox.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

// The packed records below are stored as their bytes, which is their
// little-endian form only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace {

// One block.cfg record.
#pragma pack(push, 1)
struct BlockCfgRecord {
    uint32_t reserved;
    char name[10];
    char shortName[5];
};
#pragma pack(pop)
static_assert(sizeof(BlockCfgRecord) == 19);
static_assert(offsetof(BlockCfgRecord, name) == 4);
static_assert(offsetof(BlockCfgRecord, shortName) == 14);

std::string UserFile(const char* name) { return AppGlobals().userFolder + name; }

// At most `capacity` bytes from the start of a file; false when it cannot be read.
bool ReadStart(const char* name, size_t capacity, std::string& out)
{
    // Most of these files are small: a first read into a buffer on the
    // stack spares a block the size of the largest table (and clearing it)
    // for every file; only a larger file is read again, into a block of
    // its own size (bounded by the capacity), so that a list a little
    // longer than the stack buffer does not cost a block of the longest.
    char small[4096];
    const size_t first = std::min(capacity, sizeof small);
    size_t got = 0;
    bool whole = false;
    out.clear();
    const std::string path = UserFile(name);
    if (!plat::ReadFileStart(path, small, first, &got, &whole))
        return false;
    if (whole || first == capacity) {
        out.assign(small, got);
        return true;
    }
    const int64_t length = plat::GetFileSize(path);
    const size_t want = length > int64_t(first) ? std::min(capacity, size_t(length)) : capacity;
    out.resize(want);
    bool read = plat::ReadFileStart(path, out.data(), want, &got, &whole);
    if (read && !whole && want < capacity) {
        // It grew since: as much of it as the capacity takes.
        out.resize(capacity);
        read = plat::ReadFileStart(path, out.data(), capacity, &got, &whole);
    }
    out.resize(read ? got : 0);
    return read;
}

// Reads little-endian values from a byte string; a read past the end fails.
class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
    bool Int(int32_t& v)
    {
        if (m_pos + 4 > m_bytes.size())
            return false;
        const auto* p = reinterpret_cast<const uint8_t*>(m_bytes.data() + m_pos);
        v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        m_pos += 4;
        return true;
    }
    bool Ints(int32_t* out, size_t n)
    {
        if (m_pos + 4 * n > m_bytes.size())
            return false;
        for (size_t i = 0; i < n; ++i)
            Int(out[i]);
        return true;
    }
    bool Floats(float* out, size_t n)
    {
        if (m_pos + 4 * n > m_bytes.size())
            return false;
        for (size_t i = 0; i < n; ++i) {
            int32_t bits = 0;
            Int(bits);
            out[i] = std::bit_cast<float>(bits);
        }
        return true;
    }
    bool Bytes(void* out, size_t n)
    {
        if (m_pos + n > m_bytes.size())
            return false;
        if (n)
            std::memcpy(out, m_bytes.data() + m_pos, n);
        m_pos += n;
        return true;
    }
    size_t Left() const { return m_bytes.size() - m_pos; }

private:
    const std::string& m_bytes;
    size_t m_pos = 0;
};

class Writer {
public:
    void Int(int32_t v)
    {
        const auto u = uint32_t(v);
        const char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
        m_bytes.append(b, 4);
    }
    void Ints(const int32_t* in, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            Int(in[i]);
    }
    void Floats(const float* in, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            Int(std::bit_cast<int32_t>(in[i]));
    }
    void Bytes(const void* in, size_t n)
    {
        if (n)
            m_bytes.append(static_cast<const char*>(in), n);
    }
    const std::string& Data() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Block counts and arrays of col.dat, in file order.
template <typename F> void ForEachOrder(LayoutTables& t, F f)
{
    f(t.orderA) && f(t.orderB) && f(t.orderC) && f(t.orderD) && f(t.orderE) && f(t.orderF) && f(t.orderG);
}

void LoadColumnOrders(LayoutTables& t)
{
    std::string bytes;
    if (!ReadStart("col.dat", 4 * (7 + 43 + 87 + 29 + 22 + 12 + 24 + 12), bytes))
        return;
    Reader in(bytes);
    ForEachOrder(t, [&in](auto& order) {
        int32_t count = 0;
        std::remove_reference_t<decltype(order)> read{};
        if (!in.Int(count) || count != int32_t(order.size()) || !in.Ints(read.data(), read.size()))
            return false;
        order = read;
        return true;
    });
}

void LoadWidths(LayoutTables& t)
{
    std::string bytes;
    if (!ReadStart("colwidth.dat", 4 * (1 + kColumnWidths), bytes))
        return;
    Reader in(bytes);
    int32_t count = 0;
    float widths[kColumnWidths];
    if (in.Int(count) && count == kColumnWidths && in.Floats(widths, kColumnWidths))
        std::copy(std::begin(widths), std::end(widths), t.widths.begin());
}

// Col_warn3.dat; false when it gives nothing (missing, short, or its second
// column number is 0).
bool LoadWarn3(LayoutTables& t, std::vector<AlertStockEntry>& priceWarn)
{
    std::string bytes;
    if (!ReadStart("Col_warn3.dat", 200 + 180 + 4 + size_t(kMaxPriceWarnings) * 24, bytes))
        return false;
    Reader in(bytes);
    std::array<int32_t, kLayout1StoredColumns> columns{};
    RadarSettingsRecord radar;
    int32_t count = 0;
    if (!in.Ints(columns.data(), columns.size()) || columns[1] == 0 || !in.Bytes(&radar, sizeof radar))
        return false;
    std::copy(columns.begin(), columns.end(), t.layout1.begin());
    t.radar = radar;
    if (!in.Int(count))
        return true;
    count = std::clamp<int32_t>(count, 0, kMaxPriceWarnings);
    const size_t n = std::min<size_t>(size_t(count), in.Left() / sizeof(PriceWarnEntry));
    priceWarn.resize(n);
    in.Bytes(priceWarn.data(), n * sizeof(PriceWarnEntry));
    return true;
}

template <typename T> bool LoadRecord(const char* name, T& record)
{
    std::string bytes;
    if (!ReadStart(name, sizeof record, bytes) || bytes.size() != sizeof record)
        return false;
    std::memcpy(&record, bytes.data(), sizeof record);
    return true;
}

// Replaces a file with the bytes unless it holds them already: the files
// are saved together, most often with all but one (or none) changed, and
// each replacement is flushed to disk. A file that cannot be read, or
// differs in any byte or in its length, is written.
void Save(const char* name, const Writer& out)
{
    const std::string& bytes = out.Data();
    std::string current;
    if (ReadStart(name, bytes.size() + 1, current) && current == bytes)
        return;
    plat::WriteFileAtomic(UserFile(name), bytes);
}

// Copies a GBK text into a fixed field, zero-padded, never splitting a character.
template <size_t N> void PutField(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    size_t n = 0;
    while (n < text.size()) {
        const size_t step = plat::IsLeadByte(936, static_cast<unsigned char>(text[n])) ? 2 : 1;
        if (n + step > N || n + step > text.size())
            break;
        n += step;
    }
    std::memcpy(field, text.data(), n);
}

template <size_t N> std::string GetField(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

} // namespace

static_assert(sizeof(PriceWarnEntry) == sizeof(AlertStockEntry));

void LoadLayoutFiles()
{
    LayoutTables& t = Layouts();
    const LayoutTables defaults;
    t = defaults;
    LoadColumnOrders(t);
    LoadWidths(t);

    AlertSettings& alerts = Alerts();
    alerts.priceWarn.clear();
    if (!LoadWarn3(t, alerts.priceWarn)) {
        t.layout1 = defaults.layout1;
        t.radar = RadarSettingsRecord();
        alerts.priceWarn.clear();
    }
    if (!LoadRecord("ColwarnTj.dat", t.formulaWarns))
        t.formulaWarns.fill(FreeFormulaWarnEntry());
    // Only the first 50 columns of layout 1 are stored.
    std::copy(defaults.orderB.begin() + kLayout1StoredColumns, defaults.orderB.end(),
              t.layout1.begin() + kLayout1StoredColumns);
    if (!LoadRecord("col_warn2.dat", t.warnExtras))
        t.warnExtras = WarnExtrasRecord();

    // The custom alert range holds as many entries as the alert list.
    alerts.custom.clear();
    std::string bytes;
    if (ReadStart("col_warn_self.dat", size_t(kMaxCustomAlerts) * sizeof(AlertStockEntry), bytes)) {
        alerts.custom.resize(bytes.size() / sizeof(AlertStockEntry));
        if (!alerts.custom.empty())
            std::memcpy(alerts.custom.data(), bytes.data(), alerts.custom.size() * sizeof(AlertStockEntry));
    }
    LoadRecord("user_fx.dat", t.klineBlock);
}

void SaveLayoutFiles()
{
    LayoutTables& t = Layouts();
    const AlertSettings& alerts = Alerts();
    {
        Writer out;
        ForEachOrder(t, [&out](auto& order) {
            out.Int(int32_t(order.size()));
            out.Ints(order.data(), order.size());
            return true;
        });
        Save("col.dat", out);
    }
    {
        Writer out;
        out.Int(kColumnWidths);
        out.Floats(t.widths.data(), kColumnWidths);
        Save("colwidth.dat", out);
    }
    {
        Writer out;
        out.Ints(t.layout1.data(), kLayout1StoredColumns);
        out.Bytes(&t.radar, sizeof t.radar);
        const size_t n = std::min<size_t>(alerts.priceWarn.size(), kMaxPriceWarnings);
        out.Int(int32_t(n));
        out.Bytes(alerts.priceWarn.data(), n * sizeof(AlertStockEntry));
        Save("col_warn3.dat", out);
    }
    {
        Writer out;
        out.Bytes(t.formulaWarns.data(), sizeof t.formulaWarns);
        Save("colwarnTj.dat", out);
    }
    {
        Writer out;
        out.Bytes(&t.warnExtras, sizeof t.warnExtras);
        Save("col_warn2.dat", out);
    }
    {
        Writer out;
        out.Bytes(alerts.custom.data(), alerts.custom.size() * sizeof(AlertStockEntry));
        Save("col_warn_self.dat", out);
    }
    {
        Writer out;
        out.Bytes(t.klineBlock.data(), t.klineBlock.size());
        Save("user_fx.dat", out);
    }
}

void LoadUserBlocks()
{
    std::vector<UserBlockEntry>& blocks = UserBlockList();
    blocks.clear();
    std::string bytes;
    if (!ReadStart("block.cfg", size_t(kMaxUserBlocks) * sizeof(BlockCfgRecord), bytes))
        return;
    for (size_t at = 0; at + sizeof(BlockCfgRecord) <= bytes.size(); at += sizeof(BlockCfgRecord)) {
        BlockCfgRecord r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        UserBlockEntry e;
        e.name = GetField(r.name);
        e.shortName = GetField(r.shortName);
        e.reserved = r.reserved;
        blocks.push_back(std::move(e));
    }
}

void SaveUserBlocks()
{
    Writer out;
    const std::vector<UserBlockEntry>& blocks = UserBlockList();
    for (size_t i = 0; i < blocks.size() && i < size_t(kMaxUserBlocks); ++i) {
        BlockCfgRecord r{};
        r.reserved = blocks[i].reserved;
        PutField(r.name, blocks[i].name);
        PutField(r.shortName, blocks[i].shortName);
        out.Bytes(&r, sizeof r);
    }
    if (!plat::WriteFileAtomic(UserFile("block.cfg"), out.Data()))
        AppMessageBox(nullptr, "不能将板块配置文件存盘!", MB_OK | MB_ICONWARNING);
}
