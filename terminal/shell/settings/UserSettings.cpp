/*
 * Reads the user's settings from user.ini into the shared record and writes them back, driven by
 * one table that ties each key to a field, a kind and a range rule. LoadUserSettings walks the
 * table, corrects the values that depend on others or on the startup switches, and then hands
 * copies to the clock, the fonts and the account dialogs. SaveUserSettings goes the other way: it
 * first takes back what the dialogs changed and then walks the same table. Both work on the record
 * of UserSettings(), and a save also relies on the file texts remembered by the last load. The
 * startup switches must have been read before a load.
 */
#include "terminal/shell/settings/UserSettings.h"

#include "terminal/shell/settings/ProgramSettings.h"

#include "terminal/shell/app/AppGlobals.h"
#include "shared/files/FileHelpers.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/TradeClock.h"
#include "terminal/link/login/AccountSteps.h"

#include "shared/ProfileCvt.h"
#include "shared/TextConvert.h"

#include "platform/fs/FileOps.h"
#include "platform/ini/Profile.h"
#include "platform/sys/SystemInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <ctime>
#include <functional>
#include <strings.h>
#include <vector>

namespace {

using R = UserSettingsRecord;

// The kind decides which accessor of a SettingKey is called, so a key of one kind must not be
// given the accessor of another.
enum class Kind {
    Int,     // "%d"
    Switch,  // saved as "1" or "0"
    Real,    // read as text, converted with atof
    Text,    // as it is
    TextCvt, // display-converted when read
};

// Bounds are inclusive and apply to whole numbers when they are read, not when they are saved.
// With bounds 4..600, 700 falls back to the default under Range but would become 600 under Clamp.
enum class Rule {
    None,
    Range, // lo..hi, else the default
    Clamp, // lo..hi, cut to the bound
};

// One of i, f and s is set, the one that fits the kind; calling an empty one throws. The accessors
// take the record as an argument, so that the same entry serves both the live record and the
// record of defaults. The section is a bare pointer and must outlive the table, which string
// literals do.
struct SettingKey {
    SettingKey(const char* sec, std::string n, Kind k) : section(sec), name(std::move(n)), kind(k) {}
    const char* section;
    std::string name;
    Kind kind;
    std::function<int&(R&)> i;          // Int, Switch
    std::function<float&(R&)> f;        // Real
    std::function<std::string&(R&)> s;  // Text, TextCvt
    // Includes the terminating zero: a width of 13 keeps 12 bytes. It limits reading, not writing.
    int width = 0;                      // buffer size of a text or a real
    Rule rule = Rule::None;
    int lo = 0, hi = 0;
    // False for keys that are read but that SaveUserSettings passes over, leaving the file's value
    // as it stands.
    bool saved = true;
};

std::string Numbered(const char* format, int n)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

// The keys in the order they are read. Dependent defaults (bToolBarShow,
// ClassXP, PillarBSChart, PersonalPath, the indicator names) are handled by
// the loader around this table.
const std::vector<SettingKey>& Keys()
{
    // Built on the first call and shared by load and save, so a key added here takes part in both
    // without further code.
    static const std::vector<SettingKey> keys = [] {
        std::vector<SettingKey> k;
        auto num = [&](const char* name, int R::*m, Rule rule = Rule::None, int lo = 0, int hi = 0,
                       bool saved = true, const char* section = "Other") {
            SettingKey key(section, name, Kind::Int);
            // The member pointer is captured by value, because the accessor is called long after
            // this helper has returned.
            key.i = [m](R& r) -> int& { return r.*m; };
            key.rule = rule;
            key.lo = lo;
            key.hi = hi;
            key.saved = saved;
            k.push_back(std::move(key));
        };
        auto sw = [&](const char* name, int R::*m, const char* section = "Other") {
            SettingKey key(section, name, Kind::Switch);
            key.i = [m](R& r) -> int& { return r.*m; };
            k.push_back(std::move(key));
        };
        auto real = [&](const char* section, const char* name, float R::*m, int width, bool saved) {
            SettingKey key(section, name, Kind::Real);
            key.f = [m](R& r) -> float& { return r.*m; };
            key.width = width;
            key.saved = saved;
            k.push_back(std::move(key));
        };
        auto text = [&](const std::string& name, std::function<std::string&(R&)> ref, int width,
                        Kind kind = Kind::Text) {
            SettingKey key("Other", name, kind);
            key.s = std::move(ref);
            key.width = width;
            k.push_back(std::move(key));
        };

        // Must stay ahead of bToolBarShow: the loader derives the default of that key from the
        // SimpleMode value just read.
        num("SimpleMode", &R::SimpleMode, Rule::None, 0, 0, false);
        num("NetCondition", &R::NetCondition, Rule::Range, 0, 3);
        num("TipFilePos", &R::TipFilePos);
        num("AutoPageTime", &R::AutoPageTime, Rule::Range, 4, 600);
        num("HQRefreshTime", &R::HQRefreshTime, Rule::Range, 4, 60);
        num("StatusRefreshTime", &R::StatusRefreshTime, Rule::Range, 5, 60);
        num("ZFPeriod", &R::ZFPeriod, Rule::Range, 1, 60);
        num("nTreePosition", &R::nTreePosition, Rule::Range, 0, 1);
        num("nRestPosition", &R::nRestPosition, Rule::Range, 0, 1);
        sw("bToolBarShow", &R::bToolBarShow);
        sw("bStatusBarShow", &R::bStatusBarShow);
        num("FirstGPType", &R::FirstGPType, Rule::Range, -1, 18);
        num("FirstHisGPType", &R::FirstHisGPType, Rule::Range, -1, 18);
        real("RATE", "DOLLAR_RATE", &R::DOLLAR_RATE, 40, false);
        real("RATE", "HONKONG_RATE", &R::HONKONG_RATE, 40, false);
        for (int i = 0; i < 5; ++i) {
            SettingKey key("Other", Numbered("QRParam%d", i + 1), Kind::Int);
            // An array element has no member pointer of the kind num takes, so these entries are
            // built by hand. The index is captured by value, since the loop variable is gone when
            // the accessor runs.
            key.i = [i](R& r) -> int& { return r.QRParam[size_t(i)]; };
            key.rule = Rule::Clamp;
            key.lo = 1;
            key.hi = 299;
            k.push_back(std::move(key));
        }
        num("HQX", &R::HQX);
        num("HQY", &R::HQY);
        sw("HQMINIMIZE", &R::HQMINIMIZE);
        num("MainZb", &R::MainZb, Rule::Range, 0, 4);
        num("InitKNum", &R::InitKNum);
        sw("HasPopTip", &R::HasPopTip);
        sw("FullScreenNotify", &R::FullScreenNotify);
        sw("ShowBS", &R::ShowBS);
        sw("Tick2Priority", &R::Tick2Priority);
        sw("PinAssistPad", &R::PinAssistPad);
        num("BigVol", &R::BigVol);
        num("TxtFontSize", &R::TxtFontSize, Rule::Clamp, 1, 50);
        num("TxtColor", &R::TxtColor);
        sw("YHidden", &R::YHidden);
        sw("XHidden", &R::XHidden);
        text("FirstChartZb", [](R& r) -> std::string& { return r.FirstChartZb; }, 13);
        text("LastExp", [](R& r) -> std::string& { return r.LastExp; }, 13);
        text("LastKLine", [](R& r) -> std::string& { return r.LastKLine; }, 13);
        text("LastZBSort", [](R& r) -> std::string& { return r.LastZBSort; }, 13);
        for (int i = 0; i < 11; ++i)
            text(Numbered("FavUseZb%02d", i), [i](R& r) -> std::string& { return r.FavUseZb[size_t(i)]; }, 13);
        num("FixedWidth", &R::FixedWidth, Rule::Range, 158, 300);
        num("FixedWidth2", &R::FixedWidth2, Rule::Range, 172, 300);
        num("MulNum", &R::MulNum); // 4, 9 or 16: checked by the loader
        num("MinNNum", &R::MinNNum);
        num("DayNNum", &R::DayNNum);
        for (int i = 0; i < 7; ++i) {
            text(Numbered("FONTNAME%d", i + 1), [i](R& r) -> std::string& { return r.FONTNAME[size_t(i)]; }, 38);
            SettingKey size("Other", Numbered("FONTSIZE%d", i + 1), Kind::Int);
            size.i = [i](R& r) -> int& { return r.FONTSIZE[size_t(i)]; };
            k.push_back(std::move(size));
            // The spelling is part of the file format; under another one the weights already
            // stored would no longer be found.
            SettingKey weight("Other", Numbered("FontWeigth%d", i + 1), Kind::Int);
            weight.i = [i](R& r) -> int& { return r.FontWeigth[size_t(i)]; };
            k.push_back(std::move(weight));
        }
        num("HLIGHTAMOUT", &R::HLIGHTAMOUT);
        num("HLIGHTNOWVOL", &R::HLIGHTNOWVOL);
        num("GZPERMIN", &R::GZPERMIN);
        num("ZBWINNUM", &R::ZBWINNUM);
        sw("NotifyDownLoad", &R::NotifyDownLoad);
        sw("HisViewTQ", &R::HisViewTQ);
        num("FindRadio", &R::FindRadio, Rule::Range, 0, 1);
        // Added through num for the range check, which sw does not offer, then turned into a
        // switch for saving. This has to follow its num call directly, because it changes
        // whichever entry is last.
        k.back().kind = Kind::Switch;
        num("ToolBarPos", &R::ToolBarPos, Rule::Range, 0, 3);
        sw("ShowHqMine", &R::ShowHqMine);
        sw("DrawBlue", &R::DrawBlue);
        sw("LongHighLine", &R::LongHighLine);
        num("VIRTKEY", &R::VIRTKEY, Rule::None, 0, 0, true, "HOTKEY");
        num("COMBOKEY", &R::COMBOKEY, Rule::None, 0, 0, true, "HOTKEY");
        num("MenuMode", &R::MenuMode, Rule::Range, 0, 1);
        k.back().kind = Kind::Switch;
        sw("ClassXP", &R::ClassXP);
        num("BigVolTick", &R::BigVolTick);
        real("Other", "JiangEnStep", &R::JiangEnStep, 10, true);
        num("JiangEnMode", &R::JiangEnMode, Rule::Range, 0, 1);
        num("CBSwitch", &R::CBSwitch, Rule::Range, 0, 2);
        sw("UseAutoConnect", &R::UseAutoConnect);
        sw("ActTogether", &R::ActTogether);
        sw("FxtShowInfoDlg", &R::FxtShowInfoDlg);
        sw("NoVScroll", &R::NoVScroll);
        sw("F10Segment", &R::F10Segment);
        num("PerScale", &R::PerScale);
        num("PerSect", &R::PerSect);
        sw("PillarBSChart", &R::PillarBSChart);
        num("FixedXAxisNum", &R::FixedXAxisNum);
        num("PartTQ", &R::PartTQ); // read for nothing: the switch starts off
        num("TqStart", &R::TqStart);
        sw("DrawMainZb", &R::DrawMainZb);
        num("UseCount", &R::UseCount);
        text("SaveZHStr", [](R& r) -> std::string& { return r.SaveZHStr; }, 19);
        text("UserDef_CudPad", [](R& r) -> std::string& { return r.UserDef_CudPad; }, 64, Kind::TextCvt);
        text("PersonalPath", [](R& r) -> std::string& { return r.PersonalPath; }, 260);
        num("ZBReportSortIndex", &R::ZBReportSortIndex);
        for (int i = 0; i < 4; ++i) {
            text(Numbered("StatusGP%d_Script", i + 1),
                 [i](R& r) -> std::string& { return r.StatusGP_Script[size_t(i)]; }, 9, Kind::TextCvt);
            SettingKey market("Other", Numbered("StatusGP%d_SetCode", i + 1), Kind::Int);
            market.i = [i](R& r) -> int& { return r.StatusGP_SetCode[size_t(i)]; };
            k.push_back(std::move(market));
            // Read with room for 8 characters; the loader then cuts the code to 6.
            text(Numbered("StatusGP%d_Code", i + 1),
                 [i](R& r) -> std::string& { return r.StatusGP_Code[size_t(i)]; }, 9);
        }
        sw("ShowFySwitch", &R::ShowFySwitch);

        // Default 0, no rule.
        sw("StartTips", &R::StartTips);
        sw("bTreeShow", &R::bTreeShow);
        sw("bRestShow", &R::bRestShow);
        num("LastTreeSel", &R::LastTreeSel);
        num("LastRestSel", &R::LastRestSel);
        num("FirstBlockFlag", &R::FirstBlockFlag);
        num("FirstHisBlockFlag", &R::FirstHisBlockFlag);
        num("CurrentJBM", &R::CurrentJBM);
        num("ShowKGap", &R::ShowKGap);
        num("ShowMmpChg", &R::ShowMmpChg);
        num("RealUPK", &R::RealUPK);
        num("LocalData", &R::LocalData);
        sw("AddBlockPrompt", &R::AddBlockPrompt);
        sw("LockHQSort", &R::LockHQSort);
        sw("CodeCanSort", &R::CodeCanSort);
        sw("ShowTPPriceInZST", &R::ShowTPPriceInZST);
        num("CheckUrgentDate", &R::CheckUrgentDate);
        sw("CheckUrgent", &R::CheckUrgent);
        sw("HasZBFlag", &R::HasZBFlag);
        sw("VOLTQ", &R::VOLTQ);
        sw("WarnSwitch", &R::WarnSwitch);
        sw("TjWarnSwitch", &R::TjWarnSwitch);
        sw("Day_WriteDisk", &R::Day_WriteDisk);
        sw("AutoHideBar", &R::AutoHideBar);
        num("InsideOpenPage", &R::InsideOpenPage, Rule::None, 0, 0, false);
        num("EXTERNINFO", &R::EXTERNINFO, Rule::None, 0, 0, false);
        num("ExternInvest", &R::ExternInvest, Rule::None, 0, 0, false);
        sw("HasMovingInfo", &R::HasMovingInfo);
        sw("DiffVolColor", &R::DiffVolColor);
        sw("INFO", &R::INFO, "HOTKEY");
        sw("BOSSKEY", &R::BOSSKEY, "HOTKEY");
        sw("ExtendXPStyle", &R::ExtendXPStyle);
        sw("Min2Tray", &R::Min2Tray);
        sw("FxtShowTab", &R::FxtShowTab);
        sw("TranparentTab", &R::TranparentTab);
        num("LastLoginType", &R::LastLoginType);
        sw("AWeekNoHint", &R::AWeekNoHint);
        num("NoHintStartDate", &R::NoHintStartDate);
        sw("NoXHCol", &R::NoXHCol);
        sw("NoHScroll", &R::NoHScroll);
        sw("SaveZH", &R::SaveZH);
        num("WhichZHType", &R::WhichZHType);
        num("ShowJUNJ", &R::ShowJUNJ);
        num("CurBlockFlag", &R::CurBlockFlag);
        sw("BoldZSTLine", &R::BoldZSTLine);
        sw("BigHQ", &R::BigHQ);
        sw("LeftHQInfo", &R::LeftHQInfo);
        num("BigStatusBar", &R::BigStatusBar, Rule::None, 0, 0, false);
        num("TQType", &R::TQType);
        num("BeFixedXAxis", &R::BeFixedXAxis);
        num("MainAxis", &R::MainAxis);
        num("GridHZType", &R::GridHZType);
        num("ZHStyle", &R::ZHStyle);
        sw("DbClickPrice", &R::DbClickPrice, "Jy");
        sw("TradeAllWtl", &R::TradeAllWtl, "Jy");
        return k;
    }();
    return keys;
}

// Put together anew on each call, so it follows the current user folder.
std::string UserIni() { return AppGlobals().userFolder + "user.ini"; }

// The file texts of the display-converted keys as last read, so that a save
// writes back what was stored instead of the converted form, which a later
// load would convert a second time.
std::vector<std::pair<std::string, std::string>>& ReadTexts()
{
    static std::vector<std::pair<std::string, std::string>> texts;
    return texts;
}

// Fills one field of r from the file, with the same field of d as the default. What r held before
// is replaced even when the key is missing.
void ReadKey(const SettingKey& key, R& r, R& d, const char* ini)
{
    switch (key.kind) {
    case Kind::Int:
    case Kind::Switch: {
        const int def = key.i(d);
        // The cast restores negative numbers, which keys such as FirstGPType need, as their range
        // starts at -1.
        int v = static_cast<int>(GetPrivateProfileIntA(key.section, key.name.c_str(), def, ini));
        // The default is not checked itself: under Range it is stored even if it lies outside the
        // bounds, while Clamp cuts it like any other value.
        if (key.rule == Rule::Range && (v < key.lo || v > key.hi))
            v = def;
        else if (key.rule == Rule::Clamp)
            v = v < key.lo ? key.lo : v > key.hi ? key.hi : v;
        key.i(r) = v;
        break;
    }
    case Kind::Real: {
        char def[32];
        // The default passes through text too, so it is rounded to the decimals given here:
        // 1.23456 would come back as 1.235.
        std::snprintf(def, sizeof def, key.name == "JiangEnStep" ? "%.1f" : "%.3f", double(key.f(d)));
        std::vector<char> buf(size_t(key.width), 0);
        GetPrivateProfileStringA(key.section, key.name.c_str(), def, buf.data(), DWORD(buf.size()), ini);
        // Text that does not start with a number gives 0, not the default.
        key.f(r) = float(std::atof(buf.data()));
        break;
    }
    case Kind::Text:
    case Kind::TextCvt: {
        const std::string def = key.s(d);
        std::vector<char> buf(size_t(key.width), 0);
        GetPrivateProfileStringA(key.section, key.name.c_str(), def.c_str(), buf.data(), DWORD(buf.size()), ini);
        if (key.kind == Kind::TextCvt) {
            // Copied before the conversion, which overwrites the buffer. When the key is missing,
            // this is the default text, and it is converted as well.
            std::string stored = buf.data();
            if (buf[0])
                ConvertTextInPlace(buf.data());
            ReadTexts().emplace_back(key.name, stored);
        }
        key.s(r) = buf.data();
        break;
    }
    }
}

void WriteKey(const SettingKey& key, R& r, const char* ini)
{
    std::string value;
    switch (key.kind) {
    case Kind::Int:
        value = std::to_string(key.i(r));
        break;
    case Kind::Switch:
        value = key.i(r) ? "1" : "0";
        break;
    case Kind::Real:
        // Reals are written through this formatter whatever the key, though the default of
        // JiangEnStep is read with one decimal.
        value = FormatFloat3CString(key.f(r));
        break;
    case Kind::Text:
        value = key.s(r);
        break;
    case Kind::TextCvt:
        value = key.s(r);
        for (const auto& [name, stored] : ReadTexts())
            if (name == key.name && value == ConvertText(stored.c_str()))
                value = stored;
        break;
    }
    // An empty text is written as an empty value and does not remove the key, so the next load
    // reads it as empty instead of taking the default.
    WritePrivateProfileStringA(key.section, key.name.c_str(), value.c_str(), ini);
}

int Today() { return CTimeToDate(std::time(nullptr)); }

// The top bit of GetVersion is set on the Windows 95 family and clear on Windows NT and its
// successors.
bool NtFamily() { return (GetVersion() & 0x80000000u) == 0; }

// The core's own copies of some values follow the record.
// The remembered trading account and the version reminder live in the
// account dialogs' record while the program runs.
void PublishAccountChoices(const R& r)
{
    AccountChoices& c = TheAccountChoices();
    c.rememberAccount = r.SaveZH != 0;
    // The dialogs get an index cut to 0..4, while the record keeps the number as it was read;
    // TakeAccountChoices depends on that difference.
    c.accountKindIndex = std::clamp(r.WhichZHType, 0, 4);
    c.account = r.SaveZHStr.substr(0, 19);
    c.weekNoHint = r.AWeekNoHint != 0;
    c.noHintStartDate = r.NoHintStartDate;
}

// The reverse of PublishAccountChoices, run at the start of a save. It changes the record where
// the dialogs' value differs from what was published. A stored WhichZHType of 7, for example, is
// published as 4; if the dialogs still hold 4, the record keeps 7 and 7 is saved again.
void TakeAccountChoices(R& r)
{
    const AccountChoices& c = TheAccountChoices();
    r.SaveZH = c.rememberAccount ? 1 : 0;
    // What the dialogs left as it was read stays as it was stored.
    if (c.accountKindIndex != std::clamp(r.WhichZHType, 0, 4))
        r.WhichZHType = std::clamp(c.accountKindIndex, 0, 4);
    if (!c.rememberAccount)
        r.SaveZHStr.clear();
    else if (c.account != r.SaveZHStr.substr(0, 19))
        r.SaveZHStr = c.account.substr(0, 19);
    r.AWeekNoHint = c.weekNoHint ? 1 : 0;
    r.NoHintStartDate = c.noHintStartDate;
}

// Called at the end of a load, when the values are final. What is handed over here is copied, so a
// later change to the record's fonts or refresh time does not reach these copies until the next
// load.
void PublishToCore(const R& r)
{
    AppGlobals().personalFolder = r.PersonalPath;
    PublishAccountChoices(r);
    LoadSecurityCheckSettings();
    LoadHistorySettings(nullptr);
    TradeClock().refreshSeconds = r.HQRefreshTime;
    GdiFontSettings& fonts = CurrentGdiFontSettings();
    for (int i = 0; i < 7; ++i) {
        GdiFontSetting& f = fonts.font[i];
        const std::string& face = r.FONTNAME[size_t(i)];
        // Leaves one byte for the terminator, which is set by hand because memcpy copies the bare
        // name; a longer face name is cut.
        const size_t n = std::min(face.size(), sizeof f.face - 1);
        std::memcpy(f.face, face.data(), n);
        f.face[n] = 0;
        f.height = r.FONTSIZE[size_t(i)];
        f.weight = r.FontWeigth[size_t(i)];
    }
    fonts.boldZstLine = r.BoldZSTLine;
    fonts.ntFamily = NtFamily();
}

} // namespace

// Prepares the file and the defaults, reads the table, then corrects values that a single key's
// rule cannot express, and publishes the result last. Running it again replaces the table's fields
// and counts one more use.
void LoadUserSettings()
{
    const CAppGlobals& g = AppGlobals();
    const std::string iniPath = UserIni();
    const char* ini = iniPath.c_str();
    // With no user.ini yet, the shipped user_def.ini becomes the starting point. The result of the
    // copy is not checked; if it fails, the reads below find no file and return the defaults.
    if (!FileExists(ini))
        CopyFileA((g.userFolder + "user_def.ini").c_str(), ini, FALSE);

    R& r = UserSettings();
    // A fresh record supplies the defaults, apart from those that depend on the folder or on a
    // startup switch. These must be set before the loop, as ReadKey takes them from here.
    R defaults;
    const StartupSwitches& sw = ProgramSettings().startup;
    defaults.PersonalPath = g.userFolder + "export\\";
    defaults.PillarBSChart = sw.FerrowStyle ? 1 : 0;
    defaults.UserDef_CudPad = "";
    // Without this a second load would add its texts behind the old ones, and a save could match a
    // text that is no longer in the file.
    ReadTexts().clear();

    for (const SettingKey& key : Keys()) {
        // By now SimpleMode has been read from the file: 0 makes the toolbar shown by default,
        // anything else hidden. A bToolBarShow value in the file still wins.
        if (key.name == "bToolBarShow")
            defaults.bToolBarShow = r.SimpleMode == 0 ? 1 : 0;
        ReadKey(key, r, defaults, ini);
    }

    // The often-used indicators: a name missing in the file keeps its slot.
    int often = static_cast<int>(GetPrivateProfileIntA("Other", "nOftenUseZb", 22, ini));
    // Limited to 0..22 before it is used as the loop bound over OftenUseZb.
    r.nOftenUseZb = often < 0 ? 0 : often > 22 ? 22 : often;
    for (int i = 0; i < r.nOftenUseZb; ++i) {
        char buf[13] = {};
        const std::string key = Numbered("OftenUseZb%02d", i);
        // The default is the name the live record already holds, not one from defaults. These keys
        // are outside the table, so a save does not write them.
        GetPrivateProfileStringA("Other", key.c_str(), r.OftenUseZb[size_t(i)].c_str(), buf, sizeof buf, ini);
        r.OftenUseZb[size_t(i)] = buf;
    }

    // The three allowed values have gaps between them, which a Range rule cannot express; 5, for
    // instance, becomes 9.
    if (r.MulNum != 4 && r.MulNum != 9 && r.MulNum != 16)
        r.MulNum = 9;
    // Only the second font is affected, and only outside the NT family: Arial in any letter case
    // gets weight 700, whatever the file says.
    if (!NtFamily() && strcasecmp(r.FONTNAME[1].c_str(), "Arial") == 0)
        r.FontWeigth[1] = 700;
    // Done after the loop so that it overrides the user's file. The forced 0 is also what the next
    // save writes.
    if (sw.EnableClassXP == 0)
        r.ClassXP = 0;
    r.PartTQ = 0;
    for (int i = 0; i < 4; ++i) {
        // Keeps the low byte: 257 becomes 1 and -1 becomes 255.
        r.StatusGP_SetCode[size_t(i)] = static_cast<uint8_t>(r.StatusGP_SetCode[size_t(i)]);
        if (r.StatusGP_Code[size_t(i)].size() > 6)
            r.StatusGP_Code[size_t(i)].resize(6);
    }
    r.LastTime = static_cast<int>(GetPrivateProfileIntA("LevelUp", "LastTime", 0, ini));
    // Zero means that no date was stored yet. Today's date is then written at once, without
    // waiting for a save, so later starts find it and leave it alone.
    if (r.LastTime == 0) {
        r.LastTime = Today();
        WritePrivateProfileStringA("LevelUp", "LastTime", FormatIntCString(r.LastTime, 0).c_str(), ini);
    }
    // Raised in the record here but written by SaveUserSettings, so a run that ends without saving
    // is not counted in the file.
    r.UseCount += 1;
    r.ComShow4023 = 1;
    r.ComShow4024 = 1;

    const std::string syscomm = g.userFolder + "syscomm.ini";
    // These two live in syscomm.ini, outside the table. NLB is written back by SaveUserSettings;
    // UseDS is not.
    r.NLB = static_cast<int>(GetPrivateProfileIntA("Other", "NLB", 0, syscomm.c_str()));
    r.UseDS = static_cast<int>(GetPrivateProfileIntA("Other", "UseDS", 0, syscomm.c_str()));

    PublishToCore(r);
}

void SaveUserSettings()
{
    const CAppGlobals& g = AppGlobals();
    const std::string iniPath = UserIni();
    const char* ini = iniPath.c_str();
    R& r = UserSettings();
    // Must come before the loop, or the account keys would be written with the values from the
    // last load.
    TakeAccountChoices(r);
    for (const SettingKey& key : Keys()) {
        if (!key.saved)
            continue;
        if (key.name == "TipFilePos") {
            // Each save moves the position on by one, in the record as well as in the file: loaded
            // as 4 and saved once, it is 5 at the next start.
            ++r.TipFilePos;
            WritePrivateProfileStringA("Other", "TipFilePos", std::to_string(r.TipFilePos).c_str(), ini);
            continue;
        }
        WriteKey(key, r, ini);
    }
    // Written as a switch, so any other non-zero number read earlier goes back as 1.
    WritePrivateProfileStringA("Other", "NLB", r.NLB ? "1" : "0", (g.userFolder + "syscomm.ini").c_str());
    const StartupSwitches& sw = ProgramSettings().startup;
    // Goes to the program folder, unlike the other values saved here, and is written only when
    // connect.cfg asks for it.
    if (sw.SaveEmbedTabSel)
        WritePrivateProfileStringA("Other", "EmbedTabSel", std::to_string(sw.EmbedTabSel).c_str(),
                                   (g.programFolder + "Connect.cfg").c_str());
}
