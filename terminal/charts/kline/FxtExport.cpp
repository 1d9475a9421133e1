// The K-line's text export: one tab-separated row per bar, oldest first,
// with the bars of the unit and of its overlays and the values of its
// indicator lines. Every line ends in CR LF whatever the platform.

#include "terminal/charts/kline/FxtUnit.h"

#include "terminal/formula/engine/FormulaEngineSetup.h"

#include "outside/qalcen/CalcInterface.h"

#include "platform/fs/Path.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Formats into a 256-byte buffer, then appends the result. vsnprintf returns the length it wanted,
// so min caps the copy at the 255 bytes that were stored. A longer text loses its tail and a
// negative result appends nothing, which is why callers keep a single call short.
void ExportAppend(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ExportAppend(std::string* out, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0)
        out->append(text, static_cast<size_t>(std::min<int>(n, static_cast<int>(sizeof text) - 1)));
}

// The record fields are fixed-size arrays that may be filled to the last byte with no terminator,
// so strnlen bounds the read by the array's size.
std::string ExportField(const char* text, size_t room) { return std::string(text, strnlen(text, room)); }

void ExportBarCells(std::string* out, const KLineBar* bar)
{
    // A placeholder (no history on that date) keeps its five cells, blank.
    if (!bar || IsEmptyBar(*bar)) {
        // The blanks use the same widths and tabs as the filled cells below, so later columns stay
        // under their titles.
        ExportAppend(out, "%8s\t%8s\t%8s\t%8s\t%15s\t", " ", " ", " ", " ", " ");
        return;
    }
    ExportAppend(out, "%8.3f\t%8.3f\t%8.3f\t%8.3f\t%15u\t", static_cast<double>(bar->open), static_cast<double>(bar->high),
                 static_cast<double>(bar->low), static_cast<double>(bar->close), bar->volume);
}

void ExportFail(CUnitHost* owner, int error)
{
    // An error of 0 means the failing call left no reason, and is shown as EIO.
    std::string message = std::string("文件创建错误!\n") + std::strerror(error ? error : EIO);
    if (message.size() > 1023 + 14)
        message.resize(1023 + 14);
    AppMessageBox(owner ? owner->UnitHostWindow() : nullptr, message.c_str(), MB_OK | MB_ICONWARNING);
}

} // namespace

// Builds the table in memory for ExportToText. The title row and the bar rows walk the same entry
// list with the same kind tests and the same line limit. A change to one walk must be made in the
// other, or the columns shift.
std::string CFxtUnit::ExportText() const
{
    static const char kEol[] = "\r\n";
    std::string out;
    const std::string name = stock ? ExportField(stock->name, sizeof stock->name) : std::string();
    const std::string code = stock ? ExportField(stock->code, sizeof stock->code) : std::string();
    // The name is in the display script already.
    ExportAppend(&out, "%18s%s (%s)", "", name.c_str(), code.c_str());
    out += kEol;
    out += kEol;

    std::string header;
    ExportAppend(&header, "%10s\t%8s\t%8s\t%8s\t%8s\t%15s\t", "时间", "开盘", "最高", "最低", "收盘", "成交量");
    CalcInterface* engine = GetCalcEngine();
    // The walk starts at the second entry because the fixed titles above already stand for the
    // five cells of the first.
    for (const FxtEntry* e = data.entryList ? data.entryList->next : nullptr; e; e = e->next) {
        if (e->kind == FXK_KLINE) {
            // The overlay's five cells carry its code in front of the titles.
            std::string other;
            if (const StockRecord* r = RecordOf(e->stockNo))
                other = ExportField(r->code, sizeof r->code);
            ExportAppend(&header, "%8s\t%8s\t%8s\t%8s\t%15s\t", (other + "开盘").c_str(), (other + "最高").c_str(),
                         (other + "最低").c_str(), (other + "收盘").c_str(), (other + "成交量").c_str());
            continue;
        }
        if (e->kind != FXK_INDICATOR)
            continue;
        const std::string indicator = ExportField(e->name, sizeof e->name);
        const tag_INDEXINFO* info = engine ? engine->GetIndexInfo(CALC_GROUP_INDICATOR, indicator.c_str()) : nullptr;
        std::string titles;
        // The limit of lineCount and kFxtLines matches the one in the bar rows. A line without
        // formula information still gets a title, with an empty name after the dot.
        for (int k = 0; k < e->lineCount && k < kFxtLines; ++k) {
            const std::string line = info && k < CALC_MAX_LINES
                                         ? ExportField(info->lines[k].name, sizeof info->lines[k].name)
                                         : std::string();
            ExportAppend(&titles, "%5s.%-6s\t", indicator.c_str(), line.c_str());
        }
        header += titles;
    }
    // The titles are gathered apart from the output so that they alone pass through ConvertText;
    // the name line is already in its final script.
    out += ConvertText(header.c_str());
    out += kEol;

    const bool dayBased = IsDayBasedPeriod(period);
    const KLineBar* own = bars();
    // Without own bars n is 0 and entryList is not dereferenced. The capacity bound keeps the
    // index inside the first entry's buffer.
    const int n = own ? std::min<int>(data.barCount, data.entryList->capacity) : 0;
    for (int i = 0; i < n; ++i) {
        const KLineBar& b = own[i];
        // The date is a decimal number of the form YYYYMMDD taken apart by division. Other periods
        // use the minute of the day: 575 gives 575 / 60 = 9 and 575 % 60 = 35, written 09:35.
        if (dayBased)
            ExportAppend(&out, " %04d/%02d/%02d\t", b.date / 10000, b.date / 100 % 100, b.date % 100);
        else
            ExportAppend(&out, " %02d/%02d-%02d:%02d\t", b.MonthDay() / 100, b.MonthDay() % 100, b.Minute() / 60,
                         b.Minute() % 60);
        for (const FxtEntry* e = data.entryList; e; e = e->next) {
            if (e->kind == FXK_KLINE) {
                // An overlay may hold fewer bars than the unit; past its capacity a null bar gives
                // blank cells instead of a read beyond its buffer.
                ExportBarCells(&out, e->bars && i < e->capacity ? &e->bars[i] : nullptr);
            } else if (e->kind == FXK_INDICATOR) {
                for (int k = 0; k < e->lineCount && k < kFxtLines; ++k) {
                    const float v = e->Value(k, i);
                    // The no-value marker, infinities and NaN become a blank cell of the same
                    // width as a number.
                    if (IsInvalidValue(v) || !std::isfinite(v))
                        ExportAppend(&out, "%11s\t", " ");
                    else
                        ExportAppend(&out, "%11.3f\t", static_cast<double>(v));
                }
            }
        }
        out += kEol;
    }
    return out;
}

// Returns 1 once the table is written and closed, and 0 after a message box. The file is opened
// before the table is built, so a path that cannot be opened costs no formatting.
int CFxtUnit::ExportToText(const std::string& path, int format)
{
    (void)format; // the spreadsheet choice writes the same table
    // Binary mode keeps the C library from translating the line ends that ExportText has already
    // written.
    FILE* file = path.empty() ? nullptr : std::fopen(plat::ToNativePath(path).c_str(), "wb");
    if (!file) {
        // With an empty path fopen was not called, so errno says nothing about this failure and
        // ENOENT is given instead.
        ExportFail(ownerView, path.empty() ? ENOENT : errno);
        return 0;
    }
    const std::string text = ExportText();
    // A successful library call need not reset errno, so it is cleared here to keep an older error
    // out of the message.
    errno = 0;
    const bool wrote = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Saved before fclose, which can overwrite errno.
    int error = errno;
    // Buffered bytes may reach the disk only now, so the result of fclose counts as much as that
    // of fwrite.
    const bool closed = std::fclose(file) == 0;
    if (!closed && !error)
        error = errno;
    // A disk that fills up is reported as a file that could not be made.
    if (!wrote || !closed) {
        ExportFail(ownerView, error);
        return 0;
    }
    return 1;
}
