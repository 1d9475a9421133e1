// The trade-detail unit's text export: older pages are fetched until the
// day's ticks reach back to the time limit, then the file is written.

#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/units/UnitFrame.h"

#include "terminal/view/Format.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"

#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include "platform/fs/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Collects ticks page by page and writes them to a text file. ExportToText arms the export and
// calls ContinueExport, which writes, waits for a pending page or requests an older one; since it
// does not loop, an arriving page has to lead to another call. The armed flag, limit and path
// carry the export across those calls, and WriteExportFile clears them whether it succeeds or
// fails. The last two functions work on the unit table: one relays a minute to its list slots, the
// other starts an export from the screen.
constexpr int kExportEarliest = 360; // 06:00: ticks before it are the night's
constexpr size_t kExportPathRoom = 260;

// "C:\t.txt" passes by its colon and "\t.txt" by its first character; "out\t.txt" is relative, so
// WriteExportFile checks it and puts the program folder in front.
bool IsAbsoluteWinPath(const std::string& p)
{
    return (p.size() >= 2 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
}

void AppendFormat(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string* out, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the full text needs, which can exceed the buffer. The cap of
    // 511 appends only what was stored, without the terminator; an error appends nothing.
    if (n > 0)
        out->append(text, static_cast<size_t>(std::min<int>(n, sizeof text - 1)));
}

} // namespace

void CTickUnit::ExportToText(const char* path, int timeLimit)
{
    exportArmed = 1;
    exportLimit = timeLimit;
    std::memset(exportPath, 0, sizeof exportPath);
    exportError.clear();
    // The count stops at 260, so 259 bytes is the longest path accepted. Null and empty paths both
    // give 0 and report ENOENT.
    const size_t n = path ? strnlen(path, kExportPathRoom) : 0;
    if (n == 0 || n >= kExportPathRoom) {
        // A cut path would name another file: refuse it whole.
        exportError = std::string("文件创建错误!\n") + std::strerror(n ? ENAMETOOLONG : ENOENT);
        AppMessageBox(ownerView ? ownerView->UnitHostWindow() : nullptr, exportError.c_str(), MB_ICONWARNING);
        exportArmed = 0;
        exportLimit = 0;
        return;
    }
    std::memcpy(exportPath, path, n);
    ContinueExport();
}

void CTickUnit::ContinueExport()
{
    if (!exportArmed)
        return;
    const int shown = std::min(list.shownCount, list.held());
    // One shown tick inside the window is enough to write. With a limit of 570, a tick at 565 ends
    // the fetching, while ticks at 580 or 350 do not count.
    for (int i = shown - 1; i >= 0; --i) {
        const int t = static_cast<int16_t>(list.rows[static_cast<size_t>(i)].time);
        if (t > kExportEarliest && t <= exportLimit) {
            WriteExportFile();
            return;
        }
    }
    if (list.exhausted) {
        WriteExportFile();
        return;
    }
    // The export stays armed here, so the next call resumes it with the new rows.
    if (list.requestPending)
        return;
    // Offline, or the request did not go out: no older page will come, so
    // the ticks held are what the file gets.
    if (!RequestOlder())
        WriteExportFile();
}

std::string CTickUnit::ExportText() const
{
    std::string out;
    if (!stock)
        return out;
    char code[10] = {};
    // The precision stops the read after 8 bytes, and after 16 for the name, even if no terminator
    // comes before that.
    std::snprintf(code, sizeof code, "%.8s", stock->code);
    char name[18] = {};
    std::snprintf(name, sizeof name, "%.16s", stock->name);
    const int date = historyDate != 0 ? historyDate : TableState().dataDate;
    // The text stream of the original put each LF on disk as CR LF; the
    // bytes are written as that stream wrote them.
    AppendFormat(&out, "                  %d %s (%s)\r\n", date, name, code);
    out += "\r\r\n";
    std::string captions[4];
    const char* const gbk[4] = {"时间", "价格", "现量", isExtended ? "增仓" : "笔数"};
    for (int i = 0; i < 4; ++i)
        captions[i] = ConvertText(gbk[i]);
    AppendFormat(&out, "%5s\t%8s\t%8s\t%s\t", captions[0].c_str(), captions[1].c_str(), captions[2].c_str(),
                 captions[3].c_str());
    out += "\r\r\n";
    const bool futures = IsFutures();
    // Every held row is written, including those after the limit: the limit decides when fetching
    // stops and filters nothing.
    for (const TickRecord& t : list.rows) {
        const int time = static_cast<int16_t>(t.time);
        // The hour wraps at 24, so a time of 1500 minutes prints as 01:00.
        AppendFormat(&out, "%02d:%02d\t%8.3f\t%8u\t%s\t", time / 60 % 24, time % 60,
                     static_cast<double>(PriceFromInt(stock, static_cast<uint32_t>(t.price), priceDecimals)),
                     static_cast<unsigned>(t.volume), FormatIntCString(t.third, 0).c_str());
        if (!isIndex && !futures) {
            // A flag other than 0 or 1 adds no letter, and the row ends after its third value.
            if (t.flag == 0)
                out += "B\t";
            else if (t.flag == 1)
                out += "S\t";
        }
        out += "\r\n";
    }
    return out;
}

int CTickUnit::WriteExportFile()
{
    std::string path(exportPath, strnlen(exportPath, sizeof exportPath));
    const HWND owner = ownerView ? ownerView->UnitHostWindow() : nullptr;
    // A relative path names a file of the program folder, and stays in it.
    bool usable = !path.empty();
    if (usable && !IsAbsoluteWinPath(path)) {
        usable = plat::IsSafeRelativePath(path);
        path = plat::GetProgramFolder() + path;
    }
    // An unusable path never reaches fopen, so errno would say nothing about it; EACCES is
    // reported instead.
    FILE* f = usable ? std::fopen(plat::ToNativePath(path).c_str(), "wb") : nullptr;
    int written = 0;
    if (!f) {
        exportError = std::string("文件创建错误!\n") + std::strerror(usable ? errno : EACCES);
        AppMessageBox(owner, exportError.c_str(), MB_ICONWARNING);
    } else {
        const std::string text = ExportText();
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose comes first in the test so that the file is closed even after a short write. Its
        // result counts because buffered bytes may fail only when they are flushed.
        written = std::fclose(f) == 0 && ok ? 1 : 0;
        exportError.clear();
        if (!written) {
            exportError = std::string("文件创建错误!\n") + std::strerror(errno);
            AppMessageBox(owner, exportError.c_str(), MB_ICONWARNING);
        }
    }
    // Disarming after a failure too makes a later ContinueExport return at once instead of trying
    // the same path again.
    exportArmed = 0;
    exportLimit = 0;
    std::memset(exportPath, 0, sizeof exportPath);
    return written;
}

int RelayListTime(const UnitTable& table, int kind, uint32_t minute)
{
    const int count = std::clamp<int>(table.count, 0, kMaxUnits);
    // Slots at or beyond the clamped count read as null, so a short table is skipped over. Kinds 1
    // and 2 return 1 even when no unit was there to receive the minute.
    const auto unitAt = [&](int slot) { return slot < count ? table.units[slot] : nullptr; };
    if (kind == 1) {
        if (CUnit* u = unitAt(2))
            u->ProcessMsg(UM_TIME_CURSOR, minute, 0);
        return 1;
    }
    if (kind == 2) {
        for (int slot : {1, 2})
            if (CUnit* u = unitAt(slot))
                u->ProcessMsg(UM_TIME_STEP, minute, 0);
        return 1;
    }
    return 0;
}

bool ExportScreenTicks(const UnitTable& table, HWND owner)
{
    const int count = std::clamp<int>(table.count, 0, kMaxUnits);
    for (int i = 0; i < count; ++i) {
        // Only the first unit of this type is exported. The result tells whether one was found, so
        // it is true even when no path was chosen.
        auto* list = dynamic_cast<CTickUnit*>(table.units[i]);
        if (!list)
            continue;
        std::string path;
        if (UnitFrame* frame = UnitFrame::Get(); frame && frame->ChooseExportPath(owner, &path))
            list->ExportToText(path.c_str(), kTickExportOpenLimit);
        return true;
    }
    return false;
}
