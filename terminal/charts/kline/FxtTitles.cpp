// The title strip of every K-line pane (the security and period, each
// formula with its parameters and the values of its lines at the cursor bar,
// the hit table of the line names, the quote strip of the main pane) and the
// period label under the value axis.

#include "terminal/charts/kline/FxtPaintKit.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ComBaseView.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/UserSettingsRecord.h"

#include "shared/TextConvert.h"

#include "outside/qalcen/CalcInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <QFont>

using namespace fxtpaint;

namespace {

constexpr int kTitleText = 100; // a title text is cut at this many characters

const char* const kRightsSuffix[4] = {"", ".前复权", ".后复权", ".定点复权"};

const char* RightsSuffix()
{
    const int m = ChartGlobals().rightsMode;
    return m >= 0 && m < 4 ? kRightsSuffix[m] : "";
}

// The index is clamped to 0..11, the range of kFxtPeriodNames. Indexes 8 and 9 show a user-set
// count in place of the fixed name: index 9 with DayNNum 3 gives "3日线", and with brackets and
// rights mode 1 "(3日线.前复权) ", whose trailing blank parts it from the next title text.
void PeriodText(char* out, size_t size, int periodIndex, bool brackets)
{
    const int i = std::clamp(periodIndex, 0, 11);
    const UserSettingsRecord& s = UserSettings();
    const char* suffix = brackets ? RightsSuffix() : "";
    const char* open = brackets ? "(" : "";
    const char* close = brackets ? ") " : "";
    if (i == 9)
        std::snprintf(out, size, "%s%d日线%s%s", open, s.DayNNum, suffix, close);
    else if (i == 8)
        std::snprintf(out, size, "%s%d分钟%s%s", open, s.MinNNum, suffix, close);
    else
        std::snprintf(out, size, "%s%s%s%s", open, kFxtPeriodNames[i], suffix, close);
}

std::string NameOf(const StockRecord* r)
{
    if (!r)
        return std::string();
    return std::string(r->name, strnlen(r->name, sizeof r->name));
}

// The value and direction texts of a quote strip item against a reference.
COLORREF CompareColour(double v, double reference, bool haveReference)
{
    // The prices are parsed back from texts, so a difference below 0.0001 counts as unchanged.
    // Against a reference of 10.00, 10.12 takes slot 27, 9.90 slot 28 and 10.00 slot 29, which
    // also serves when there is no reference.
    if (!haveReference || std::fabs(v - reference) < 0.0001)
        return SchemeColour(29);
    return SchemeColour(v > reference ? 27 : 28);
}

// The title texts come back move after move: each one is kept laid out, in
// its display form and with its size, per font, so a move only draws it.
class KeptTitleTexts {
public:
    SIZE Draw(CDC* dc, int x, int y, COLORREF colour, const char* text, bool shown)
    {
        if (!dc || !text || !*text)
            return SIZE{0, 0};
        const Entry& e = Find(dc, text, shown);
        dc->SetTextColor(colour);
        dc->TextOut(x, y, e);
        return SIZE{e.extent.cx, e.extent.cy};
    }

private:
    using Entry = CDC::ShapedText;
    struct Font {
        QFont font;
        std::unordered_map<std::string, Entry> texts[2]; // by source, display
    };
    static constexpr size_t kMaxTexts = 4096; // the values at the cursor vary without end

    const Entry& Find(CDC* dc, const char* text, bool shown)
    {
        const QFont& current = dc->currentFont();
        Font* f = nullptr;
        // QFont's equality leaves out the resolve mask, so it is compared as well: fonts that look
        // equal but differ in which attributes were set explicitly are kept apart.
        for (Font& k : m_fonts)
            if (k.font == current && k.font.resolveMask() == current.resolveMask())
                f = &k;
        if (!f) {
            // At most eight fonts are kept; a ninth drops them together with their texts. Clearing
            // comes before push_back, so f points at the entry just added.
            if (m_fonts.size() >= 8)
                m_fonts.clear();
            m_fonts.push_back(Font{current, {}});
            f = &m_fonts.back();
        }
        auto& texts = f->texts[shown ? 1 : 0];
        auto it = texts.find(text);
        if (it != texts.end())
            return it->second;
        // Clearing happens before the new text is added, so the returned reference is to a live
        // entry. It holds until a later call clears the map or the font list, which is why Draw
        // uses it at once.
        if (texts.size() >= kMaxTexts)
            texts.clear();
        return texts.emplace(text, dc->ShapeText(shown ? text : ConvertText(text))).first->second;
    }

    std::vector<Font> m_fonts;
};

KeptTitleTexts& TitleTexts()
{
    static auto* kept = new KeptTitleTexts; // outlives the fonts' teardown at exit
    return *kept;
}

SIZE TitleText(CDC* dc, int x, int y, COLORREF colour, const char* gbk)
{
    return TitleTexts().Draw(dc, x, y, colour, gbk, false);
}

SIZE TitleShown(CDC* dc, int x, int y, COLORREF colour, const char* big5)
{
    return TitleTexts().Draw(dc, x, y, colour, big5, true);
}

} // namespace

void CFxtUnit::DrawPeriodLabel(CDC* dc)
{
    if (!dc || style == US_FXT_MULTI)
        return;
    char text[48];
    PeriodText(text, sizeof text, periodIndex, false);
    CGdiResourceSet& gdi = GdiResources();
    CFont* old = gdi.SelectFont(dc, 1);
    dc->SetBkMode(TRANSPARENT);
    RECT r = geo.periodLabelRect;
    dc->SetTextColor(SchemeColour(kSlotChartText));
    dc->DrawText(ConvertText(text), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    gdi.DrawLineWithPen(dc, geo.periodLabelRect.left, geo.periodLabelRect.bottom - 1, geo.periodLabelRect.right,
                        geo.periodLabelRect.bottom - 1, SchemeColour(kSlotAxes), PS_SOLID, 1);
    gdi.RestoreFont(dc, old);
}

// Each pane's title is drawn into the shared strip and then copied to dc, one pane at a time. A
// negative x takes the last visible bar. toUnitBitmap tells whether the pane rectangles serve as
// they are or need the unit's origin added.
void CFxtUnit::DrawTitleStrips(CDC* dc, int x, int y, int toUnitBitmap)
{
    (void)y;
    if (!dc || data.barCount <= 0 || style == US_FXT_MULTI)
        return;
    const int w = clientRect.right - clientRect.left - FxtShared().valueAxisWidth - 20;
    if (w <= 0)
        return;
    // One strip serves every move: a fresh one would cost its pages each time.
    // Each pane clears the rows of it that it shows before it draws.
    static StripDC* made = nullptr;
    // The static strip is shared by all calls of this method, so it is remade when a unit of
    // another width draws. It has no lock, so the method has to run on one thread.
    if (!made || made->width() != w) {
        delete made;
        made = new StripDC(dc, w, 28);
    }
    if (!made->ok())
        return;
    CDC& strip = *made->dc();
    CGdiResourceSet& gdi = GdiResources();
    const int offset = x < 0 ? geo.visibleCount - 1 : XToBarOffset(x);
    // When this setting is 0 the main pane's title has a second row of 14 pixels for the quote
    // strip, hence a height of 28 below. DrawPaneTitle tests the same setting before it fills that
    // row, so keep the two in step.
    const bool infoRow = UserSettings().FxtShowInfoDlg == 0;
    for (int p = 0; p < geo.paneCount; ++p) {
        if (geo.panes[p].entryCount == 0 || !geo.panes[p].entries[0])
            continue;
        const int h = p == 0 && infoRow ? 28 : 14;
        made->Clear(h);
        gdi.FillBar(&strip, 0, 0, w - 1, h, 6);
        DrawPaneTitle(&strip, p, offset);
        const int ox = toUnitBitmap ? 0 : rect.left, oy = toUnitBitmap ? 0 : rect.top;
        dc->BitBlt(geo.panes[p].paneRect.left + ox, geo.panes[p].paneRect.top + 1 + oy, w, h, &strip, 0, 0, SRCCOPY);
    }
}

void CFxtUnit::DrawPaneTitle(CDC* dc, int pane, int barOffset)
{
    if (!dc || pane < 0 || pane >= geo.paneCount)
        return;
    FxtPane& p = geo.panes[pane];
    // The hit table is emptied ahead of the early returns below, so a pane whose titles have
    // changed keeps no name rectangles from the previous draw.
    p.titleItemCount = 0;
    std::memset(p.titleItems, 0, sizeof p.titleItems);
    int x = 0;
    const COLORREF chartText = SchemeColour(kSlotChartText);
    CGdiResourceSet& gdi = GdiResources();
    char text[kTitleText + 64];
    int k0 = 0;
    // A K-line in the first slot is the pane's own security: its name and bracketed period lead
    // the title, and the formula loop then starts at slot 1 so as not to list it again as an
    // overlay.
    if (p.entries[0] && p.entries[0]->kind == FXK_KLINE) {
        const std::string name = NameOf(RecordOf(EntryStock(p.entries[0])));
        std::snprintf(text, sizeof text, "%s ", name.c_str());
        x = TitleShown(dc, 1, 0, chartText, text).cx - 2;
        PeriodText(text, sizeof text, periodIndex, true);
        x += TitleText(dc, x, 0, chartText, text).cx;
        if (p.entryCount <= 1)
            return;
        k0 = 1;
    }
    if (pane == 0 && !hasOverlay && hasSignalCaption) {
        const FxtSelection& sel = input.selection;
        // Each of the two signal kinds gets at most one icon, for its first entry in the pane, and
        // a lit one while that kind is selected. The caption rectangle is stored along with it, as
        // wide as the 16 pixels that x moves on.
        for (const int kind : {int(FXK_COLORK), int(FXK_TRADESYS)}) {
            const FxtEntry* found = nullptr;
            for (int k = 0; k < p.entryCount && !found; ++k)
                if (p.entries[k] && p.entries[k]->kind == kind)
                    found = p.entries[k];
            if (!found)
                continue;
            const bool lit = sel.selActive && sel.selKind == kind;
            DrawIcon(dc, kind == FXK_COLORK ? (lit ? 741 : 740) : (lit ? 743 : 742), x, -1);
            FxtCaption& c = kind == FXK_COLORK ? colorKCaption : tradeSysCaption;
            c.rect = RECT{x, p.paneRect.top, x + 16, p.paneRect.top + 32};
            x += 16;
        }
    }
    CalcInterface* engine = GetCalcEngine();
    const UserSettingsRecord& s = UserSettings();
    int rotation = 0;
    int overlayNo = 0;
    for (int k = k0; k < p.entryCount; ++k) {
        const FxtEntry* e = p.entries[k];
        if (!e)
            continue;
        if (e->kind == FXK_KLINE) {
            const std::string name = NameOf(RecordOf(EntryStock(e)));
            std::snprintf(text, sizeof text, "[%s]", name.c_str());
            const COLORREF c = CGdiResourceSet::kPalette[(6 + overlayNo++) % 17];
            x += TitleShown(dc, x + 2, 0, c, text).cx + 2;
            continue;
        }
        // Special charts are not looked up in the engine. A zeroed record gets just the name, so
        // its parameter and line counts are 0 and the code below writes the name without values.
        tag_INDEXINFO special{};
        const tag_INDEXINFO* info = nullptr;
        if (e->kind == FXK_SPECIAL) {
            if (e->formulaNo < 0 || e->formulaNo >= kFxtSpecialCharts)
                continue;
            std::memcpy(special.name, kFxtSpecialNames[e->formulaNo],
                        std::min(sizeof special.name - 1, std::strlen(kFxtSpecialNames[e->formulaNo])));
            info = &special;
        } else if (e->kind == FXK_INDICATOR) {
            info = engine ? engine->GetIndexInfo(FXK_INDICATOR, e->formulaNo) : nullptr;
        }
        // Entries of other kinds, such as FXK_GBBQ, arrive here without a record and leave no text
        // in the title.
        if (!info)
            continue;
        char formula[sizeof info->name + 1] = {};
        std::memcpy(formula, info->name, sizeof info->name);
        const bool maName = std::strcmp(formula, "MA") == 0 || std::strcmp(formula, "MA2") == 0;
        const bool volName = std::strcmp(formula, "VOL") == 0;
        // The engine keeps parameter values by period index.
        const int column = CalcPeriodSlot(period);
        const int params = std::min<int>(info->paramCount, CALC_MAX_PARAMS);
        // These formulas show no heading, as their line names carry the parameters. Taking 5 off
        // cancels the 5 pixel gap that the first line adds below.
        if (maName || volName) {
            x -= 5;
        } else {
            std::string prefix;
            if (EntryStock(e) != stockNo)
                prefix = NameOf(RecordOf(EntryStock(e)));
            std::string t = "  ";
            // The security name is display text already: drawn apart.
            int px = x;
            if (!prefix.empty()) {
                px += TitleShown(dc, px + 2, 0, chartText, prefix.c_str()).cx + 2;
                t.clear();
            }
            t += formula;
            if (params > 0) {
                t += "(";
                for (int i = 0; i < params; ++i) {
                    char v[24];
                    // Stored as floats, shown as whole numbers. The clamp keeps large values
                    // within int and within the 24 byte buffer. Parameters 12, 26 and 9 come out
                    // as "(12,26,9) ".
                    const float value = info->params[i].value[column];
                    std::snprintf(v, sizeof v, i + 1 < params ? "%d," : "%d) ",
                                  static_cast<int>(std::clamp(static_cast<double>(value), -1e9, 1e9)));
                    t += v;
                }
            }
            x = px + TitleText(dc, px, 0, chartText, t.c_str()).cx;
        }
        // A valid cursor index wins over the offset passed in. Without one the bar is counted from
        // the first visible one, so firstVisible 200 and offset 15 read bar 215.
        const int bar = input.cursorIndex >= 0 && input.cursorIndex < data.barCount ? input.cursorIndex
                                                                                    : geo.firstVisible + barOffset;
        const int lines = std::min<int>({e->lineCount, info->lineCount, kFxtLines});
        for (int j = 0; j < lines; ++j) {
            char lineName[24] = {};
            std::memcpy(lineName, info->lines[j].name, sizeof info->lines[j].name);
            if (info->type == 0 && maName && j < params)
                std::snprintf(lineName, sizeof lineName, "MA%.0f", static_cast<double>(info->params[j].value[column]));
            else if (info->type == 0 && volName && j >= 1 && j - 1 < params)
                std::snprintf(lineName, sizeof lineName, "MA%.0f",
                              static_cast<double>(info->params[j - 1].value[column]));
            const int marker = LineMarker(e, j);
            const float v = e->Value(j, bar);
            int direction = 0;
            // A marker line has no value text. The empty string draws with zero width, so its hit
            // rectangle is empty, though x still moves on by 5.
            if (marker != 0) {
                text[0] = 0;
            } else if (!Valid(v)) {
                std::snprintf(text, kTitleText + 1, "%s:-", lineName);
            } else {
                // Values are left-aligned in eight columns, so 12.34 is followed by three blanks
                // and the next item shifts less as the digits change.
                std::snprintf(text, kTitleText + 1, priceDecimals == 3 ? "%s:%-8.3f" : "%s:%-8.2f", lineName,
                              static_cast<double>(v));
                const float before = bar > 0 ? e->Value(j, bar - 1) : CalcInvalidValue();
                if (bar > 0 && Valid(before)) {
                    if (v > before + 0.0001)
                        direction = 1;
                    else if (v <= before - 0.0001)
                        direction = -1;
                }
            }
            const COLORREF given = OwnLineColour(info, j);
            const COLORREF c = given != CLR_INVALID ? given : IndicatorColour(rotation);
            const int left = x + 5;
            x += 5 + TitleText(dc, left, 0, c, text).cx;
            // Lines past kFxtTitleItems are still drawn but get no hit rectangle. The right edge
            // is taken before the arrow below is added, so the arrow lies outside it.
            if (p.titleItemCount < kFxtTitleItems) {
                FxtTitleItem& item = p.titleItems[p.titleItemCount++];
                item.entry = static_cast<int16_t>(k);
                item.line = static_cast<uint8_t>(j);
                item.left = left;
                item.top = 0;
                item.right = x;
                item.bottom = 32;
            }
            // Without an overlay, lines of these draw types or markers use up no rotation colour,
            // so the next line is offered the same one. With an overlay the rotation moves on for
            // every line.
            const int drawType = info->lines[j].drawType;
            if (hasOverlay || !(drawType == 1 || drawType == 2 || drawType == 8 || marker == 2 || marker == 3))
                ++rotation;
            if (s.HasZBFlag && direction != 0) {
                CFont* old = gdi.SelectFont(dc, 3);
                const char* arrow = direction > 0 ? "↑" : "↓";
                x += TitleText(dc, x - 3, direction > 0 ? -1 : -2,
                                        SchemeColour(direction > 0 ? kSlotRising : kSlotFalling), arrow)
                         .cx -
                     5;
                gdi.RestoreFont(dc, old);
            }
        }
    }

    // The quote strip, in the second row, from the bar texts when they are
    // this security's (they are display text already; the labels are not).
    if (pane != 0 || s.FxtShowInfoDlg != 0 || !stock)
        return;
    const BarInfoTextSet& t = barTexts;
    char own[sizeof stock->name + 1] = {};
    std::memcpy(own, stock->name, sizeof stock->name);
    // barTexts may hold the texts of another security, so the strip is drawn just when its name
    // matches the bound one.
    if (std::strncmp(t.name, own, sizeof t.name) != 0)
        return;
    const int row = 14;
    int qx = 1;
    int gap = 4;
    // Labels go through the conversion, values do not. The first piece, the time, is followed by 4
    // pixels and later ones by 3.
    auto piece = [&](const char* label, const char* value, COLORREF c) {
        qx += TitleText(dc, qx, row, c, label).cx;
        qx += TitleShown(dc, qx, row, c, value).cx + gap;
        gap = 3;
    };
    auto fieldText = [](const char (&field)[20]) { return std::string(field, strnlen(field, sizeof field)); };
    const std::string reference = fieldText(t.reference);
    // An empty or unparsable reference yields 0, which turns haveRef off and gives the four prices
    // the neutral colour.
    const double ref = std::atof(reference.c_str());
    const bool haveRef = !reference.empty() && ref > 0.0001;
    piece("", fieldText(t.time).c_str(), chartText);
    const struct {
        const char* label;
        const char (&field)[20];
    } prices[4] = {{"开", t.open}, {"高", t.high}, {"低", t.low}, {"收", t.close}};
    for (const auto& pr : prices) {
        const std::string v = fieldText(pr.field);
        piece(pr.label, v.c_str(), CompareColour(std::atof(v.c_str()), ref, haveRef));
    }
    piece("量", fieldText(t.volume).c_str(), SchemeColour(kSlotVolume));
    piece("额", fieldText(t.amount[0] ? t.amount : t.amountCount).c_str(), chartText);
    const std::string change = fieldText(t.change), percent = fieldText(t.changePercent);
    if (!change.empty()) {
        const std::string both = change + "(" + percent + ")";
        piece("幅", both.c_str(), CompareColour(std::atof(percent.c_str()), 0, true));
    } else {
        piece("幅-", "", chartText);
    }
    const std::string amplitude = fieldText(t.amplitude);
    piece(amplitude.empty() ? "振-" : "振", amplitude.c_str(), chartText);
    // Turnover and free float are left out when empty, unlike the change and the amplitude, which
    // then show a dash.
    if (t.turnover[0])
        piece("换", fieldText(t.turnover).c_str(), chartText);
    if (t.freeFloat[0])
        piece("流通", fieldText(t.freeFloat).c_str(), chartText);
}
