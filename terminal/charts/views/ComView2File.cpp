// The layout file of the custom layout view: "pad\<title>.sp" in the user
// folder, read key by key through the profile functions. The file keeps the
// split steps that rebuild the tree, one section per unit.

#include "terminal/charts/views/ComView2.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/rank/ZhSortUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/ini/Profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Section name as it stands on disk, shared by the reader, the writer and the blank template.
// Respell it and existing files read as if all their general keys were missing.
constexpr const char* kLayoutSection = "DEAFULTGP";
// A value longer than this is cut.
constexpr int kLayoutValueChars = 64;
// A default no file value can hold: the key is missing.
constexpr const char* kLayoutMissing = "\x01";

// Missing and Empty are kept apart because most step keys treat them differently: a missing key
// takes a fixed default, an empty one ("SplitRatio=") keeps the value already in force.
enum class LayoutKey { Missing, Empty, Given };

// The text is empty for Missing as well as Empty, and Int() and Real() then give 0, so test the
// state before using a number. Text that is not a number also gives 0.
struct LayoutValue {
    LayoutKey state = LayoutKey::Missing;
    char text[kLayoutValueChars + 1] = {};
    int Int() const { return std::atoi(text); }
    double Real() const { return std::atof(text); }
};

LayoutValue ReadLayoutValue(const char* section, const char* key, const char* path)
{
    LayoutValue v;
    // The profile call hands back the default when the key is absent, and that is the only way to
    // tell an absent key from an empty one. The buffer holds 64 characters and the terminator.
    GetPrivateProfileStringA(section, key, kLayoutMissing, v.text, sizeof v.text, path);
    if (std::strcmp(v.text, kLayoutMissing) == 0) {
        v.text[0] = 0;
        v.state = LayoutKey::Missing;
    } else {
        v.state = v.text[0] ? LayoutKey::Given : LayoutKey::Empty;
    }
    return v;
}

// The data store's folder wins; the application-wide one serves when there is no store yet or its
// folder is empty.
std::string LayoutUserFolder()
{
    CStockDataStore* store = StockStore();
    return store && !store->UserFolder().empty() ? store->UserFolder() : AppGlobals().userFolder;
}

// Reverse lookup by linear scan. If two names share a number, the first in key order is returned.
// An unknown number gives "", which ReadLayout later takes as no type or no style. The pointer
// belongs to the map's key, so the map must outlive its use.
const char* NameOfNumber(const std::map<std::string, int>& map, int number)
{
    for (const auto& [name, value] : map)
        if (value == number)
            return name.c_str();
    return "";
}

BOOL WriteLayoutInt(const char* section, const char* key, int value, const char* path)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileStringA(section, key, text, path);
}

} // namespace

std::string CComView2::LayoutPath(const std::string& title, bool forWrite) const
{
    // A title is a plain file name; anything that walks out of pad\ is not one.
    if (title.find_first_of("\\/:") != std::string::npos || title == "." || title == "..")
        return std::string();
    std::string folder = LayoutUserFolder();
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    folder += "pad\\";
    if (!forWrite && (title.empty() || title == "tmp"))
        return folder + "tmp.spo";
    return folder + title + ".sp";
}

// Each of the eight keys holds "market_code". A missing key falls back to 1_600800 for group 1 up
// to 1_600807 for group 8, while an empty key leaves that group's stock as it was.
void CComView2::ReadGroupStocks(const char* path)
{
    CStockDataStore* store = StockStore();
    for (int n = 1; n <= 8; ++n) {
        char key[32], def[16];
        std::snprintf(key, sizeof key, "GPSetCode_Code%d", n);
        std::snprintf(def, sizeof def, "1_60080%d", n - 1);
        LayoutValue v = ReadLayoutValue(kLayoutSection, key, path);
        if (v.state == LayoutKey::Empty)
            continue;
        const char* text = v.state == LayoutKey::Missing ? def : v.text;
        const char* cut = std::strchr(text, '_');
        int number = -1;
        if (cut && store) {
            // atoi stops at the underscore, so "1_600800" gives market 1 and the code starts just
            // after the cut.
            const int market = std::atoi(text);
            number = store->GetNumberByCodeInMarket(cut + 1, market);
        }
        // A value without an underscore, an unknown code or a missing store all end here with -1
        // and take a stock number by position: group 3 gets 102.
        groupStock[n - 1] = static_cast<int16_t>(number >= 0 ? number : 100 + n - 1);
    }
}

// A group whose number finds no stock record is skipped, so the key already in the file keeps its
// old value.
bool CComView2::WriteGroupStocks(const char* path)
{
    CStockDataStore* store = StockStore();
    bool ok = true;
    for (int n = 1; n <= 8; ++n) {
        const StockRecord* r = store ? store->GetStock(groupStock[n - 1]) : nullptr;
        if (!r)
            continue;
        // The record's code may fill its whole array with no terminator; the extra zeroed byte
        // makes the copy a proper string for the "%s" below.
        char key[32], value[48], code[sizeof r->code + 1] = {};
        std::memcpy(code, r->code, sizeof r->code);
        std::snprintf(key, sizeof key, "GPSetCode_Code%d", n);
        std::snprintf(value, sizeof value, "%d_%s", r->market, code);
        // The write stands before "&& ok" so that it still runs after an earlier failure; the
        // other way round, one failed key would skip all the later ones.
        ok = WritePrivateProfileStringA(kLayoutSection, key, value, path) && ok;
    }
    return ok;
}

// Returns 0 before any member is touched when the file can't be opened, otherwise 1. It rebuilds
// the tree by replaying the steps in order, then applies the fixed sizes in a second pass.
int CComView2::ReadLayout(const char* title)
{
    const std::string t = title ? title : "";
    const std::string path = LayoutPath(t, false);
    {
        // Profile reads don't report an absent file, they just return defaults. Without this probe
        // a wrong title would build a default layout of three steps. The inner block ends the
        // probe before the profile calls start.
        plat::File probe;
        if (path.empty() || !probe.Open(path, plat::File::modeRead | plat::File::shareDenyNone))
            return 0;
    }
    const char* file = path.c_str();
    fileTitle = t;
    isFixed = static_cast<int>(GetPrivateProfileIntA(kLayoutSection, "IsFixed", 0, file));
    ReadGroupStocks(file);

    const LayoutValue unitNum = ReadLayoutValue(kLayoutSection, "UnitNum", file);
    // A missing or empty UnitNum means three steps; text that is not a number gives 0, and no unit
    // is created.
    const int steps = unitNum.state == LayoutKey::Given ? unitNum.Int() : 3;

    const UnitKeywordMaps& names = UnitKeywords();
    // These live outside the loop on purpose: an empty key inherits from the step before. If STEP1
    // has SplitRatio 30 and STEP2 has it empty, STEP2 also splits at 30; if STEP2 lacks the key,
    // it goes back to 50.
    int splitWhich = -1, howToSplit = 1, showGp = 1, control = 0, locked = 0;
    float ratio = 50;
    // Holds the unit slot each step created, or -1 if it created none, indexed by step number. The
    // fixed-size pass needs it to find its way from a section back to a leaf.
    std::vector<int> slotOfStep;
    fullMessagesShown = 0;
    // Stays raised for the whole step loop, which is left only at its end or by break. A return
    // added inside the loop would leave it set.
    readingLayout = 1;
    // The writer never makes more than 50 steps; a file that asks for more
    // stops once the layout is full, and after as many steps as the tree has
    // positions whatever they did.
    for (int s = 0; s < steps && s < kLayoutHeapSize; ++s) {
        // Pushed before anything can skip the step, so the index stays equal to the step number
        // even when no unit comes of it.
        slotOfStep.push_back(-1);
        if (m_table.count >= kMaxUnits) {
            ShowLayoutFull();
            break;
        }
        char section[32];
        std::snprintf(section, sizeof section, "STEP%d", s);
        auto get = [&](const char* key) { return ReadLayoutValue(section, key, file); };

        LayoutValue v = get("SplitWhich");
        if (v.state != LayoutKey::Empty)
            splitWhich = v.state == LayoutKey::Missing ? s - 1 : v.Int();
        // A step can only split one made before it. Anything else falls back to the previous step:
        // SplitWhich=5 in STEP3 becomes 2. For STEP0 the result is -1, which goes unused because
        // the root is created instead.
        if (splitWhich >= s || splitWhich < 0)
            splitWhich = s - 1;

        v = get("UnitType");
        auto type = names.types.find(v.text);
        // An unknown or empty type name becomes -1, and the step still goes on to create its unit.
        const int unitType = type == names.types.end() || !v.text[0] ? -1 : type->second;
        v = get("UnitStyle");
        auto style = names.styles.find(v.text);
        // When the style can't be resolved but the type can, the first style of that type is
        // computed: type 3 gives 301. With no type either, the style is -1.
        const int unitStyle = style == names.styles.end() || !v.text[0] ? (unitType > 0 ? 100 * unitType + 1 : -1)
                                                                       : style->second;

        v = get("HowToSplit");
        if (v.state != LayoutKey::Empty)
            howToSplit = v.state == LayoutKey::Missing ? 1 : v.Int();
        // Only -1, 0 and 1 are accepted as directions.
        if (howToSplit > 1 || howToSplit < -1)
            howToSplit = 1;
        v = get("SplitRatio");
        if (v.state != LayoutKey::Empty)
            ratio = v.state == LayoutKey::Missing ? 50.f : static_cast<float>(v.Real());
        if (ratio < 0 || ratio > 100)
            ratio = 50;
        v = get("ShowGpNo");
        if (v.state != LayoutKey::Empty)
            showGp = v.state == LayoutKey::Missing ? 1 : v.Int();
        v = get("IsContrallUnit");
        if (v.state != LayoutKey::Empty)
            control = v.state == LayoutKey::Missing ? 0 : v.Int();
        v = get("IsLocked");
        if (v.state != LayoutKey::Empty)
            locked = v.state == LayoutKey::Missing ? 0 : v.Int();

        int category = 6, block = 0;
        if (unitType == UT_HQGRID) {
            v = get("GPType");
            category = v.state == LayoutKey::Given ? v.Int() : 6;
            v = get("BlockFlag");
            // Unlike the step keys above, these grid values are not inherited from the previous
            // step: an empty BlockFlag means -1 and a missing one 0.
            block = v.state == LayoutKey::Given ? v.Int() : v.state == LayoutKey::Empty ? -1 : 0;
            // Categories 50 to 99 are usable only while ChartHasDS() holds; otherwise the grid
            // falls back to category 6 with no block.
            if (category >= 50 && category <= 99 && !ChartHasDS()) {
                category = 6;
                block = -1;
            }
        }

        // The creating calls return nothing used here, so success is read from the unit count. The
        // new unit sits at the old count: with 4 units before, its slot is 4.
        const int before = m_table.count;
        if (s == 0)
            CreateRootUnit(unitType, unitStyle, showGp - 1, control, locked);
        else
            SplitUnitAt(splitWhich, unitType, unitStyle, howToSplit, ratio, showGp - 1, control, locked);
        if (m_table.count == before)
            continue;
        const int slot = before;
        slotOfStep.back() = slot;
        CUnit* unit = m_table.units[slot];
        if (unitType == UT_HQGRID) {
            // Parked by slot and flagged as pending, even when the unit pointer is null.
            // WriteLayout prefers these values to asking the grid for as long as the flag is up.
            gridCategory[static_cast<size_t>(slot)] = category;
            gridBlock[static_cast<size_t>(slot)] = block;
            gridSettingsPending[static_cast<size_t>(slot)] = 1;
            if (unit && LayoutGridUnits::Get())
                LayoutGridUnits::Get()->BuildTabs(unit, unitStyle - US_HQGRID_FIRST);
        }
        if (!unit)
            continue;
        if (unitType == UT_FXT) {
            v = get("FXPeriod");
            // Here an empty key leaves the unit's own period alone instead of inheriting from an
            // earlier step; a missing key sets 4. WndNum below works the same way, with 3 as its
            // default.
            if (v.state != LayoutKey::Empty)
                if (auto* kline = dynamic_cast<CFxtUnit*>(unit))
                    kline->SetPeriod(v.state == LayoutKey::Missing ? 4 : v.Int());
            v = get("WndNum");
            if (v.state != LayoutKey::Empty) {
                // The pane count of a layout never becomes the user's default.
                const int keep = UserSettings().ZBWINNUM;
                unit->ProcessMsg(UM_WINDOW_COUNT, static_cast<uint32_t>(v.state == LayoutKey::Missing ? 3 : v.Int()),
                                 0);
                UserSettings().ZBWINNUM = keep;
            }
        } else if (unitType == UT_ZHSORT) {
            if (auto* rank = dynamic_cast<CZhSortUnit*>(unit)) {
                int size = 2, choice = 6;
                std::string order;
                // Fetches the current settings first, so that an empty key keeps what the unit
                // already has when all three are applied together.
                rank->GetSettings(&size, &order, &choice);
                v = get("SortNum");
                if (v.state != LayoutKey::Empty)
                    size = v.state == LayoutKey::Missing ? 2 : v.Int();
                v = get("GPType");
                if (v.state != LayoutKey::Empty)
                    choice = v.state == LayoutKey::Missing ? 6 : v.Int();
                v = get("SortOpt");
                if (v.state != LayoutKey::Empty)
                    order = v.state == LayoutKey::Missing ? "012345678" : v.text;
                // Only the first nine characters name the panels.
                if (order.size() > kZhSortKinds)
                    order.resize(kZhSortKinds);
                rank->ApplySettings(size, order.c_str(), choice);
                unit->ProcessMsg(UM_PAINT, 1, 0);
            }
        }
    }
    readingLayout = 0;
    if (steps > 0) {
        // Runs after all the steps because a later step may still split the leaf of an earlier
        // one; each leaf is looked up by slot once the tree has its final shape. Steps with no
        // leaf are passed over.
        for (size_t s = 0; s < slotOfStep.size(); ++s) {
            SplitNode* leaf = LeafOfSlot(slotOfStep[s]);
            if (!leaf)
                continue;
            char section[32];
            std::snprintf(section, sizeof section, "STEP%zu", s);
            // Negative sizes are raised to 0, and 0 stands for no fixed size: only a positive
            // width or height is propagated.
            leaf->data.fixedWidth = std::max(0, static_cast<int>(GetPrivateProfileIntA(section, "Fixed_Width", 0, file)));
            leaf->data.fixedHeight =
                std::max(0, static_cast<int>(GetPrivateProfileIntA(section, "Fixed_Height", 0, file)));
            if (leaf->data.fixedWidth > 0 || leaf->data.fixedHeight > 0)
                PropagateFixedSize(&leaf->data);
        }
    }
    return 1;
}

// Updates the file in place and returns true only if every write succeeded. A failed key does not
// stop the rest, so false can mean a partly updated file.
bool CComView2::WriteLayout(int cmdNum)
{
    const std::string path = LayoutPath(fileTitle, true);
    // A user folder without its pad\ yet gets one rather than losing the layout.
    if (const size_t cut = path.find_last_of('\\'); cut != std::string::npos)
        plat::CreateDirectories(path.substr(0, cut + 1));
    {
        // Makes sure the file exists and can be written, without emptying it. Keys not written
        // below must survive, such as IsFixed, which ReadLayout reads. Old STEP sections survive
        // too, but the reader stops at UnitNum.
        plat::File probe;
        if (path.empty() ||
            !probe.Open(path, plat::File::modeCreate | plat::File::modeNoTruncate | plat::File::modeWrite))
            return false;
    }
    const char* file = path.c_str();
    int unitNum = 0;
    // Units fill the slots from 0 without gaps as far as this count goes: it ends at the first
    // null slot. Hidden units are left out.
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
        unitNum += hiddenFlags[i] == 0;
    // Fills stepList from the tree, so it must run before the loop that writes the STEP sections.
    BuildStepList(root());

    bool ok = WritePrivateProfileStringA(kLayoutSection, "Name", displayName.c_str(), file);
    ok = WriteGroupStocks(file) && ok;
    ok = WriteLayoutInt(kLayoutSection, "UnitNum", unitNum, file) && ok;
    // A negative number leaves the CmdNum already in the file untouched.
    if (cmdNum >= 0)
        ok = WriteLayoutInt(kLayoutSection, "CmdNum", cmdNum, file) && ok;

    const UnitKeywordMaps& names = UnitKeywords();
    for (size_t j = 0; j < stepList.size(); ++j) {
        const LayoutStep& step = stepList[j];
        const SplitInfo& d = step.leaf->data;
        char section[32];
        std::snprintf(section, sizeof section, "STEP%zu", j);
        auto put = [&](const char* key, int value) { ok = WriteLayoutInt(section, key, value, file) && ok; };
        put("SplitWhich", step.splitWhich);
        // Types and styles are stored by name, not number, so the names in the keyword maps are
        // part of the file format; renaming one makes older files lose that unit's type or style.
        ok = WritePrivateProfileStringA(section, "UnitType", NameOfNumber(names.types, d.unitType), file) && ok;
        ok = WritePrivateProfileStringA(section, "UnitStyle", NameOfNumber(names.styles, d.style), file) && ok;
        put("HowToSplit", step.dir);
        // The fraction is dropped: a ratio of 33.7 is saved as 33 and comes back as 33.
        put("SplitRatio", static_cast<int>(step.ratio));
        put("HowToSplit", step.dir);
        // The file holds the group less 3: group 4 is written as 1, which ReadLayout passes on as
        // 0 after taking off 1.
        put("ShowGpNo", d.group - 3);
        put("IsContrallUnit", d.isControl);
        put("IsLocked", d.isUngrouped);
        put("Fixed_Width", d.fixedWidth);
        put("Fixed_Height", d.fixedHeight);
        if (d.unitType == UT_FXT) {
            if (auto* kline = dynamic_cast<CFxtUnit*>(d.unit)) {
                put("FXPeriod", kline->period);
                put("WndNum", kline->geo.paneCount);
            }
        } else if (d.unitType == UT_ZHSORT) {
            if (auto* rank = dynamic_cast<CZhSortUnit*>(d.unit)) {
                int size = 2, choice = 6;
                std::string order;
                rank->GetSettings(&size, &order, &choice);
                put("SortNum", size);
                put("GPType", choice);
                ok = WritePrivateProfileStringA(section, "SortOpt", order.c_str(), file) && ok;
            }
        } else if (d.unitType == UT_HQGRID) {
            // Written as they are when the grid has no pending values and can't be asked.
            int block = -1, category = 6;
            const int slot = d.unit ? d.unit->slot : -1;
            // Saving before the loaded settings have been taken over must write back the parked
            // values, since the grid itself may not reflect them yet.
            if (slot >= 0 && slot < kLayoutHeapSize && gridSettingsPending[static_cast<size_t>(slot)]) {
                block = gridBlock[static_cast<size_t>(slot)];
                category = gridCategory[static_cast<size_t>(slot)];
            } else if (d.unit && LayoutGridUnits::Get()) {
                LayoutGridUnits::Get()->Category(d.unit, &block, &category);
            }
            put("GPType", category);
            put("BlockFlag", block);
        }
    }
    return ok;
}

// Starts the file afresh, without the modeNoTruncate that WriteLayout uses. No STEP0 section is
// written, so reading the result runs one step on defaults alone: a root unit with type -1 and
// style -1.
bool WriteBlankLayoutTemplate(const std::string& path)
{
    {
        plat::File f;
        if (path.empty() || !f.Open(path, plat::File::modeCreate | plat::File::modeWrite))
            return false;
    }
    const char* file = path.c_str();
    bool ok = WriteLayoutInt(kLayoutSection, "GPINDEX_VAR1", 140, file);
    ok = WriteLayoutInt(kLayoutSection, "GPINDEX_VAR2", 150, file) && ok;
    ok = WriteLayoutInt(kLayoutSection, "GPINDEX_VAR3", 160, file) && ok;
    ok = WriteLayoutInt(kLayoutSection, "GPINDEX_VAR4", 170, file) && ok;
    ok = WriteLayoutInt(kLayoutSection, "UnitNum", 1, file) && ok;
    return ok;
}
