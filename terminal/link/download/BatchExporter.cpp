/*
 * Writes the local day bars of a security as a text file and keeps the export choices in the
 * user's ini file. ExportSecurityFile does one security: ExportFileName makes the name from the
 * rule, ExportSecurityText makes the whole content in memory, and one atomic write stores it. The
 * functions keep no state between calls, so the settings and the folder are passed in each time.
 * GetLocalDayDateRange stands apart and reads the date span directly from the Shanghai index's day
 * file.
 */
#include "terminal/link/download/BatchExporter.h"

#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/bars/RightsAdjust.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockRecord.h"
#include "terminal/link/HqProtocol.h"

#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "shared/TextConvert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

// The position is the index ExportSeparator takes and the ini file stores, so the two have to be
// changed together.
const char* const kExportSeparatorNames[kExportSeparatorCount] = {"逗号(,)", "分号(;)", "TAB(\\t)", "空格( )"};
// Entry i labels case i of ExportDateText; a new order would also change the meaning of indexes
// already saved.
const char* const kExportDateRuleNames[kExportDateRuleCount] = {"MM/DD/YYYY", "YYYY/MM/DD", "DD/MM/YYYY",
                                                                "MM-DD-YYYY", "YYYY-MM-DD", "DD-MM-YYYY",
                                                                "MMDDYYYY",   "YYYYMMDD",   "DDMMYYYY"};

namespace {

// Joined without a separator, so userFolder has to end in one.
std::string UserIni(const std::string& userFolder) { return userFolder + "user.ini"; }

// The buffer has one place for the terminator, so a longer value is cut to limit characters.
std::string ReadString(const char* key, const std::string& def, int limit, const std::string& ini)
{
    std::vector<char> buf(size_t(limit) + 1);
    GetPrivateProfileStringA("Export", key, def.c_str(), buf.data(), limit + 1, ini.c_str());
    return buf.data();
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not replaced again. The pattern must not be empty.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

} // namespace

ExportSettings LoadExportSettings(const std::string& userFolder)
{
    const std::string ini = UserIni(userFolder);
    ExportSettings s;
    s.folder = ReadString("ExportPath", userFolder + "export", kMaxExportFolder, ini);
    s.fileNameRule = ReadString("FileNameRule", "YYXXXXXX.TXT", kMaxExportRule, ini);
    // The two indexes are stored as read. A number out of range is dealt with on use:
    // ExportSeparator gives a tab and ExportDateText an empty text.
    s.dateRule = int(GetPrivateProfileIntA("Export", "WhichDataRule", 0, ini.c_str()));
    s.separator = int(GetPrivateProfileIntA("Export", "WhichSeparator", 2, ini.c_str()));
    s.makeTitle = GetPrivateProfileIntA("Export", "MakeTitle", 1, ini.c_str()) != 0;
    s.exactRights = GetPrivateProfileIntA("Export", "TQ", 1, ini.c_str()) != 0;
    return s;
}

// The call stands before "&& ok", so every key is still written after one fails; the result is
// true only when all six were.
bool SaveExportSettings(const ExportSettings& s, const std::string& userFolder)
{
    const std::string ini = UserIni(userFolder);
    bool ok = WritePrivateProfileStringA("Export", "ExportPath", s.folder.c_str(), ini.c_str());
    ok = WritePrivateProfileStringA("Export", "FileNameRule", s.fileNameRule.c_str(), ini.c_str()) && ok;
    ok = WritePrivateProfileStringA("Export", "WhichDataRule", std::to_string(s.dateRule).c_str(), ini.c_str()) && ok;
    ok = WritePrivateProfileStringA("Export", "WhichSeparator", std::to_string(s.separator).c_str(), ini.c_str()) &&
         ok;
    ok = WritePrivateProfileStringA("Export", "MakeTitle", s.makeTitle ? "1" : "0", ini.c_str()) && ok;
    ok = WritePrivateProfileStringA("Export", "TQ", s.exactRights ? "1" : "0", ini.c_str()) && ok;
    return ok;
}

const char* ExportSeparator(int index)
{
    switch (index) {
    case 0: return ",";
    case 1: return ";";
    case 3: return " ";
    // Index 2 lands here together with every unknown index.
    default: return "\t";
    }
}

std::string ExportDateText(int32_t date, int rule)
{
    // 20240315 splits into 2024, 3 and 15. The parts are not checked against the calendar.
    const int y = date / 10000, m = date / 100 % 100, d = date % 100;
    char buf[32];
    switch (rule) {
    case 0: std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", m, d, y); break;
    case 1: std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, m, d); break;
    case 2: std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y); break;
    case 3: std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", m, d, y); break;
    case 4: std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d); break;
    case 5: std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d, m, y); break;
    case 6: std::snprintf(buf, sizeof buf, "%02d%02d%04d", m, d, y); break;
    case 7: std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d); break;
    case 8: std::snprintf(buf, sizeof buf, "%02d%02d%04d", d, m, y); break;
    default: return {};
    }
    return buf;
}

std::string ExportFileName(const std::string& rule, const char* code, int market)
{
    // The code becomes part of a file name: only letters and digits.
    if (!code || !IsSafeSecurityCode(code))
        return {};
    std::string name = rule;
    // The rule "YYXXXXXX.TXT" with code 600000 and market 1 gives "SH600000.TXT"; every market but
    // 0 counts as SH.
    ReplaceAll(name, "XXXXXX", code);
    ReplaceAll(name, "YY", market == 0 ? "SZ" : "SH");
    // The rule is user text, so the finished name is checked; an empty result becomes BadName in
    // ExportSecurityFile.
    if (!plat::IsPlainFileName(name))
        return {};
    return name;
}

std::string ExportFolderWithSlash(const std::string& folder)
{
    // An empty folder stays empty, because a lone backslash would mean the root of the drive.
    if (folder.empty() || folder.back() == '\\')
        return folder;
    return folder + "\\";
}

std::string ExportSecurityText(const StockRecord* record, const ExportSettings& settings)
{
    std::string out;
    if (!record)
        return out;
    // The record's code and name can fill their arrays without a terminator, hence strnlen.
    const std::string code(record->code, strnlen(record->code, sizeof record->code));
    if (settings.makeTitle) {
        const std::string name(record->name, strnlen(record->name, sizeof record->name));
        out += code + " " + name + " 日线\r\n";
        char line[160];
        std::snprintf(line, sizeof line, "%10s\t%8s\t%8s\t%8s\t%8s\t%10s\t%10s", "日期", "开盘", "最高", "最低",
                      "收盘", "成交量", "成交额");
        out += ConvertText(line);
        out += "\r\n";
    }
    // A security without history gives just the title lines, or an empty text without titles.
    const int capacity = GetHistoryCapacity(record, PERIOD_DAY, 1);
    if (capacity <= 0)
        return out;
    std::vector<KLineBar> bars(size_t(capacity) + 1);
    const int n = ReadKLinesWithToday(record, bars.data(), capacity, PERIOD_DAY, nullptr, nullptr, 1);
    if (n <= 0)
        return out;
    // Has to run before the formatting below, and on the full array, since it is given the bar
    // range 0 to n - 1.
    if (settings.exactRights)
        ApplyRightsAdjust(record, bars.data(), 0, n - 1, n, 1, PERIOD_DAY);
    const char* sep = ExportSeparator(settings.separator);
    const char* priceFormat = GetPriceDecimals(record) == 3 ? "%.3f" : "%.2f";
    // About 80 bytes a line is only an estimate to save reallocations; longer lines still fit.
    out.reserve(out.size() + size_t(n) * 80);
    char number[64];
    auto price = [&](float v) {
        std::snprintf(number, sizeof number, priceFormat, double(v));
        out += number;
        out += sep;
    };
    for (int i = 0; i < n; ++i) {
        const KLineBar& b = bars[size_t(i)];
        // Skips bars without a plausible date, such as 0, and keeps the year at four digits for
        // the formats without separators.
        if (b.date < 18000101 || b.date > 22000101)
            continue;
        out += ExportDateText(b.date, settings.dateRule);
        out += sep;
        price(b.open);
        price(b.high);
        price(b.low);
        price(b.close);
        std::snprintf(number, sizeof number, "%u", b.volume);
        out += number;
        out += sep;
        // The amount is the last column, so the line break follows it with no separator between.
        std::snprintf(number, sizeof number, "%.3f", double(b.amount));
        out += number;
        out += "\r\n";
    }
    return out;
}

ExportWrite ExportSecurityFile(const StockRecord* record, const ExportSettings& settings, const std::string& folder,
                               std::string* path, int* error)
{
    // Outputs are reset first, so a null record returns BadName with an empty path and error 0,
    // while an unusable name gives EINVAL.
    if (path)
        path->clear();
    if (error)
        *error = 0;
    if (!record)
        return ExportWrite::BadName;
    // One byte longer than the field, so the code is terminated even when it fills the field.
    char code[sizeof record->code + 1] = {};
    std::memcpy(code, record->code, sizeof record->code);
    const std::string name = ExportFileName(settings.fileNameRule, code, GetStockMarket(record));
    if (name.empty()) {
        if (error)
            *error = EINVAL;
        return ExportWrite::BadName;
    }
    const std::string full = folder + name;
    // Set before the write, so the caller can name the file when the result is Failed.
    if (path)
        *path = full;
    // Cleared so that an older error is not reported for this write; EIO is used when the write
    // fails without setting errno.
    errno = 0;
    if (!plat::WriteFileAtomic(full, ExportSecurityText(record, settings))) {
        if (error)
            *error = errno ? errno : EIO;
        return ExportWrite::Failed;
    }
    return ExportWrite::Written;
}

void GetLocalDayDateRange(int32_t* first, int32_t* last)
{
    int32_t a = 0, b = 0;
    CStockDataStore* store = StockStore();
    if (StockRecord* r = store ? store->FindStock("000001", 1) : nullptr) {
        plat::File f;
        if (f.Open(GetDayFilePath(r), plat::File::modeRead | plat::File::typeBinary)) {
            const int64_t length = f.GetLength();
            uint8_t rec[4];
            // Day records are 32 bytes and start with the date, low byte first. Less than one
            // record leaves both dates 0.
            if (length >= 32 && f.Read(rec, 4) == 4) {
                a = int32_t(uint32_t(rec[0]) | uint32_t(rec[1]) << 8 | uint32_t(rec[2]) << 16 | uint32_t(rec[3]) << 24);
                // The division drops an incomplete tail: 100 bytes give (3 - 1) * 32 = 64, the
                // third record. If this read fails the first date is cleared too, so the caller
                // gets both dates or neither.
                if (f.Seek((length / 32 - 1) * 32, plat::File::begin) >= 0 && f.Read(rec, 4) == 4)
                    b = int32_t(uint32_t(rec[0]) | uint32_t(rec[1]) << 8 | uint32_t(rec[2]) << 16 |
                                uint32_t(rec[3]) << 24);
                else
                    a = 0;
            }
        }
    }
    if (first)
        *first = a;
    if (last)
        *last = b;
}
