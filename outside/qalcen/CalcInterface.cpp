/*
 * Runs a catalogue of chart formulas over price bars and manages the formulas a user adds to it.
 * Each formula is a packed record, handed out by pointer, and an Entry at the same index that
 * holds its body: a native function table or a compiled text. The caller registers the host
 * callback, loads bars with InputDataInfo or InputData, gets line buffers from Allocfloat and
 * calls Calc; CalcNewest then refreshes just the last bar of those lines. Init names the user
 * folder, without which added formulas are not saved. Loaded bars, scratch series and remembered
 * runs are shared between calls.
 */
#include "outside/qalcen/CalcInterface.h"

#include "outside/qalcen/FormulaLang.h"
#include "outside/qalcen/FormulaStore.h"
#include "outside/qalcen/FormulaTexts.h"
#include "outside/qalcen/NativeFormulas.h"
#include "outside/qalcen/ParamDlg.h"
#include "platform/fs/File.h"
#include "platform/text/CodePage.h"

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {


// A record's folder number is an index into this table (GetTreeInfo names folders by it) and is
// written to the user's file, so reordering the names would move stored formulas to other folders.
constexpr const char* kTypeNames[] = {"大势型", "超买超卖型", "趋向型", "能量型", "成交量型", "均线型", "路径型",
    "停损型", "其他类型"};
constexpr int kTypeCount = sizeof kTypeNames / sizeof kTypeNames[0];

// The size comes from the array type, so a plain pointer does not compile. At most N - 1 bytes are
// copied over zeros, which leaves a terminating NUL and no old bytes behind it.
template <size_t N> void CopyText(char (&dst)[N], const char* src)
{
    std::memset(dst, 0, N);
    std::strncpy(dst, src, N - 1);
}

// Record fields may be filled to the last byte without a NUL; strnlen keeps the read inside the
// field.
std::string FieldText(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

// The record is packed: its floats go through copies.
float RecordValue(const tag_INDEXINFO& r, int param, int slot)
{
    float v;
    // The byte offset is summed by hand: for param 1 and slot 2 it is the start of params, plus
    // one tag_PARAMINFO, plus the offset of value, plus 8 bytes.
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&r) + offsetof(tag_INDEXINFO, params)
            + sizeof(tag_PARAMINFO) * size_t(param) + offsetof(tag_PARAMINFO, value) + sizeof(float) * size_t(slot),
        sizeof v);
    return v;
}

// A GBK text walked by characters: false for a lone lead byte.
bool WholeCharacters(const std::string& s)
{
    // The ++i inside the condition runs only after a lead byte and steps over its trail byte, so a
    // trail byte is not examined as if it began a character.
    for (size_t i = 0; i < s.size(); ++i)
        if (plat::IsLeadByte(936, static_cast<unsigned char>(s[i])) && ++i >= s.size())
            return false;
    return true;
}

bool HasControl(const std::string& s)
{
    // The cast matters where char is signed: GBK bytes from 0x80 up would be negative there and
    // count as control characters.
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string UpperAscii(std::string s)
{
    // A GBK trail byte can have the value of a lowercase letter. In the pair 0x81 0x61 the second
    // byte is skipped, while a single 0x61 becomes 0x41.
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b >= 0x81 && i + 1 < s.size())
            ++i;
        else if (b >= 'a' && b <= 'z')
            s[i] = static_cast<char>(b - 32);
    }
    return s;
}

} // namespace

// Companion of the tag_INDEXINFO at the same index of the group. A native formula has def and a
// text formula has program; a text formula that failed to compile or was deleted has neither, and
// Calc refuses it.
struct CalcInterface::Entry {
    const qalcen::FormulaDef* def = nullptr;           // native body
    std::shared_ptr<qalcen::FormulaProgram> program;   // compiled text
    std::string text, usage, paramText, passwordHash;
    int lineMap[CALC_MAX_LINES];                       // record line -> program line, -1 none
    // SaveUserFormulas writes only entries with this mark; catalogue entries leave it false.
    bool user = false;
};

// (what a live tick reads of a run first, in as few cache lines as it goes)
struct alignas(64) CalcInterface::NewestRun {
    int type = 0, number = 0, count = 0, slot = 0;
    int lineCount = 0; // of info, when a CalcNewest found the run
    const tag_INDEXINFO* info = nullptr;
    const qalcen::FormulaDef* def = nullptr;
    bool direct = false;   // the lines were written by the direct body
    bool prepared = false; // state holds what bars[0..count - 1) left
    bool newestDone = false; // the lines hold the values of newest
    // The parameters' stored values as they were when params was last
    // worked out from them, while no record was rebuilt since (records):
    // the same bits give the same params.
    bool bitsKept = false;
    uint32_t paramBits[CALC_MAX_PARAMS] = {};
    uint64_t records = 0;
    // One element more than the parameters: the last holds the capital that Calc loads for
    // formulas needing it.
    double params[CALC_MAX_PARAMS + 1] = {};
    // The caller's line pointers are the identity of a run: FindNewestRun compares addresses, not
    // contents. Unused places stay null.
    float* lines[CALC_MAX_LINES] = {};
    // CalcNewest compares this with the caller's bar at count - 2. A difference means that a
    // finished bar was changed and state no longer fits.
    CalcBarRecord before{}; // the bar before the newest when prepared
    CalcBarRecord newest{};
    qalcen::NewestState state;
};

// records and entries grow together and share their index, which is the formula's number. Nothing
// is erased from either, so numbers stay valid; a deletion only sets a flag.
struct CalcInterface::Group {
    std::vector<tag_INDEXINFO> records; // capacity reserved once: addresses stay put
    std::vector<Entry> entries;
};

const CalcInterface& CalcInterface::Catalogue()
{
    // Built at the first engine's construction and kept until the program ends; the language makes
    // this initialization happen once even with several threads.
    static const CalcInterface catalogue{CatalogueBuild{}};
    return catalogue;
}

namespace {

// Each engine's stamps start far from every other's: a caller's kept stamp
// never holds for an engine made after the one that gave it.
uint64_t FirstStampOfEngine()
{
    static std::atomic<uint64_t> engines{0};
    // The first engine starts at 1 * 2^40 and the second at 2 * 2^40, so an engine would need 2^40
    // changes to reach the next one's range.
    return (engines.fetch_add(1) + 1) << 40;
}

} // namespace

CalcInterface::CalcInterface() : m_runsChanged(FirstStampOfEngine())
{
    // The catalogue's compile does not depend on the engine (no user folder
    // yet, so no text records): copy it, each program with buffers of its
    // own over the shared compiled statements.
    const CalcInterface& catalogue = Catalogue();
    for (const std::unique_ptr<Group>& from : catalogue.m_groups) {
        m_groups.push_back(std::make_unique<Group>());
        Group& g = *m_groups.back();
        // The full capacity is reserved before filling, because later additions must not move the
        // records: callers hold pointers to them and NewestRun keeps one in info.
        g.records.reserve(kCapacity);
        g.records.assign(from->records.begin(), from->records.end());
        g.entries = from->entries;
        for (Entry& e : g.entries)
            if (e.program) {
                // The copied entry still points to the catalogue's program here. Running that one
                // from several engines would mix their buffers.
                auto own = std::make_shared<qalcen::FormulaProgram>();
                own->ShareCompiled(*e.program);
                e.program = std::move(own);
            }
    }
}

// Builds the catalogue itself: native formulas first, then those defined by texts. A formula's
// number is its position within its group, so the order of these two tables decides the numbers,
// and user formulas loaded later come after them.
CalcInterface::CalcInterface(CatalogueBuild)
{
    for (int g = 0; g < CALC_GROUP_COUNT; ++g) {
        m_groups.push_back(std::make_unique<Group>());
        m_groups.back()->records.reserve(kCapacity);
    }
    auto addRecord = [this](int type) -> int {
        Group& g = *m_groups[type];
        g.records.push_back(tag_INDEXINFO{});
        g.entries.emplace_back();
        // A new entry's map would otherwise read 0, which means the program's first line and not
        // an absent one.
        std::fill(std::begin(g.entries.back().lineMap), std::end(g.entries.back().lineMap), -1);
        return static_cast<int>(g.records.size()) - 1;
    };
    for (const qalcen::FormulaDef& def : qalcen::NativeFormulas()) {
        const int i = addRecord(def.group);
        // Both references are taken after addRecord, since its emplace_back can move the entries
        // of the group.
        tag_INDEXINFO& r = m_groups[def.group]->records[i];
        Entry& e = m_groups[def.group]->entries[i];
        e.def = &def;
        e.usage = def.usage ? def.usage : "";
        if (const char* text = qalcen::NativeFormulaText(def.group, def.name))
            e.text = text;
        std::memset(&r, 0, sizeof r);
        r.number = static_cast<int16_t>(i);
        r.type = static_cast<uint8_t>(def.group);
        CopyText(r.name, def.name);
        CopyText(r.description, def.description);
        r.folder = def.folder;
        r.category = def.folder;
        r.flags = def.flags;
        // The system mark makes UpdateFormula and DeleteFormula refuse the record; the text
        // formulas below get it through BuildRecord.
        r.compileFlags = CALC_STATE_SYSTEM;
        r.paramCount = static_cast<uint8_t>(std::min<size_t>(def.params.size(), CALC_MAX_PARAMS));
        for (int p = 0; p < r.paramCount; ++p) {
            tag_PARAMINFO& pi = r.params[p];
            CopyText(pi.name, def.params[p].name);
            pi.minimum = def.params[p].minimum;
            pi.maximum = def.params[p].maximum;
            pi.step = def.params[p].step;
            pi.defaultValue = def.params[p].defaultValue;
            // The record is packed: assign the fields, never bind a reference.
            for (size_t k = 0; k < sizeof pi.value / sizeof pi.value[0]; ++k)
                pi.value[k] = pi.defaultValue;
        }
        // Group 1, number 5 gives (65536 + 5) + 1 = 65542, and UsageText undoes it. Group 0,
        // number 0 gives 1, which keeps it apart from 0 for no text.
        r.usageText = (static_cast<uint32_t>(def.group) << 16 | static_cast<uint32_t>(i)) + 1;
        for (size_t p = 0; p < def.params.size() && p < CALC_MAX_PARAMS; ++p) {
            char line[96];
            // A first parameter N from 2 to 100 gives "N: Param#1 (2-100)"; later ones start on a
            // new line. snprintf cuts a line that would exceed 95 bytes.
            std::snprintf(line, sizeof line, "%s%s: Param#%d (%g-%g)", p ? "\r\n" : "", def.params[p].name,
                static_cast<int>(p + 1), def.params[p].minimum, def.params[p].maximum);
            e.paramText += line;
        }
        r.paramText = e.paramText.empty() ? 0 : r.usageText;
        r.lineCount = static_cast<uint8_t>(std::min<size_t>(def.lines.size(), CALC_MAX_LINES));
        for (int l = 0; l < r.lineCount; ++l) {
            CopyText(r.lines[l].name, def.lines[l].name);
            r.lines[l].drawType = def.lines[l].drawType;
            r.lines[l].colour = def.lines[l].colour;
            r.lines[l].colourFlag = def.lines[l].colourFlag;
            r.lines[l].width = def.lines[l].width;
        }
        r.hlineCount = static_cast<uint8_t>(std::min<size_t>(def.hlines.size(), 7));
        for (int h = 0; h < r.hlineCount; ++h)
            r.hlines[h] = def.hlines[static_cast<size_t>(h)];
        if (r.hlineCount)
            r.option1003 = 1;
    }
    // The formulas defined by their texts.
    for (const qalcen::ShippedFormula& f : qalcen::ShippedFormulas()) {
        // Text formulas take the same path as a user's formula, through a CalcFormulaDef into
        // BuildRecord, which compiles them. They do not pass CheckFormula first.
        CalcFormulaDef def;
        def.type = f.group;
        def.name = f.name;
        def.description = f.description;
        def.folder = f.folder;
        for (const qalcen::ParamDef& p : f.params)
            def.params.push_back({p.name, p.minimum, p.maximum, p.step, p.defaultValue});
        for (size_t p = 0; p < f.params.size(); ++p) {
            char line[96];
            std::snprintf(line, sizeof line, "%s%s: Param#%d (%g-%g)", p ? "\r\n" : "", f.params[p].name,
                static_cast<int>(p + 1), f.params[p].minimum, f.params[p].maximum);
            def.paramText += line;
        }
        def.usage = f.usage;
        def.text = f.text;
        BuildRecord(f.group, addRecord(f.group), def, CALC_STATE_SYSTEM);
    }
}

CalcInterface::~CalcInterface()
{
    // The map's key is the address handed out, which may lie some way into the allocation, so the
    // block's own start is what gets deleted.
    for (auto& [values, buffer] : m_buffers)
        delete[] buffer.block;
}

// Rewrites an existing record and its entry from def, in place, so pointers to the record stay
// valid. The state given becomes the whole of compileFlags, and CompileEntry then adds the failure
// bit if the text does not compile. Used for catalogue texts, for added and edited formulas and
// for those read from the user's file.
void CalcInterface::BuildRecord(int type, int number, const CalcFormulaDef& def, uint8_t state)
{
    // CalcNewest compares this count with the one kept in a run; a change makes it check the
    // parameter values again and not trust the kept bits.
    ++m_recordsBuilt;
    tag_INDEXINFO& r = m_groups[type]->records[static_cast<size_t>(number)];
    Entry& e = m_groups[type]->entries[static_cast<size_t>(number)];
    // Values of parameters that keep their name survive an edit.
    std::vector<std::pair<std::string, tag_PARAMINFO>> old;
    for (int p = 0; p < std::min<int>(r.paramCount, CALC_MAX_PARAMS); ++p)
        old.emplace_back(UpperAscii(FieldText(r.params[p].name, sizeof r.params[p].name)), r.params[p]);
    // The old parameters were copied out above because this wipes them.
    std::memset(&r, 0, sizeof r);
    r.number = static_cast<int16_t>(number);
    r.type = static_cast<uint8_t>(type);
    CopyText(r.name, def.name.c_str());
    CopyText(r.description, def.description.c_str());
    r.folder = def.folder;
    r.category = def.folder;
    r.flags = def.mainChart ? CALC_FLAG_MAINCHART : 0;
    r.compileFlags = state;
    r.paramCount = static_cast<uint8_t>(std::min<size_t>(def.params.size(), CALC_MAX_PARAMS));
    for (int p = 0; p < r.paramCount; ++p) {
        const CalcFormulaDef::Param& sp = def.params[static_cast<size_t>(p)];
        tag_PARAMINFO& pi = r.params[p];
        CopyText(pi.name, sp.name.c_str());
        // Definitions that did not pass CheckFormula may come here, so a reversed range is turned
        // round and a step of 0 or less becomes 1.
        pi.minimum = std::min(sp.minimum, sp.maximum);
        pi.maximum = std::max(sp.minimum, sp.maximum);
        pi.step = sp.step > 0 ? sp.step : 1;
        // The float() casts make copies, because clamp takes references and the packed fields may
        // be unaligned.
        pi.defaultValue = std::clamp(sp.defaultValue, float(pi.minimum), float(pi.maximum));
        const std::string key = UpperAscii(sp.name);
        const auto kept = std::find_if(old.begin(), old.end(), [&](const auto& o) { return o.first == key; });
        // Each period slot is decided by itself. With an old value of 30 and a new range of 1 to
        // 50 the slot keeps 30; with a new range of 1 to 20 it gets the default. Names match
        // regardless of ASCII case.
        for (int k = 0; k < CALC_PERIOD_COUNT; ++k) {
            float v = pi.defaultValue;
            if (kept != old.end()) {
                const float was = kept->second.value[k];
                if (std::isfinite(was) && was >= pi.minimum && was <= pi.maximum)
                    v = was;
            }
            pi.value[k] = v;
        }
    }
    e.text = def.text;
    e.usage = def.usage;
    e.paramText = def.paramText;
    // With keepPassword the hash already in the entry stays. LoadUserFormulas relies on this: it
    // puts the stored hash there before calling.
    if (!def.keepPassword)
        e.passwordHash = qalcen::HashFormulaPassword(def.password);
    // The record that callers see carries only a fixed marker; the hash stays in the entry, where
    // CheckPassword reads it.
    if (!e.passwordHash.empty())
        CopyText(r.password, CALC_PASSWORD_MARKER);
    r.usageText = (static_cast<uint32_t>(type) << 16 | static_cast<uint32_t>(number)) + 1;
    r.paramText = e.paramText.empty() ? 0 : r.usageText;
    // Comes last because it reads the parameter names from the finished record and the text from
    // the entry.
    CompileEntry(type, number);
}

// Drops the old program and lines before compiling, so a text that fails leaves no program, no
// lines and the failure bit set. The record itself remains, and its text can still be read and
// edited.
void CalcInterface::CompileEntry(int type, int number)
{
    ++m_recordsBuilt;
    tag_INDEXINFO& r = m_groups[type]->records[static_cast<size_t>(number)];
    Entry& e = m_groups[type]->entries[static_cast<size_t>(number)];
    std::fill(std::begin(e.lineMap), std::end(e.lineMap), -1);
    e.program.reset();
    r.lineCount = 0;
    std::memset(r.lines, 0, sizeof r.lines);
    std::vector<std::string> names;
    for (int p = 0; p < r.paramCount; ++p)
        names.push_back(FieldText(r.params[p].name, sizeof r.params[p].name));
    auto program = std::make_shared<qalcen::FormulaProgram>();
    qalcen::LangError err;
    // The callback turns a text into its number through TextRecord, which may append to a file in
    // the user folder. Compiling can therefore write to disk.
    bool ok = program->Compile(e.text, names, err, [this](const std::string& t) { return TextRecord(t); });
    const auto& lines = program->Lines();
    if (ok && type == CALC_GROUP_TRADESYS) {
        // A trading system's four lines by name, whatever order the text has.
        for (size_t l = 0; l < lines.size() && ok; ++l) {
            int slot = -1;
            for (int k = 0; k < 4; ++k)
                if (lines[l].name == qalcen::kTradeSystemLines[k])
                    slot = k;
            // An unknown name leaves slot at -1 and a repeated one finds its slot taken; either
            // fails the compile. If the text's first line bears the third name of the table,
            // lineMap[2] becomes 0.
            ok = slot >= 0 && e.lineMap[slot] < 0;
            if (ok)
                e.lineMap[slot] = static_cast<int>(l);
        }
        if (ok) {
            // All four lines are announced even when the text gives fewer. The others keep -1 in
            // lineMap, and Calc fills them with 0.
            r.lineCount = 4;
            for (int k = 0; k < 4; ++k)
                CopyText(r.lines[k].name, qalcen::kTradeSystemLines[k]);
        }
    } else if (ok) {
        r.lineCount = static_cast<uint8_t>(lines.size());
        for (size_t l = 0; l < lines.size(); ++l) {
            tag_LINEINFO& li = r.lines[l];
            CopyText(li.name, lines[l].name.c_str());
            li.drawType = lines[l].drawType;
            li.colour = lines[l].colour;
            li.colourFlag = lines[l].colourFlag;
            li.width = lines[l].width;
            // A negative colour number is stored as 0, since the field is unsigned.
            li.color = static_cast<uint8_t>(lines[l].colourNumber < 0 ? 0 : lines[l].colourNumber);
            e.lineMap[l] = static_cast<int>(l);
        }
    }
    if (ok) {
        e.program = std::move(program);
        r.compileFlags = static_cast<uint8_t>(r.compileFlags & ~CALC_COMPILE_FAILED);
    } else {
        r.lineCount = 0;
        r.compileFlags |= CALC_COMPILE_FAILED;
    }
}

BOOL CalcInterface::Init(const char* programDir, const char* userDir, const char*, const char*)
{
    // The native catalogue needs no files, but the folders that will hold
    // the stored formulas must be named.
    m_ready = programDir && *programDir && userDir && *userDir;
    if (!m_ready)
        return FALSE;
    m_programDir = programDir;
    m_userDir = userDir;
    // File names are appended directly to m_userDir, so it must end in a separator.
    if (m_userDir.back() != '\\' && m_userDir.back() != '/')
        m_userDir += '\\';
    // Loading happens once per engine; a repeated Init only changes the folder names.
    if (!m_userLoaded)
        LoadUserFormulas();
    return TRUE;
}

void CalcInterface::SetSysLimited(int limited) { m_limited = limited; }
void CalcInterface::RegisterDataIO(CalcDataIO io) { m_io = io; }

int CalcInterface::GetTypeNum() const { return kTypeCount; }

const char* CalcInterface::GetTypeName(int category) const
{
    // Out of range gives an empty string, not null, so GetTreeInfo can copy the result for a
    // folder number beyond the table.
    return category >= 0 && category < kTypeCount ? kTypeNames[category] : "";
}

int CalcInterface::GetIndexNum(int type) const
{
    // Deleted records and gaps are counted too, because numbers are positions: a caller walking 0
    // to count - 1 has to look at CALC_STATE_DELETED itself.
    return type >= 0 && type < CALC_GROUP_COUNT ? static_cast<int>(m_groups[type]->records.size()) : 0;
}

// Gives the group's records as one array of GetIndexNum(type) elements, or null for a bad type or
// an empty group.
tag_INDEXINFO* CalcInterface::operator[](int type)
{
    if (type < 0 || type >= CALC_GROUP_COUNT || m_groups[type]->records.empty())
        return nullptr;
    return m_groups[type]->records.data();
}

tag_INDEXINFO* CalcInterface::GetIndexInfo(int type, int number)
{
    // A bad type needs no check of its own: GetIndexNum gives 0 for it, so the number is out of
    // range. A deleted record is still returned.
    if (number < 0 || number >= GetIndexNum(type))
        return nullptr;
    return &m_groups[type]->records[number];
}

tag_INDEXINFO* CalcInterface::GetIndexInfo(int type, const char* name)
{
    const int no = GetIndexNo(type, name);
    return no < 0 ? nullptr : &m_groups[type]->records[no];
}

int CalcInterface::GetIndexNo(int type, const char* name)
{
    if (!name || type < 0 || type >= CALC_GROUP_COUNT)
        return -1;
    const auto& records = m_groups[type]->records;
    // Names match exactly, case included. strncmp alone would accept a longer name whose first
    // bytes fill the field, so the strlen test refuses it. Deleted records are passed over, which
    // frees their names.
    for (size_t i = 0; i < records.size(); ++i)
        if (!(records[i].compileFlags & CALC_STATE_DELETED)
            && std::strncmp(records[i].name, name, sizeof records[i].name) == 0
            && std::strlen(name) < sizeof records[i].name)
            return static_cast<int>(i);
    return -1;
}

const char* CalcInterface::UsageText(const tag_INDEXINFO* info) const
{
    // The handle is the group and number, plus one so that 0 means none.
    if (!info || !info->usageText)
        return "";
    // Only the handle is used, so a caller's copy of a record works too; the bounds are checked
    // because such a copy may hold anything.
    const uint32_t handle = info->usageText - 1;
    const uint32_t group = handle >> 16, number = handle & 0xFFFF;
    if (group >= CALC_GROUP_COUNT || number >= m_groups[group]->entries.size())
        return "";
    return m_groups[group]->entries[number].usage.c_str();
}

// Uses the same handle scheme as UsageText but answers null when there is no text.
const char* CalcInterface::ParamText(const tag_INDEXINFO* info) const
{
    if (!info || !info->paramText)
        return nullptr;
    const uint32_t handle = info->paramText - 1;
    const uint32_t group = handle >> 16, number = handle & 0xFFFF;
    if (group >= CALC_GROUP_COUNT || number >= m_groups[group]->entries.size())
        return nullptr;
    const std::string& t = m_groups[group]->entries[number].paramText;
    return t.empty() ? nullptr : t.c_str();
}

int CalcInterface::GetTreeInfo(int type, tag_TREEINFO* out, int maxCount) const
{
    if (type < 0 || type >= CALC_GROUP_COUNT)
        return 0;
    // The folders are the categories the type's formulas use, all roots.
    bool used[256] = {};
    for (const tag_INDEXINFO& r : m_groups[type]->records)
        if (!(r.compileFlags & CALC_STATE_DELETED))
            used[r.folder] = true;
    int n = 0;
    for (int c = 0; c < 256; ++c) {
        if (!used[c])
            continue;
        if (out && n < maxCount) {
            tag_TREEINFO& t = out[n];
            std::memset(&t, 0, sizeof t);
            t.number = c;
            t.parent = type;
            std::strncpy(t.name, GetTypeName(c), sizeof t.name - 1);
        }
        ++n;
    }
    // With out null the result is the full number of folders, so a caller can size its array
    // first. Three folders and a maxCount of 2 fill two entries and return 2.
    return out ? std::min(n, std::max(maxCount, 0)) : n;
}

const char* CalcInterface::FormulaText(const tag_INDEXINFO* info) const
{
    // The entry is found by the type and number in the record and not by its address, so these are
    // checked in case info is a copy or a damaged record.
    if (!info || info->type >= CALC_GROUP_COUNT || info->number < 0
        || static_cast<size_t>(info->number) >= m_groups[info->type]->entries.size())
        return "";
    return m_groups[info->type]->entries[static_cast<size_t>(info->number)].text.c_str();
}

bool CalcInterface::IsSystemFormula(const tag_INDEXINFO* info) const
{
    return info && (info->compileFlags & CALC_STATE_SYSTEM);
}

BOOL CalcInterface::CheckPassword(const tag_INDEXINFO* info, const char* text) const
{
    if (!info || info->type >= CALC_GROUP_COUNT || info->number < 0
        || static_cast<size_t>(info->number) >= m_groups[info->type]->entries.size())
        return FALSE;
    const std::string& hash = m_groups[info->type]->entries[static_cast<size_t>(info->number)].passwordHash;
    // A formula without a password accepts any text, null included; with one, a null text is
    // refused.
    if (hash.empty())
        return TRUE;
    return text && qalcen::FormulaPasswordMatches(hash, text) ? TRUE : FALSE;
}

// Checks everything about a definition except whether its text compiles. number is the record
// being edited, so that it does not collide with its own name; -1 stands for a new formula. The
// first rule broken ends the check and goes to why, which may be null.
bool CalcInterface::CheckFormula(const CalcFormulaDef& def, int number, std::string* why) const
{
    auto refuse = [why](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    if (def.type < 0 || def.type > CALC_GROUP_COLORK)
        return refuse("公式类型错误");
    // The limit is in bytes: six two-byte characters take 12 and pass, seven take 14 and are
    // refused.
    if (def.name.empty() || def.name.size() > 13 || HasControl(def.name) || !WholeCharacters(def.name)
        || def.name.find(' ') != std::string::npos)
        return refuse("公式名称须为1到13个字节，不含空格");
    if (def.description.size() > 49 || HasControl(def.description) || !WholeCharacters(def.description))
        return refuse("公式描述不能超过49个字节");
    for (const tag_INDEXINFO& r : m_groups[def.type]->records)
        if (r.number != number && !(r.compileFlags & CALC_STATE_DELETED)
            && FieldText(r.name, sizeof r.name) == def.name)
            return refuse("公式名称已经存在");
    if (def.params.size() > CALC_MAX_PARAMS)
        return refuse("参数不能超过6个");
    std::vector<std::string> seen;
    for (const CalcFormulaDef::Param& p : def.params) {
        // Names are compared in upper case, so n and N count as a repeat. BuildRecord pairs old
        // and new parameters in the same way.
        const std::string up = UpperAscii(p.name);
        if (p.name.empty() || p.name.size() > 15 || HasControl(p.name) || !WholeCharacters(p.name)
            || qalcen::IsReservedName(up) || std::find(seen.begin(), seen.end(), up) != seen.end())
            return refuse("参数名称错误或重复");
        seen.push_back(up);
        // Must come before the range checks: comparisons with NaN are false, so NaN would pass
        // them.
        if (!std::isfinite(p.minimum) || !std::isfinite(p.maximum) || !std::isfinite(p.step)
            || !std::isfinite(p.defaultValue))
            return refuse("参数的取值必须是数字");
        if (p.minimum > p.maximum)
            return refuse("参数的最小值大于最大值");
        if (!(p.step > 0))
            return refuse("参数的步长必须大于0");
        if (p.defaultValue < p.minimum || p.defaultValue > p.maximum)
            return refuse("参数的缺省值超出范围");
    }
    if (def.password.size() > 31)
        return refuse("密码不能超过31个字节");
    if (def.text.size() > qalcen::FormulaProgram::kMaxTextBytes || def.usage.size() > 65536
        || def.paramText.size() > 4096 || !WholeCharacters(def.paramText) || !WholeCharacters(def.usage))
        return refuse("公式内容太长");
    return true;
}

// Compiles into a program of its own and leaves the engine's records alone. No callback for texts
// is passed, so unlike CompileEntry a trial run adds nothing to the text file.
bool CalcInterface::TestFormula(const CalcFormulaDef& def, qalcen::LangError& error)
{
    std::vector<std::string> names;
    for (const CalcFormulaDef::Param& p : def.params)
        names.push_back(p.name);
    qalcen::FormulaProgram program;
    if (!program.Compile(def.text, names, error))
        return false;
    if (def.type == CALC_GROUP_TRADESYS)
        for (const qalcen::LangLine& l : program.Lines())
            if (std::none_of(std::begin(qalcen::kTradeSystemLines), std::end(qalcen::kTradeSystemLines),
                    [&](const char* n) { return l.name == n; })) {
                error = {1, 1, "交易系统的输出线只能是ENTERLONG、EXITLONG、EXITSHORT和ENTERSHORT"};
                return false;
            }
    return true;
}

int CalcInterface::FreeNumber(int type) const
{
    // The next number is always the end of the list; numbers of deleted formulas are not given out
    // again. The limit equals the reserved capacity, so adding a record never moves the others.
    const size_t n = m_groups[type]->records.size();
    return n < static_cast<size_t>(kCapacity) ? static_cast<int>(n) : -1;
}

// Returns the new number even when the text did not compile; the record then carries
// CALC_COMPILE_FAILED and Calc refuses it.
int CalcInterface::AddFormula(const CalcFormulaDef& def, std::string* why)
{
    if (!CheckFormula(def, -1, why))
        return -1;
    const int number = FreeNumber(def.type);
    if (number < 0) {
        if (why)
            *why = "公式数目已经达到上限";
        return -1;
    }
    Group& g = *m_groups[def.type];
    g.records.push_back(tag_INDEXINFO{});
    g.entries.emplace_back();
    g.entries.back().user = true;
    CalcFormulaDef fresh = def;
    // A new entry has no earlier hash to keep, so the definition's password has to count.
    fresh.keepPassword = false;
    BuildRecord(def.type, number, fresh, 0);
    SaveUserFormulas();
    return number;
}

bool CalcInterface::UpdateFormula(int type, int number, const CalcFormulaDef& def, std::string* why)
{
    tag_INDEXINFO* r = GetIndexInfo(type, number);
    // The type must stay the same, because the number is only meaningful within its group.
    if (!r || (r->compileFlags & (CALC_STATE_SYSTEM | CALC_STATE_DELETED)) || def.type != type) {
        if (why)
            *why = "系统公式不能修改";
        return false;
    }
    if (!CheckFormula(def, number, why))
        return false;
    // Only the disabled bit is carried over; whether the compile failed is decided anew for the
    // new text.
    BuildRecord(type, number, def, static_cast<uint8_t>(r->compileFlags & CALC_STATE_DISABLED));
    SaveUserFormulas();
    return true;
}

bool CalcInterface::DeleteFormula(int type, int number)
{
    tag_INDEXINFO* r = GetIndexInfo(type, number);
    if (!r || (r->compileFlags & (CALC_STATE_SYSTEM | CALC_STATE_DELETED)))
        return false;
    // The record stays in its place with a flag, since erasing it would shift the numbers of all
    // later formulas. The next save leaves it out of the file.
    r->compileFlags |= CALC_STATE_DELETED;
    ++m_recordsBuilt;
    Entry& e = m_groups[type]->entries[static_cast<size_t>(number)];
    e.program.reset();
    SaveUserFormulas();
    return true;
}

// Fills def so that it can be edited and handed to UpdateFormula. The password cannot be given
// back from its hash, so keepPassword is set and passing def on unchanged leaves the password in
// force.
bool CalcInterface::GetFormulaDef(int type, int number, CalcFormulaDef& def) const
{
    if (type < 0 || type >= CALC_GROUP_COUNT || number < 0 || number >= GetIndexNum(type))
        return false;
    const tag_INDEXINFO& r = m_groups[type]->records[static_cast<size_t>(number)];
    const Entry& e = m_groups[type]->entries[static_cast<size_t>(number)];
    def = CalcFormulaDef{};
    def.type = type;
    def.name = FieldText(r.name, sizeof r.name);
    def.description = FieldText(r.description, sizeof r.description);
    def.folder = r.folder;
    def.mainChart = (r.flags & CALC_FLAG_MAINCHART) != 0;
    for (int p = 0; p < std::min<int>(r.paramCount, CALC_MAX_PARAMS); ++p) {
        const tag_PARAMINFO& pi = r.params[p];
        def.params.push_back({FieldText(pi.name, sizeof pi.name), pi.minimum, pi.maximum, pi.step, pi.defaultValue});
    }
    def.paramText = e.paramText;
    def.usage = e.usage;
    def.keepPassword = true;
    def.text = e.text;
    return true;
}

bool CalcInterface::SaveUserFormulas()
{
    // The folder is known only after a successful Init; before that nothing is written.
    if (m_userDir.empty())
        return false;
    std::vector<qalcen::StoredFormula> all;
    for (int type = 0; type < CALC_GROUP_COUNT; ++type) {
        const Group& g = *m_groups[type];
        for (size_t i = 0; i < g.records.size(); ++i) {
            const tag_INDEXINFO& r = g.records[i];
            const Entry& e = g.entries[i];
            // Catalogue formulas are rebuilt at each start and are not stored; a deleted user
            // formula disappears from the file here.
            if (!e.user || (r.compileFlags & CALC_STATE_DELETED))
                continue;
            qalcen::StoredFormula f;
            f.type = type;
            f.number = static_cast<int>(i);
            f.name = FieldText(r.name, sizeof r.name);
            f.description = FieldText(r.description, sizeof r.description);
            f.folder = r.folder;
            f.flags = r.flags;
            // The failure bit is not stored, because loading compiles the text again.
            f.state = r.compileFlags & CALC_STATE_DISABLED;
            for (int p = 0; p < std::min<int>(r.paramCount, CALC_MAX_PARAMS); ++p) {
                const tag_PARAMINFO& pi = r.params[p];
                qalcen::StoredParam sp;
                sp.name = FieldText(pi.name, sizeof pi.name);
                sp.minimum = pi.minimum;
                sp.maximum = pi.maximum;
                sp.step = pi.step;
                sp.defaultValue = pi.defaultValue;
                for (int k = 0; k < CALC_PERIOD_COUNT; ++k)
                    sp.value[k] = RecordValue(r, p, k);
                f.params.push_back(sp);
            }
            f.paramText = e.paramText;
            f.usage = e.usage;
            f.passwordHash = e.passwordHash;
            f.text = e.text;
            all.push_back(std::move(f));
        }
    }
    all.insert(all.end(), m_unloaded.begin(), m_unloaded.end());
    return qalcen::SaveFormulaFile(m_userDir + qalcen::kUserFormulaFile, all);
}

void CalcInterface::LoadUserFormulas()
{
    // Set before reading, so that a failed read is not tried again by a later Init.
    m_userLoaded = true;
    std::vector<qalcen::StoredFormula> stored = qalcen::LoadFormulaFile(m_userDir + qalcen::kUserFormulaFile);
    // By number, so each keeps its own; gaps of deleted formulas stay gaps.
    std::stable_sort(stored.begin(), stored.end(),
        [](const auto& a, const auto& b) { return a.type != b.type ? a.type < b.type : a.number < b.number; });
    for (const qalcen::StoredFormula& f : stored) {
        if (f.type < 0 || f.type > CALC_GROUP_COLORK)
            continue;
        Group& g = *m_groups[f.type];
        CalcFormulaDef def;
        def.type = f.type;
        def.name = f.name;
        def.description = f.description;
        def.folder = f.folder;
        def.mainChart = (f.flags & CALC_FLAG_MAINCHART) != 0;
        for (const qalcen::StoredParam& p : f.params) {
            // A damaged range is bounded, not refused: the values load.
            CalcFormulaDef::Param sp{p.name, std::min(p.minimum, p.maximum), std::max(p.minimum, p.maximum),
                p.step > 0 ? p.step : 1, p.defaultValue};
            // clamp requires minimum <= maximum, which the line above has ensured.
            sp.defaultValue = std::clamp(sp.defaultValue, sp.minimum, sp.maximum);
            def.params.push_back(sp);
        }
        def.paramText = f.paramText;
        def.usage = f.usage;
        // The file holds only a hash, so BuildRecord must not derive one from the empty password
        // of this definition.
        def.keepPassword = true;
        def.text = f.text;
        // An entry that cannot load now (its name taken meanwhile, no room)
        // is written back as it was, never dropped from the file.
        if (!CheckFormula(def, -1, nullptr)) {
            m_unloaded.push_back(f);
            continue;
        }
        // A number a system formula took meanwhile gives the next free one.
        int number = f.number;
        // With 45 records present, a stored number of 40 becomes 45, while a stored number of 60
        // is kept.
        if (number < static_cast<int>(g.records.size()))
            number = static_cast<int>(g.records.size());
        if (number >= kCapacity) {
            m_unloaded.push_back(f);
            continue;
        }
        // For number 60 and 45 records this adds 45 to 60. All start as deleted, so the unused
        // ones are skipped by searches; BuildRecord then rewrites the last as a live formula.
        while (static_cast<int>(g.records.size()) <= number) {
            g.records.push_back(tag_INDEXINFO{});
            g.entries.emplace_back();
            tag_INDEXINFO& gap = g.records.back();
            gap.number = static_cast<int16_t>(g.records.size() - 1);
            gap.type = static_cast<uint8_t>(f.type);
            gap.compileFlags = CALC_STATE_DELETED;
            std::fill(std::begin(g.entries.back().lineMap), std::end(g.entries.back().lineMap), -1);
        }
        Entry& e = g.entries[static_cast<size_t>(number)];
        e.user = true;
        // Must precede BuildRecord, which reads the hash to decide on the password marker.
        e.passwordHash = f.passwordHash;
        BuildRecord(f.type, number, def, f.state & CALC_STATE_DISABLED);
        tag_INDEXINFO& r = g.records[static_cast<size_t>(number)];
        for (int p = 0; p < r.paramCount; ++p)
            for (int k = 0; k < CALC_PERIOD_COUNT; ++k) {
                // BuildRecord has put defaults in the new record, so a stored value that is not
                // finite or lies outside the range simply leaves the default.
                const float v = f.params[static_cast<size_t>(p)].value[k];
                if (std::isfinite(v) && v >= r.params[p].minimum && v <= r.params[p].maximum)
                    r.params[p].value[k] = v;
            }
    }
}

// Gives a text its number, the index of its 64-byte record in the file, and appends it if it is
// new; equal texts share a number. Returns -1 when there is no user folder, the text is longer
// than 63 bytes, the list is full or the write fails.
int CalcInterface::TextRecord(const std::string& text)
{
    if (m_userDir.empty() || text.size() > 63)
        return -1;
    const std::string path = m_userDir + "PriText.dat";
    if (!m_textsLoaded) {
        m_textsLoaded = true;
        plat::File f;
        if (f.Open(path, plat::File::modeRead | plat::File::typeBinary)) {
            char record[64];
            // An incomplete record at the end of the file is not taken up, so the next new text is
            // written over it.
            while (f.Read(record, 64) == 64)
                m_texts.emplace_back(record, strnlen(record, 64));
        }
    }
    const auto it = std::find(m_texts.begin(), m_texts.end(), text);
    if (it != m_texts.end())
        return static_cast<int>(it - m_texts.begin());
    if (m_texts.size() >= 100000)
        return -1;
    plat::File f;
    if (!f.Open(path, plat::File::modeCreate | plat::File::modeNoTruncate | plat::File::modeReadWrite
                | plat::File::typeBinary))
        return -1;
    // The position follows from the list: with three texts known the new record starts at byte
    // 192.
    const int64_t at = static_cast<int64_t>(m_texts.size()) * 64;
    char record[64] = {};
    std::memcpy(record, text.data(), text.size());
    if (f.Seek(at, plat::File::begin) != at || !f.Write(record, 64))
        return -1;
    // Added only after the write succeeded, so numbers and file positions stay in step.
    m_texts.push_back(text);
    return static_cast<int>(m_texts.size()) - 1;
}

// Asks the host twice: first with a null buffer for the number of bars, then with a buffer of that
// size. Returns the bars loaded, 0 on failure.
int CalcInterface::LoadThroughCallback(const char* code, int16_t market, int16_t period, int16_t count,
    tag_NTime start, tag_NTime end, int exact, uint32_t value)
{
    // The old bars go first, so after a failed load Calc returns -1 and does not compute on
    // another security's data.
    m_bars.clear();
    m_period = period;
    Remember(code, market);
    if (!m_io || !code || period < 0 || period >= CALC_PERIOD_COUNT)
        return 0;
    const uint8_t flag = static_cast<uint8_t>(exact ? 1 : 0);
    const int32_t available = m_io(code, market, period, nullptr, count, start, end, flag, value);
    if (available <= 0)
        return 0;
    // The host fills at most what it announced. Its size answer may ignore
    // the count, so a count asked for caps the bars taken.
    const int32_t want = count > 0 ? std::min<int32_t>(available, count) : available;
    std::vector<CalcBarRecord> bars(static_cast<size_t>(want));
    // The callback's count is 16 bits wide, so one load asks for at most 32767 bars.
    const int32_t got = m_io(code, market, period, bars.data(), static_cast<int16_t>(std::min(want, 32767)),
        start, end, flag, value);
    if (got <= 0)
        return 0;
    // Cuts off unfilled bars, and does not grow the array if the host reports more than it was
    // given room for.
    bars.resize(std::min<size_t>(bars.size(), static_cast<size_t>(got)));
    m_bars = std::move(bars);
    return DataCount();
}

int CalcInterface::InputDataInfo(const char* code, int16_t market, int16_t period, int count, int exact, uint32_t value)
{
    // -1 asks for all bars. A refused count returns before anything is cleared, so the bars loaded
    // earlier remain.
    if (count == 0 || count < -1)
        return 0;
    const int16_t c = static_cast<int16_t>(count < 0 ? -1 : std::min(count, 32767));
    return LoadThroughCallback(code, market, period, c, tag_NTime{}, tag_NTime{}, exact, value);
}

int CalcInterface::InputDataInfo(const char* code, int16_t market, int16_t period, tag_NTime start, tag_NTime end,
    int exact, uint32_t value)
{
    // The time range limits the bars here, so no count is given.
    return LoadThroughCallback(code, market, period, -1, start, end, exact, value);
}

int CalcInterface::InputData(const char* code, int16_t market, int16_t period, const CalcBarRecord* bars, int count,
    int, int)
{
    m_bars.clear();
    m_period = period;
    Remember(code, market);
    if (!bars || count <= 0)
        return -1;
    // The bars are copied, so the caller may release its array afterwards. With null or no bars
    // the function returns -1 and the previous bars are already gone.
    m_bars.assign(bars, bars + count);
    return count;
}

// Gives a line buffer for count bars, with room past the values for what drawing functions add.
// For 100 bars it holds 716 floats and the draw code sits at index 600. The buffer belongs to this
// engine: Freefloat releases it, or else the destructor.
float* CalcInterface::Allocfloat(int count)
{
    if (count < 0)
        count = 0;
    const size_t capacity = 7 * static_cast<size_t>(count) + 16;
    // Large blocks start on a page boundary, so the same bar of every line
    // would fall into the same few sets of the data cache and push the other
    // lines out; each large buffer starts a different number of cache lines
    // in (small ones lie wherever the heap has room: shifting them would
    // only waste it).
    const size_t shift = capacity * sizeof(float) >= kStaggeredBytes
        ? kBufferStagger * (m_buffersMade++ % kBufferStaggers)
        : 0;
    float* block = new (std::nothrow) float[capacity + shift];
    if (!block)
        return nullptr;
    float* values = block + shift;
    std::memset(values, 0xF8, capacity * sizeof(float));
    // The capacity leaves out the shift, because it is counted from the address handed out.
    m_buffers[values] = Buffer{block, capacity};
    return values;
}

void CalcInterface::Freefloat(float* buffer)
{
    // Only our own buffers are released; anything else is left alone.
    const auto it = buffer ? m_buffers.find(buffer) : m_buffers.end();
    if (it != m_buffers.end()) {
        float* block = it->second.block;
        m_buffers.erase(it);
        // A later allocation may get the same address, and a run still kept for it would then be
        // taken for the new buffer's.
        ForgetNewestRuns(buffer);
        delete[] block;
    }
}

// Finds the remembered run whose first lineCount pointers equal lines. The result points into
// m_newest and holds only until a run is added or erased there.
CalcInterface::NewestRun* CalcInterface::FindNewestRun(float* const* lines, int lineCount)
{
    // A live bar asks for its formulas in the same order tick after tick:
    // the run after the one found last comes first.
    const auto same = [&](const NewestRun& r) {
        for (int l = 0; l < lineCount; ++l)
            if (r.lines[l] != lines[l])
                return false;
        return true;
    };
    if (!m_newest.empty()) {
        // Wraps to the first run after the last one, or when runs were erased since.
        const size_t next = m_newestNext < m_newest.size() ? m_newestNext : 0;
        if (m_newest[next].lines[0] == lines[0] && same(m_newest[next])) {
            m_newestNext = next + 1;
            return &m_newest[next];
        }
    }
    for (NewestRun& r : m_newest)
        if (r.lines[0] == lines[0] && same(r)) {
            m_newestNext = static_cast<size_t>(&r - m_newest.data()) + 1;
            return &r;
        }
    return nullptr;
}

void CalcInterface::ForgetNewestRuns(const float* buffer)
{
    // Erasing moves the runs behind, so the change count is raised to make the pointers kept in a
    // caller's CalcNewestAt invalid. If nothing was erased they stay usable.
    if (std::erase_if(m_newest, [buffer](const NewestRun& r) {
            return std::find(std::begin(r.lines), std::end(r.lines), buffer) != std::end(r.lines);
        }))
        ++m_runsChanged;
}

namespace {

// The fields of reads (qalcen::kReads*) hold the same bits in a and b.
inline bool SameReadFields(const CalcBarRecord& a, const CalcBarRecord& b, uint32_t reads)
{
    // Compares bits and not values, so two equal NaNs count as the same, and 0.0 and -0.0 do not.
    // A mask of 0 counts as changed, since nothing is then known about what the formula reads.
    const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return reads != 0 && (!(reads & qalcen::kReadsHigh) || same(a.high, b.high))
        && (!(reads & qalcen::kReadsLow) || same(a.low, b.low))
        && (!(reads & qalcen::kReadsClose) || same(a.close, b.close))
        && (!(reads & qalcen::kReadsVolume) || a.volume == b.volume);
}

} // namespace

uint32_t CalcInterface::NewestReads(int type, int number) const
{
    if (type < 0 || type >= CALC_GROUP_COUNT || number < 0 || number >= GetIndexNum(type))
        return 0;
    // A result of 0 means that nothing is known, not that the formula reads nothing: the body is a
    // text, has no newest function or does not say.
    const qalcen::FormulaDef* def = m_groups[type]->entries[static_cast<size_t>(number)].def;
    return def && def->newest ? def->newestReads : 0;
}

// Meant to be combined with the mask from NewestReads: if a formula reads high and close and only
// the volume moved, the AND of both is 0 and its lines need no update.
uint32_t CalcInterface::NewestReadsMoved(const CalcBarRecord& a, const CalcBarRecord& b)
{
    const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return (same(a.high, b.high) ? 0 : qalcen::kReadsHigh) | (same(a.low, b.low) ? 0 : qalcen::kReadsLow)
        | (same(a.close, b.close) ? 0 : qalcen::kReadsClose) | (a.volume == b.volume ? 0 : qalcen::kReadsVolume);
}

// Recomputes the last bar of lines that Calc filled before, without going over the whole series.
// Returns 0 when the lines are current, and -1, with the lines untouched, when the caller must run
// Calc. Apart from the newest bar only the one at count - 2 is compared, so a change to an older
// bar needs a new Calc.
int CalcInterface::CalcNewest(int type, int number, const CalcBarRecord* bars, int count, float** lines,
    bool* unchanged, CalcNewestAt* at)
{
    if (unchanged)
        *unchanged = false;
    if (!lines || !bars || count < 2)
        return -1;
    // The run of the last call over these lines, while nothing was rebuilt,
    // remade or dropped since (records and runs stay where they are).
    NewestRun* run = nullptr;
    // The stamp is compared before run is followed, because the runs may have moved since the
    // pointer was kept.
    if (at && at->run && at->stamp == NewestStamp()) {
        NewestRun* r = static_cast<NewestRun*>(const_cast<void*>(at->run));
        // XOR gives 0 only for equal values, and OR gathers the differences, so one test at the
        // end covers type, number, count and the line pointers.
        uintptr_t moved = static_cast<uint32_t>((r->type ^ type) | (r->number ^ number) | (r->count ^ count));
        for (int l = 0; l < r->lineCount; ++l)
            moved |= reinterpret_cast<uintptr_t>(r->lines[l]) ^ reinterpret_cast<uintptr_t>(lines[l]);
        if (r->info && moved == 0)
            run = r;
    }
    if (!run) {
        // RememberCalc keeps runs for indicators only.
        if (type != CALC_GROUP_INDICATOR)
            return -1;
        Group& group = *m_groups[type];
        if (number < 0 || static_cast<size_t>(number) >= group.records.size())
            return -1;
        const tag_INDEXINFO* info = &group.records[static_cast<size_t>(number)];
        if (info->compileFlags & (CALC_STATE_DELETED | CALC_COMPILE_FAILED))
            return -1;
        const qalcen::FormulaDef* def = group.entries[static_cast<size_t>(number)].def;
        const int lineCount = std::min<int>(info->lineCount, CALC_MAX_LINES);
        run = FindNewestRun(lines, lineCount);
        if (!def || !def->newest || !run || run->type != type || run->number != number || run->count != count)
            return -1;
        run->info = info;
        run->def = def;
        run->lineCount = lineCount;
        // The caller's handle is filled for the next tick. Its pointers lead into the record and
        // the run and hold only as long as the stamp does.
        if (at) {
            at->run = run;
            at->stamp = NewestStamp();
            at->paramAt = reinterpret_cast<const unsigned char*>(&info->params[0].value[run->slot]);
            at->paramBits = run->paramBits;
            at->paramCount = std::min<int>(info->paramCount, CALC_MAX_PARAMS);
        }
    }
    const tag_INDEXINFO* info = run->info;
    const qalcen::FormulaDef* def = run->def;
    const int paramCount = std::min<int>(info->paramCount, CALC_MAX_PARAMS);
    const bool sameBits = run->bitsKept && run->records == m_recordsBuilt
        && SameParamBits(reinterpret_cast<const unsigned char*>(&info->params[0].value[run->slot]), run->paramBits,
            paramCount);
    if (!sameBits) {
        for (int p = 0; p < paramCount; ++p) {
            // Applies the same fallback as Calc, so the values in effect are compared: with a
            // range of 1 to 100 and a default of 12, a stored 500 counts as 12 in both places.
            const tag_PARAMINFO& prm = info->params[p];
            double v = prm.value[run->slot];
            if (!std::isfinite(v) || v < prm.minimum || v > prm.maximum)
                v = prm.defaultValue;
            if (v != run->params[p])
                return -1; // values changed since: the lines are not of these
        }
        for (int p = 0; p < paramCount; ++p)
            std::memcpy(&run->paramBits[p], &info->params[p].value[run->slot], sizeof run->paramBits[p]);
        run->records = m_recordsBuilt;
        run->bitsKept = true;
    }
    // The first call after a Calc works through the bars before the newest and keeps the result in
    // state; later ticks use that state until the next Calc resets it.
    if (!run->prepared) {
        def->prepareNewest(bars, count - 1, run->params, run->state);
        run->before = bars[count - 2];
        run->prepared = true;
        run->newestDone = false;
    } else if (!SameCalcBar(run->before, bars[count - 2])) {
        return -1;
    }
    // A tick that moved none of what the formula reads of the newest bar
    // (the volume alone, say) leaves its lines as they are.
    if (run->newestDone && SameReadFields(run->newest, bars[count - 1], def->newestReads)) {
        if (unchanged)
            *unchanged = true;
        return 0;
    }
    def->newest(bars, count, run->params, run->state, lines, run->direct);
    run->newest = bars[count - 1];
    run->newestDone = true;
    return 0;
}

// Computes a formula over the loaded bars into the caller's lines, one pointer per line of the
// record. A native formula with a direct body writes floats straight into them; otherwise the
// native body or the compiled text yields double series, which are converted and copied. Returns
// 0, or -1 when no bars are loaded or the record cannot run.
int CalcInterface::Calc(int type, int number, float** lines)
{
    tag_INDEXINFO* info = GetIndexInfo(type, number);
    if (!info || !lines || m_bars.empty()
        || (info->compileFlags & (CALC_STATE_DELETED | CALC_COMPILE_FAILED)))
        return -1;
    const Entry& entry = m_groups[type]->entries[static_cast<size_t>(number)];
    const qalcen::FormulaDef* def = entry.def;
    if (!def && !entry.program)
        return -1;
    const int n = DataCount();
    double params[CALC_MAX_PARAMS + 1] = {};
    const int slot = CalcPeriodSlot(m_period);
    const int paramCount = std::min<int>(info->paramCount, CALC_MAX_PARAMS);
    for (int p = 0; p < paramCount; ++p) {
        const tag_PARAMINFO& prm = info->params[p];
        double v = prm.value[slot];
        // Values out of range (a caller's stale record) fall back to the default.
        if (!std::isfinite(v) || v < prm.minimum || v > prm.maximum)
            v = prm.defaultValue;
        params[p] = v;
    }
    // Asked only for formulas that use it, since LoadedCapital may call the host.
    if (def ? def->needsCapital : entry.program->UsesCapital())
        params[CALC_MAX_PARAMS] = LoadedCapital();
    const int lineCount = std::min<int>(info->lineCount, CALC_MAX_LINES);
    if (def && def->direct) {
        // Straight into the lines when each holds the n values.
        bool fits = true;
        for (int l = 0; l < lineCount && fits; ++l) {
            const auto it = lines[l] ? m_buffers.find(lines[l]) : m_buffers.end();
            // An array that did not come from Allocfloat is taken to hold n values. An own buffer
            // may be too small: one made for 10 bars holds 86 floats, so 90 bars take the slower
            // path below, which cuts at the capacity.
            fits = !lines[l] || it == m_buffers.end() || it->second.capacity >= static_cast<size_t>(n);
        }
        if (fits) {
            float* direct[CALC_MAX_LINES] = {};
            for (int l = 0; l < lineCount; ++l)
                direct[l] = lines[l];
            def->direct(m_bars.data(), n, params, direct);
            MarkDrawCodes(lineCount, lines, n);
            RememberCalc(type, number, slot, params, lines, lineCount, n, true, def);
            return 0;
        }
    }
    // Line series are kept between calls so long series are not paged in anew.
    std::vector<qalcen::Series>& out = m_out;
    // Only ever grown, so a formula with fewer lines does not throw away the storage of the
    // others.
    if (out.size() < static_cast<size_t>(lineCount))
        out.resize(static_cast<size_t>(lineCount));
    // Each record line's series. A text program's lines are read where the
    // program left them: moving them out would hand it fresh storage to
    // fill (and page in) at its next run.
    qalcen::Series* series[CALC_MAX_LINES] = {};
    if (def) {
        def->body(m_bars.data(), n, params, out);
        for (int l = 0; l < lineCount; ++l)
            series[l] = &out[l];
    } else {
        std::vector<qalcen::Series>& got = m_textOut;
        entry.program->Run(m_bars.data(), n, params, got);
        for (int l = 0; l < lineCount; ++l) {
            // lineMap leads from the record's line to the program's, which differ for a trading
            // system whose text gives its lines in another order.
            const int from = entry.lineMap[l];
            if (from >= 0 && static_cast<size_t>(from) < got.size()) {
                series[l] = &got[static_cast<size_t>(from)];
            } else {
                out[l].assign(static_cast<size_t>(n), 0.0); // a trading system's line it does not give
                series[l] = &out[l];
            }
        }
    }
    // Signals are 1 or 0: a condition's first line, every trading-system line.
    if (type == CALC_GROUP_CONDITION || type == CALC_GROUP_TRADESYS)
        for (int l = 0; l < (type == CALC_GROUP_CONDITION ? std::min(lineCount, 1) : lineCount); ++l)
            for (double& v : *series[l])
                v = !std::isnan(v) && v != 0 ? 1.0 : 0.0;
    const float invalid = CalcInvalidValue();
    uint32_t segmentLines = 0;
    for (int l = 0; l < lineCount; ++l) {
        float* line = lines[l];
        if (!line)
            continue;
        const qalcen::Series& s = *series[l];
        const auto it = m_buffers.find(line);
        const size_t cap = it == m_buffers.end() ? static_cast<size_t>(n) : it->second.capacity;
        // A drawing function's line carries its argument arrays and marker
        // past the n values: they go where the buffer holds them.
        const bool segments = s.size() > static_cast<size_t>(6 * n) && it != m_buffers.end();
        // Tells MarkDrawCodes to leave the marker this line already carries at index 6 * n.
        if (segments)
            segmentLines |= 1u << l;
        // For 100 bars in a buffer of 716 floats, an ordinary line gets 100 values, and one with
        // drawing data gets as many of its values as fit in 716.
        const size_t limit = std::min(cap, segments ? s.size() : static_cast<size_t>(n));
        const size_t have = std::min(limit, s.size());
        const double* src = s.data();
        // One plain pass the compiler can widen; no value becomes the pattern.
        for (size_t i = 0; i < have; ++i) {
            const double v = src[i];
            line[i] = CalcLineValue(v);
        }
        // A series shorter than the limit is filled up with the invalid value, so nothing of an
        // earlier calculation remains in the line.
        for (size_t i = have; i < limit; ++i)
            line[i] = invalid;
    }
    MarkDrawCodes(lineCount, lines, n, segmentLines);
    RememberCalc(type, number, slot, params, lines, lineCount, n, false, def);
    return 0;
}

// Notes which formula, parameters and bar count the lines now hold, so that CalcNewest can
// continue from them. Only a native indicator with a newest function and lines of full length is
// kept; any other result removes the run of these lines.
void CalcInterface::RememberCalc(int type, int number, int slot, const double* params, float** lines, int lineCount,
    int n, bool direct, const qalcen::FormulaDef* def)
{
    // Raised even if the run is only rewritten, so CalcNewest looks it up again and checks it
    // against its arguments.
    ++m_runsChanged;
    NewestRun* run = FindNewestRun(lines, lineCount);
    // The newest bar is written only where the whole calculation wrote all n.
    bool whole = true;
    for (int l = 0; l < lineCount && whole; ++l) {
        const auto it = lines[l] ? m_buffers.find(lines[l]) : m_buffers.end();
        whole = it == m_buffers.end() || it->second.capacity >= static_cast<size_t>(n);
    }
    if (!def || !def->newest || type != CALC_GROUP_INDICATOR || !whole) {
        // These lines hold another formula's values now.
        if (run)
            m_newest.erase(m_newest.begin() + (run - m_newest.data()));
        return;
    }
    if (!run) {
        // Lines that were never given back keep no run for ever.
        if (m_newest.size() >= 256)
            m_newest.erase(m_newest.begin());
        m_newest.emplace_back();
        run = &m_newest.back();
        std::copy(lines, lines + lineCount, run->lines);
    }
    run->type = type;
    run->number = number;
    run->count = n;
    run->slot = slot;
    std::copy(params, params + CALC_MAX_PARAMS + 1, run->params);
    run->direct = direct;
    // The three flags are cleared because state, the newest bar and the parameter bits belong to
    // the previous calculation.
    run->prepared = false;
    run->newestDone = false;
    run->bitsKept = false;
}

void CalcInterface::MarkDrawCodes(int count, float** lines, int n, uint32_t keep)
{
    // The draw code (a plain line) goes only where the buffer is known to
    // hold it; a caller's own array gets the n values alone. A drawing
    // function's marker stays.
    for (int l = 0; l < count; ++l) {
        // The test for l < 32 comes before the shift, because shifting a 32-bit value by 32 or
        // more is undefined.
        if (!lines[l] || (l < 32 && (keep >> l & 1u)))
            continue;
        const auto it = m_buffers.find(lines[l]);
        // For 100 bars the code goes to index 600, so the buffer must hold more than 600 floats. A
        // buffer made for far fewer bars is left without it.
        if (it != m_buffers.end() && static_cast<size_t>(6 * n) < it->second.capacity)
            lines[l][6 * n] = 0;
    }
}

int CalcInterface::PopupDlg(int type, int number, int period)
{
    // Without a window system there is nothing to show.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    // A negative number passes without a record to look up; a number from 0 up must exist in its
    // group.
    if (type != 5 && (type < 0 || type >= CALC_GROUP_COUNT || (number >= 0 && !GetIndexInfo(type, number))))
        return 0;
    qalcen::CParamDlg dlg(*this, type, number, CalcPeriodSlot(period));
    qalcen::RunParamDialog(dlg);
    return dlg.Changed() ? 1 : 0;
}

void CalcInterface::Remember(const char* code, int16_t market)
{
    std::memset(m_code, 0, sizeof m_code);
    // One byte is left for the NUL, so a longer code is cut; a null code leaves m_code empty.
    if (code)
        std::memcpy(m_code, code, strnlen(code, sizeof m_code - 1));
    m_market = market;
    // -1 means not asked yet, so the new security's capital is fetched at its first use.
    m_capital = -1;
}

double CalcInterface::LoadedCapital()
{
    if (m_capital >= 0)
        return m_capital;
    // Set before asking, so a failed request yields 0 and is not repeated until the next load of
    // bars.
    m_capital = 0;
    if (!m_io || !m_code[0])
        return m_capital;
    // The host's security facts: tradable shares (float) at byte 49.
    unsigned char facts[256] = {};
    if (m_io(m_code, m_market, 105, facts, 1, tag_NTime{}, tag_NTime{}, 0, 0) == 1) {
        float shares;
        // Byte 49 is not aligned for a float, hence the copy. One million shares give 10000 lots.
        std::memcpy(&shares, facts + 49, sizeof shares);
        if (std::isfinite(shares) && shares > 0)
            m_capital = shares / 100.0; // in lots, as volumes are
    }
    return m_capital;
}
