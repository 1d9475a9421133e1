/*
 * Owns the single formula engine and writes the often-used indicators' names into fixed-width text
 * rows. The engine is handed out only once its set-up has succeeded, so InitCalcEngine has to come
 * before the fills. Both row formats share FillRows, which looks each indicator up in the engine
 * and falls back to a fixed text when there is no engine or no such indicator.
 */
#include "terminal/formula/engine/FormulaEngineSetup.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/GenieMatch.h"
#include "terminal/formula/engine/PluginData.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {
std::unique_ptr<CalcInterface> g_engine;
bool g_engineReady = false;
} // namespace

// The order matters: entry i is shown as command .301 + i, so MACD is .301 and MCST .322.
const char kOftenUsedIndicators[22][14] = {"MACD", "DMI", "DMA", "FSL", "TRIX", "BRAR", "CR", "VR", "OBV", "ASI",
    "EMV", "VOL-QOR", "RSI", "WR", "SAR", "KDJ", "CCI", "ROC", "MTM", "BOLL", "PSY", "MCST"};

int InitCalcEngine()
{
    if (g_engine && g_engineReady)
        return 1;
    // An object left by a failed Init is used again for the next try.
    if (!g_engine)
        g_engine = std::make_unique<CalcInterface>();
    const CAppGlobals& globals = AppGlobals();
    const std::string ini = globals.programFolder + "Qorw.ini";
    // A failed set-up is not taken as done: the next need tries again.
    if (!g_engine->Init(globals.programFolder.c_str(), globals.userFolder.c_str(), ini.c_str(), ""))
        return 0;
    g_engine->SetSysLimited(0);
    g_engine->RegisterDataIO(PluginDataCallback);
    // Set last, so GetCalcEngine gives null until the callback is registered too.
    g_engineReady = true;
    return 1;
}

void DeleteCalcEngine()
{
    // Pointers obtained from GetCalcEngine dangle after this; a later InitCalcEngine builds a new
    // engine.
    g_engine.reset();
    g_engineReady = false;
}

CalcInterface* GetCalcEngine() { return g_engineReady ? g_engine.get() : nullptr; }

namespace {
template <typename Format> int FillRows(char* rows, int rowCount, int rowBytes, int textMax, Format format)
{
    if (!rows || rowCount <= 0 || rowBytes <= 0)
        return 0;
    CalcInterface* engine = GetCalcEngine();
    const int count = std::min(rowCount, 22);
    // Room counts the terminator: textMax 20 in 40-byte rows gives 21, and the bytes beyond it
    // stay untouched.
    const size_t room = static_cast<size_t>(std::min(rowBytes, textMax + 1));
    for (int i = 0; i < count; ++i) {
        char* row = rows + static_cast<size_t>(i) * rowBytes;
        const tag_INDEXINFO* info = engine ? engine->GetIndexInfo(0, kOftenUsedIndicators[i]) : nullptr;
        std::string text = info ? format(i, *info) : std::string("未知指标");
        if (text.size() >= room) {
            // Cut before a double-byte character that would not fit whole.
            size_t keep = 0;
            while (keep < text.size()) {
                const size_t step = static_cast<unsigned char>(text[keep]) >= 0x81 ? 2 : 1;
                // With room 21 and 19 bytes kept, a double-byte character would need 21 of the 20
                // text bytes, so the text ends at 19.
                if (keep + step > room - 1)
                    break;
                keep += step;
            }
            text.resize(keep);
        }
        // The text is now shorter than room, so zeroing first leaves it terminated.
        std::memset(row, 0, room);
        std::memcpy(row, text.data(), text.size());
    }
    return count;
}

std::string Field(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }
} // namespace

int FillIndicatorFunctionNames(char* rows, int rowCount, int rowBytes)
{
    return FillRows(rows, rowCount, rowBytes, 20, [](int, const tag_INDEXINFO& r) {
        return Field(r.name, sizeof r.name) + Field(r.description, sizeof r.description);
    });
}

int FillOftenUsedIndicatorCommands(char* rows, int rowCount, int rowBytes)
{
    return FillRows(rows, rowCount, rowBytes, 39, [](int i, const tag_INDEXINFO& r) {
        char head[24];
        std::snprintf(head, sizeof head, ".3%02d ", i + 1);
        return head + Field(r.name, sizeof r.name) + Field(r.description, sizeof r.description);
    });
}

int FillOftenUsedIndicatorCommands(GenieTableRow* table, int tableRows)
{
    if (!table || tableRows <= 0)
        return 0;
    int first = 0;
    // Stops at row 301, at the end row with its empty key, or at the table's end; in the last two
    // cases the next loop counts no rows.
    while (first < tableRows && table[first].key[0] && table[first].number != 301)
        ++first;
    int rows = 0;
    // Only the first row's number is checked, so the rows after it must follow the order of
    // kOftenUsedIndicators.
    while (first + rows < tableRows && rows < 22 && table[first + rows].key[0])
        ++rows;
    // The texts are the first 40 bytes of each 56-byte row.
    char texts[22][40];
    // Here room is the full 40 bytes, so each row copied below has been written completely.
    const int n = FillOftenUsedIndicatorCommands(&texts[0][0], rows, 40);
    for (int i = 0; i < n; ++i)
        std::memcpy(table[first + i].text, texts[i], sizeof table[first + i].text);
    return n;
}
