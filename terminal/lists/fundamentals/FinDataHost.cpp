/*
 * Turns the function files of the program folder into table records, and serves single figures of
 * the fundamentals library as text. LoadFunctionConfigFrom fills the one configuration behind
 * FinConfig and needs no library. Init binds the library and has to succeed before GetFieldText
 * can deliver. A column's formula passes through ParseFieldRef, its structure and field are looked
 * up in the catalogue, and the figure is cut out of the record buffer. The buffer and its key are
 * shared by all calls, so the order of the questions decides how often the library is asked.
 */
#include "terminal/lists/fundamentals/FinDataHost.h"

#include "terminal/lists/fundamentals/JbfxListStyle.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/shell/app/OutsideLibraries.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/link/hosts/CommSettings.h"

#include "outside/fisdat/Fisdat.h"

#include "platform/ini/Profile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

namespace {

CFinDataHost* g_finHost = nullptr;

// A structure count or field count past this is a broken catalogue.
constexpr int kFinMaxStructs = 4096;
constexpr int kFinMaxFields = 4096;

// A profile text cut on whole characters to a field of `width` bytes.
template <size_t N> void FinReadText(const char* section, const char* key, const char* def, char (&out)[N],
                                     const ProfileSnapshot& file)
{
    // Room for far more than the field, so that the cut below and not the profile read decides
    // where a text ends; a name of 28 bytes is read through 128.
    char buf[N * 4 + 16] = {};
    file.GetString(section, key, def, buf, static_cast<DWORD>(sizeof buf));
    // N - 1 leaves a byte for the terminator, which the zero fill before the copy supplies.
    const std::string cut = CutGbk(buf, N - 1);
    std::memset(out, 0, N);
    std::memcpy(out, cut.data(), cut.size());
}

int FinReadInt(const char* section, const char* key, int def, const ProfileSnapshot& file)
{
    return static_cast<int>(file.GetInt(section, key, def));
}

// A numbered key name, kept on the stack: a record reads hundreds of them.
struct FinKeyText {
    char text[64];
    const char* c_str() const { return text; }
};

// Returned by value: in a call such as FinKey("COL_WIDTH_%d", c).c_str() the text lives until the
// end of that full expression, so the pointer must not be stored.
FinKeyText FinKey(const char* format, int n)
{
    FinKeyText key;
    std::snprintf(key.text, sizeof key.text, format, n);
    return key;
}

// Case does not matter. A missing key arrives as the empty default and gives kGnTypeOther.
uint8_t FinTypeOf(const char* text)
{
    if (strcasecmp(text, "SINGLE") == 0)
        return kGnTypeSingle;
    if (strcasecmp(text, "MULTI") == 0)
        return kGnTypeMulti;
    return kGnTypeOther;
}

uint8_t FinDomainOf(const char* text)
{
    if (strcasecmp(text, "ALLGP") == 0)
        return kGnDomainAllGp;
    if (strcasecmp(text, "ALLJJ") == 0)
        return kGnDomainAllJj;
    if (strcasecmp(text, "FIXED") == 0)
        return kGnDomainFixed;
    return kGnDomainOther;
}

// Sections count from 1, so record n comes from [GN<n>]. There is no failure result: a key that is
// missing takes its default, and a record without LIST_COLNUM has no columns.
GnRecord FinReadRecord(const ProfileSnapshot& file, int n)
{
    GnRecord r;
    const FinKeyText section = FinKey("GN%d", n);
    const char* s = section.c_str();
    FinReadText(s, "Name", "N/A", r.name, file);
    FinReadText(s, "Desc", "N/A", r.desc, file);
    r.switchColor = FinReadInt(s, "SwitchColor", 0, file);
    r.indent = static_cast<uint8_t>(FinReadInt(s, "Indent", 0, file));
    char word[64];
    file.GetString(s, "Type", "", word, sizeof word);
    r.type = FinTypeOf(word);
    r.assisGraph = static_cast<uint8_t>(FinReadInt(s, "AssisGraph", 0, file));
    file.GetString(s, "DomainType", "", word, sizeof word);
    r.domainType = FinDomainOf(word);
    // Only a fixed group names its securities in the file, in one comma separated text, which is
    // why this read gets a much larger buffer than the other words.
    if (r.domainType == kGnDomainFixed) {
        std::vector<char> list(16384, 0);
        file.GetString(s, "DomainGP", "", list.data(), static_cast<DWORD>(list.size()));
        r.domainGP = list.data();
    }
    // The count drives the resize and the loop below, so a damaged one is forced into range: -1
    // becomes 0 and 80 becomes 50.
    r.columnCount = std::clamp(FinReadInt(s, "LIST_COLNUM", 0, file), 0, CFinDataHost::kMaxColumns);
    r.columns.resize(static_cast<size_t>(r.columnCount));
    // Keys count from 1 and the vector from 0: COL_TITLE_1 fills columns[0].
    for (int c = 1; c <= r.columnCount; ++c) {
        GnColumn& col = r.columns[static_cast<size_t>(c - 1)];
        FinReadText(s, FinKey("COL_TITLE_%d", c).c_str(), "***", col.title, file);
        // An unnamed column is named by its number, col3 for the third.
        FinReadText(s, FinKey("COL_NAME_%d", c).c_str(), FinKey("col%d", c).c_str(), col.name, file);
        col.width = static_cast<int16_t>(FinReadInt(s, FinKey("COL_WIDTH_%d", c).c_str(), 0, file));
        col.decimalDigits = FinReadInt(s, FinKey("COL_DECIMALDIGITS_%d", c).c_str(), 0, file);
        col.align = FinReadInt(s, FinKey("COL_ALIGN_%d", c).c_str(), 0, file);
        col.headAlign = FinReadInt(s, FinKey("COL_HEADALIGN_%d", c).c_str(), 0, file);
        col.dataType = FinReadInt(s, FinKey("COL_DATATYPE_%d", c).c_str(), 1, file);
        col.formatType = FinReadInt(s, FinKey("COL_FORMATTYPE_%d", c).c_str(), 0, file);
        col.formatZero = FinReadInt(s, FinKey("COL_FORMATZERO_%d", c).c_str(), 0, file);
        col.formatInvalid = FinReadInt(s, FinKey("COL_FORMATINVALID_%d", c).c_str(), 1, file);
        col.dataColorMode = FinReadInt(s, FinKey("COL_DATACOLORMODE_%d", c).c_str(), 1, file);
        FinReadText(s, FinKey("COL_OUTNAME_BJ_%d", c).c_str(), "", col.outName, file);
        FinReadText(s, FinKey("COL_FORMU_%d", c).c_str(), "", col.formula, file);
    }
    // The order is that of listOptions, and the list window pairs its flag table with the same
    // indexes; a key moved here has to move there too.
    static const char* const kOptionKeys[kGnListOptions] = {
        "LIST_AUTOARRANGE", "LIST_COLUMNHEADER", "LIST_SORTCOLUMN", "LIST_HEADERONTOP", "LIST_HASLISTGRID",
        "LIST_CHANGEMODE",  "LIST_SAVEOUT",      "LIST_CANFILTER",  "LIST_SUMMARY"};
    // The first five options are on and the last four off unless the file says otherwise, the same
    // as the defaults in GnRecord.
    for (int i = 0; i < kGnListOptions; ++i)
        r.listOptions[i] = static_cast<uint8_t>(FinReadInt(s, kOptionKeys[i], i < 5 ? 1 : 0, file));
    return r;
}

} // namespace

// Both indexes count from 0. The result points into the shared configuration and dies with the
// next load or Uninit, so a caller that needs the record longer has to copy it.
const GnRecord* FinFunctionConfig::Find(int main, int sub) const
{
    if (main < 0 || main >= static_cast<int>(subs.size()))
        return nullptr;
    const std::vector<GnRecord>& list = subs[static_cast<size_t>(main)];
    if (sub < 0 || sub >= static_cast<int>(list.size()))
        return nullptr;
    return &list[static_cast<size_t>(sub)];
}

// Built on first use and the same object for every caller, so a reload shows through each
// reference already held.
FinFunctionConfig& FinConfig()
{
    static FinFunctionConfig config;
    return config;
}

// The pointer is not owned. Setting another host deletes nothing, and the destructor of a host
// does not clear it, so the owner sets null itself.
CFinDataHost* FinDataHost() { return g_finHost; }
void SetFinDataHost(CFinDataHost* host) { g_finHost = host; }

const char* FinPeriodName(int month)
{
    switch (month) {
    case 3: return "一季";
    case 6: return "中报";
    case 9: return "三季";
    default: return "年报";
    }
}

int FinHeldTradingDate()
{
    const int held = TableState().tradingDate;
    // Dates are yyyymmdd numbers and compare as such; 0, or anything up to 19000101, counts as no
    // date held.
    return held > 19000101 ? held : GetTodayDate();
}

// With year 2024, "LAST2" gives (2024 - 1) * 100 + 2 * 3 = 202306 and "LASTLAST4" gives 202212.
int FinPeriodOfKeyword(const char* keyword, int year)
{
    if (!keyword)
        return 0;
    static const struct {
        const char* prefix;
        // The number of years to go back. The longer prefix has to come first: "LASTLAST1" also
        // begins with LAST, and that entry would find an 'L' where it wants the digit and return
        // 0.
        int back;
    } kinds[] = {{"LASTLAST", 2}, {"LAST", 1}, {"THIS", 0}};
    for (const auto& k : kinds) {
        const size_t n = std::strlen(k.prefix);
        if (strncasecmp(keyword, k.prefix, n) == 0) {
            const char q = keyword[n];
            // The digit must end the keyword, so "THIS12" gives 0. The character after it is read
            // only once q is known to be a digit, hence not past the terminator.
            if (q >= '1' && q <= '4' && keyword[n + 1] == 0)
                return (year - k.back) * 100 + (q - '0') * 3;
            return 0;
        }
    }
    return 0;
}

CFinDataHost::CFinDataHost() = default;

// Uninit may already have run by hand: it clears m_bound, so the library is not stopped a second
// time.
CFinDataHost::~CFinDataHost() { Uninit(); }

// For 20240515 the list starts with 202403, goes on with 202312, 202309 and so on, and ends with
// 202003: 17 periods.
void CFinDataHost::BuildReportPeriods(int date)
{
    const int year = date / 10000;
    const int month = date / 100 % 100;
    m_periodCount = 0;
    auto add = [this](int y, int m) {
        if (m_periodCount >= kMaxPeriods)
            return;
        ReportPeriod& p = m_periods[m_periodCount++];
        p.period = y * 100 + m;
        std::memset(p.text, 0, sizeof p.text);
        if (std::snprintf(p.text, sizeof p.text, "%04d%02d %s", y, m, FinPeriodName(m)) < 0)
            p.text[0] = 0;
    };
    // A quarter counts once its last month is over: May gives 3, June still 3, December 9. January
    // to March give 0, and the loop then adds nothing for the running year.
    const int newest = month <= 3 ? 0 : month <= 6 ? 3 : month <= 9 ? 6 : 9;
    for (int m = newest; m >= 3; m -= 3)
        add(year, m);
    // Four whole years make 16 periods and the running year adds three at most, so 19 is the
    // highest count and kMaxPeriods is not reached.
    for (int y = year - 1; y >= year - 4; --y)
        for (int m = 12; m >= 3; m -= 3)
            add(y, m);
}

int CFinDataHost::Init(const FisdatModule& library)
{
    // Done before the library is looked at, so the period list is there even when Init returns 0.
    BuildReportPeriods(FinHeldTradingDate());
    m_record.assign(kRecordSize, 0);
    m_haveKey = false;
    // All six exports or none: once m_bound is set, the later calls use these pointers without
    // testing them.
    if (!library.handle || !library.Init || !library.GetData || !library.Uninit || !library.GetStructCount ||
        !library.GetStructInfo || !library.GetFieldInfo)
        return 0;
    // Held as void* so that the header needs none of the library's function types; each call casts
    // back to the type that belongs to the export.
    m_init = reinterpret_cast<void*>(library.Init);
    m_getData = reinterpret_cast<void*>(library.GetData);
    m_uninit = reinterpret_cast<void*>(library.Uninit);
    m_structCount = reinterpret_cast<void*>(library.GetStructCount);
    m_structInfo = reinterpret_cast<void*>(library.GetStructInfo);
    m_fieldInfo = reinterpret_cast<void*>(library.GetFieldInfo);
    const CAppGlobals& g = AppGlobals();
    const std::string connectCfg = g.programFolder + "connect.cfg";
    // Start-up runs before the login: the guest holds the session then, and
    // no password is known. Saved passwords are never handed out for this.
    const int ok = reinterpret_cast<Fisdat_InitFn>(m_init)("GUEST", "", 0, 0, g.programFolder.c_str(),
                                                           g.userFolder.c_str(), connectCfg.c_str(), 0);
    if (!ok) {
        // After a refused start no pointer is kept, and with m_bound still false Uninit will not
        // stop a library that never started.
        m_init = m_getData = m_uninit = m_structCount = m_structInfo = m_fieldInfo = nullptr;
        return 0;
    }
    m_bound = true;
    return 1;
}

void CFinDataHost::Uninit()
{
    // Done whether or not a library was bound, as the configuration is loaded independently of it.
    // Pointers from Find end here.
    FinConfig() = FinFunctionConfig{};
    // The stop call needs the pointer and the flag, so it comes before both are cleared.
    if (m_bound && m_uninit)
        reinterpret_cast<Fisdat_UninitFn>(m_uninit)();
    m_bound = false;
    m_init = m_getData = m_uninit = m_structCount = m_structInfo = m_fieldInfo = nullptr;
    // An empty buffer also shuts GetFieldText, which wants all 32768 bytes, until Init assigns it
    // again.
    m_record.clear();
    m_record.shrink_to_fit();
    m_catalogue.clear();
    m_catalogueLoaded = false;
    m_haveKey = false;
}

void CFinDataHost::LoadFunctionConfig() { LoadFunctionConfigFrom(AppGlobals().programFolder); }

// Rebuilds everything from nothing. One list is added to subs for each entry of mains, in the same
// order, so one index serves both.
void CFinDataHost::LoadFunctionConfigFrom(const std::string& programFolder)
{
    FinFunctionConfig& config = FinConfig();
    config = FinFunctionConfig{};
    ResetListStyle();
    // Each file is read once: the functions take thousands of keys of it.
    const ProfileSnapshot mainFile(programFolder + "CwCfg\\maingn.dat");
    const int mains = std::clamp(FinReadInt("MAINGN", "GNNum", 0, mainFile), 0, kMaxMainFunctions);
    for (int i = 1; i <= mains; ++i) {
        MainGnEntry e;
        FinReadText("MAINGN", FinKey("GNName%d", i).c_str(), "", e.name, mainFile);
        FinReadText("MAINGN", FinKey("GNDesc%d", i).c_str(), "N/A", e.desc, mainFile);
        e.switchColor = FinReadInt("MAINGN", FinKey("SwitchColor%d", i).c_str(), 0, mainFile);
        e.index = static_cast<int16_t>(FinReadInt("MAINGN", FinKey("GNIndex%d", i).c_str(), 0, mainFile));
        config.mains.push_back(e);
    }
    // Main functions naming the same gncfg<n>.dat share what it lists.
    std::map<int16_t, size_t> read;
    for (const MainGnEntry& e : config.mains) {
        const auto seen = read.find(e.index);
        if (seen != read.end()) {
            // The argument is an element of the growing vector itself; push_back has to cope with
            // that even when it reallocates.
            config.subs.push_back(config.subs[seen->second]);
            continue;
        }
        char name[64];
        std::snprintf(name, sizeof name, "CwCfg\\gncfg%d.dat", e.index);
        const ProfileSnapshot file(programFolder + name);
        const int n = std::clamp(FinReadInt("GN", "GNNum", 0, file), 0, kMaxSubFunctions);
        std::vector<GnRecord> list;
        list.reserve(static_cast<size_t>(n));
        for (int s = 1; s <= n; ++s)
            list.push_back(FinReadRecord(file, s));
        // Noted before the push, while size() is still the position the list is about to take.
        read.emplace(e.index, config.subs.size());
        config.subs.push_back(std::move(list));
    }
}

// Any output may be null. The parts are written even when the result is 0, which means that the
// structure or the field name is empty.
int CFinDataHost::ParseFieldRef(const char* formula, std::string* structText, std::string* fieldName, int* period)
{
    const FieldRef r = ParseFieldRef(formula);
    if (structText)
        *structText = r.structText;
    if (fieldName)
        *fieldName = r.fieldName;
    if (period)
        *period = r.period;
    return !r.structText.empty() && !r.fieldName.empty() ? 1 : 0;
}

// "CW1F.total(LAST4)" with a held date in 2024 gives structText "CW1F", fieldName "total" and
// period 202312.
FieldRef CFinDataHost::ParseFieldRef(const char* formula)
{
    FieldRef r;
    if (!formula)
        return r;
    const std::string text = formula;
    const size_t dot = text.find('.');
    // Without a dot the whole text is the structure and the field name stays empty, which the
    // table windows take as no reference.
    if (dot == std::string::npos) {
        r.structText = text;
        return r;
    }
    r.structText = text.substr(0, dot);
    const size_t open = text.find('(', dot + 1);
    if (open == std::string::npos) {
        r.fieldName = text.substr(dot + 1);
        return r;
    }
    r.fieldName = text.substr(dot + 1, open - dot - 1);
    const size_t close = text.find(')', open + 1);
    // A missing ')' is tolerated: the rest of the text is then the keyword.
    const std::string keyword = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    r.period = FinPeriodOfKeyword(keyword.c_str(), FinHeldTradingDate() / 10000);
    return r;
}

// The reference holds until Uninit empties the catalogue.
const std::vector<FinStructInfo>& CFinDataHost::Catalogue()
{
    if (!m_catalogueLoaded)
        LoadCatalogue();
    return m_catalogue;
}

void CFinDataHost::LoadCatalogue()
{
    // Set even when nothing is bound, so the catalogue is to be asked for after Init; GetFieldText
    // keeps to that by testing m_bound first.
    m_catalogueLoaded = true;
    m_catalogue.clear();
    if (!m_bound)
        return;
    const int count = std::clamp(reinterpret_cast<GetStructCountFn>(m_structCount)(), 0, kFinMaxStructs);
    for (int i = 0; i < count; ++i) {
        FinStructInfo s;
        int fields = 0;
        // A structure the library refuses is left out, so positions here can differ from library
        // indexes. Look structures up by id.
        if (!reinterpret_cast<GetStructInfoFn>(m_structInfo)(i, &fields, &s.id, &s.extra))
            continue;
        // The library's own count. Nameless fields are dropped below, so fields may be shorter:
        // loop over fields, not up to this.
        s.fieldCount = std::clamp(fields, 0, kFinMaxFields);
        for (int f = 0; f < s.fieldCount; ++f) {
            FinFieldInfo info;
            const char* name = nullptr;
            reinterpret_cast<GetFieldInfoFn>(m_fieldInfo)(s.id, f, &info.type, &info.size, &info.offset, &name,
                                                          &info.extra);
            // A field without a name can never be asked for.
            if (!name)
                continue;
            // Copied, so the name does not depend on the library's memory, and bounded at 256
            // bytes in case no terminator comes.
            info.name = std::string(name, strnlen(name, 256));
            s.fields.push_back(std::move(info));
        }
        m_catalogue.push_back(std::move(s));
    }
}

const FinStructInfo* CFinDataHost::FindStruct(int16_t id) const
{
    for (const FinStructInfo& s : m_catalogue)
        if (s.id == id)
            return &s;
    return nullptr;
}

int CFinDataHost::GetFieldText(const char* structText, const char* fieldName, int market, const char* code,
                               int period, char* out, int outLength)
{
    if (!out || outLength <= 0)
        return 0;
    // Emptied before the first test that can fail, so a caller may ignore the result and still has
    // a valid text.
    out[0] = 0;
    if (!m_bound || !structText || !fieldName || !code || m_record.size() < size_t(kRecordSize))
        return 0;
    Catalogue();
    unsigned id = 0;
    // "CW" and the structure id in hexadecimal.
    if (std::sscanf(structText, "CW%x", &id) != 1 || id > 0xFFFF)
        return 0;
    // The two casts keep the bit pattern, as ids are signed: "CW1F" is 31, while "CWFFFF" is 65535
    // and becomes -1.
    const FinStructInfo* s = FindStruct(static_cast<int16_t>(static_cast<uint16_t>(id)));
    if (!s)
        return 0;
    const FinFieldInfo* field = nullptr;
    for (const FinFieldInfo& f : s->fields)
        if (strcasecmp(f.name.c_str(), fieldName) == 0) {
            field = &f;
            break;
        }
    if (!field)
        return 0;
    const std::string codeText(code, strnlen(code, 6));
    // The structure is part of the key, so columns of one structure should stand side by side: a
    // row that alternates between two structures fetches at each change.
    if (!m_haveKey || m_keyMarket != market || m_keyPeriod != period || m_keyCode != codeText ||
        m_keyStruct != structText) {
        // A miss is kept as well: the key is stored with m_keyHit false, and the other cells of a
        // period without data cost no further call.
        m_keyHit = reinterpret_cast<Fisdat_GetDataFn>(m_getData)(codeText.c_str(), static_cast<int16_t>(market), 0,
                                                                 0, period, 0, 0, 0, 0, 0, s->id, m_record.data(),
                                                                 1, 0) >= 1;
        m_haveKey = true;
        m_keyMarket = market;
        m_keyPeriod = period;
        m_keyCode = codeText;
        m_keyStruct = structText;
    }
    // A record the library did not have is never read from the buffer.
    if (!m_keyHit)
        return 0;
    // Only a field that lies wholly inside the record is read.
    if (field->size <= 0 || field->offset < 0 || field->offset > kRecordSize - field->size)
        return 0;
    // The test above subtracts instead of adding, so a large offset cannot overflow it: a field of
    // 4 bytes passes at offset 32764 and fails at 32765.
    const char* at = m_record.data() + field->offset;
    switch (field->type) {
    case 'c': {
        // The shorter of field and caller's buffer decides, less one byte for the terminator: a
        // field of 20 bytes gives at most 19, and 7 if outLength is 8.
        const int most = std::min(field->size, outLength) - 1;
        const std::string text = CutGbk(std::string(at, strnlen(at, static_cast<size_t>(std::max(most, 0)))),
                                        static_cast<size_t>(std::max(most, 0)));
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = 0;
        return 1;
    }
    case 'f':
        if (field->size == 4) {
            float v;
            // Copied out because nothing makes the offset of a field aligned for its type.
            std::memcpy(&v, at, 4);
            // Six decimals, so 1.5 becomes "1.500000"; the table windows parse this text back into
            // a number.
            std::snprintf(out, static_cast<size_t>(outLength), "%f", static_cast<double>(v));
            return 1;
        }
        if (field->size == 8) {
            double v;
            std::memcpy(&v, at, 8);
            std::snprintf(out, static_cast<size_t>(outLength), "%f", v);
            return 1;
        }
        // A width without a reading here counts as failure, and out is still the empty text.
        return 0;
    case 'i':
        if (field->size == 2) {
            int16_t v;
            std::memcpy(&v, at, 2);
            std::snprintf(out, static_cast<size_t>(outLength), "%d", v);
            return 1;
        }
        if (field->size == 4) {
            int32_t v;
            std::memcpy(&v, at, 4);
            std::snprintf(out, static_cast<size_t>(outLength), "%d", v);
            return 1;
        }
        if (field->size == 8) {
            int64_t v;
            std::memcpy(&v, at, 8);
            std::snprintf(out, static_cast<size_t>(outLength), "%" PRId64, v);
            return 1;
        }
        return 0;
    default: return 0;
    }
}
