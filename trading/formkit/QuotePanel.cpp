/*
 * Shows a stock quote on an order form and paints its volume bars. Ask sends the request, Read
 * turns the answer into a QuoteData, and Present shows it and adds the finance summary; ShowNone
 * stands in when there is no quote. Show keeps the quote, the limits and the largest volume in
 * members, and Colour and PaintBars work from these, so a later repaint needs no new answer. The
 * Place functions create the controls whose ids and geometry the panel relies on.
 */
#include "trading/formkit/QuotePanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/FormBase.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/FinanceSummary.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"

namespace formkit {

namespace {

constexpr COLORREF kPanelRed = RGB(255, 0, 0);
constexpr COLORREF kPanelGreen = RGB(0, 128, 0);
constexpr COLORREF kPanelBlue = RGB(0, 0, 255);
constexpr COLORREF kPanelBlack = RGB(0, 0, 0);
// All bits are set, which RGB() can't produce because it leaves the top byte 0, so this marker
// can't be mistaken for a real colour.
constexpr COLORREF kSchemeColour = COLORREF(-1);
constexpr COLORREF kOverlaySeparator = RGB(90, 143, 233);

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

QuotePanel::QuotePanel(FormBase& form, const QuotePanelIds& ids) : m_form(form), m_ids(ids) {}

void QuotePanel::Clear()
{
    for (const QuoteLevelIds* levels : {m_ids.ask, m_ids.bid})
        for (int i = 0; i < 5; ++i) {
            m_form.SetItemText(levels[i].price, {});
            m_form.SetItemText(levels[i].volume, {});
        }
    for (int id : {m_ids.last, m_ids.close, m_ids.limitUp, m_ids.limitDown, m_ids.change, m_ids.changeRate,
                   m_ids.settle, m_ids.fullPrice, m_ids.interest})
        m_form.SetItemText(id, {});
    // The stored quote is reset before Colour(), which reads it, and the bars are marked invalid
    // before the repaint. The summary text and its code are left alone; ResetSummary() handles
    // those.
    m_data = QuoteData {};
    m_limits = QuoteLimits {};
    m_largest = 0;
    m_barsValid = false;
    Colour();
    m_form.update();
}

void QuotePanel::Show(const QuoteData& q, const CodeFacts& f)
{
    // Stored first because Colour(), called at the end, compares prices from m_data and not from
    // the argument.
    m_data = q;
    for (int i = 0; i < 5; ++i) {
        m_form.SetItemText(m_ids.ask[i].price, PriceText(q.askPrice[i], f.format));
        m_form.SetItemText(m_ids.bid[i].price, PriceText(q.bidPrice[i], f.format));
        m_form.SetItemText(m_ids.ask[i].volume, q.askVolume[i] > 0 ? FormatValue("%.0f", q.askVolume[i]) : std::string());
        m_form.SetItemText(m_ids.bid[i].volume, q.bidVolume[i] > 0 ? FormatValue("%.0f", q.bidVolume[i]) : std::string());
    }
    m_largest = LargestVolume(q);
    m_form.SetItemText(m_ids.close, PriceText(q.close, f.format));
    m_form.SetItemText(m_ids.last, PriceText(q.last, f.format));
    // For a net-price bond the last price excludes interest, so the full price is the sum: 98.50
    // net and 1.25 interest give 99.75. For other codes these two texts are not written and keep
    // what they held.
    if (f.netPrice) {
        m_form.SetItemText(m_ids.fullPrice, FormatValue(f.format, double(q.interest) + q.last));
        m_form.SetItemText(m_ids.interest, FormatValue(f.format, q.interest));
    }
    // Computed even when the quote brings its own limit texts, so Limits() follows the code's
    // rules and can differ from the texts on screen.
    m_limits = ComputeLimits(q.name, f.code, f.market, q.close, f.bondKind);
    if (q.limitsInQuote) {
        m_form.SetItemText(m_ids.limitUp, q.limitUp);
        m_form.SetItemText(m_ids.limitDown, q.limitDown);
        m_form.SetItemText(m_ids.changeRate, q.changeRate);
        m_form.SetItemText(m_ids.change, q.change);
    } else {
        // Without a price limit the texts stay empty, but m_limits still holds the computed
        // values.
        m_form.SetItemText(m_ids.limitUp, f.noLimit ? std::string() : PriceText(m_limits.up, f.format));
        m_form.SetItemText(m_ids.limitDown, f.noLimit ? std::string() : PriceText(m_limits.down, f.format));
        m_form.SetItemText(m_ids.changeRate, ChangeRateText(q.last, q.close, f.format));
        m_form.SetItemText(m_ids.change, ChangeText(q.last, q.close, f.format));
    }
    // With all ten volumes at 0 there is no scale for the bars, and PaintBars then fills just the
    // background.
    m_barsValid = m_largest > 0;
    Colour();
    m_form.update();
}

COLORREF QuotePanel::TextColourOf(int id) const
{
    const float close = m_data.close;
    for (int i = 0; i < 5; ++i) {
        if (id == m_ids.ask[i].price)
            return PriceColour(m_data.askPrice[i], close);
        if (id == m_ids.bid[i].price)
            return PriceColour(m_data.bidPrice[i], close);
        if (id == m_ids.bid[i].volume)
            return kPanelRed;
        if (id == m_ids.ask[i].volume)
            return kPanelBlue;
    }
    // Change and change rate take their colour from the last price, not from their own text: last
    // 10.50 against close 10.00 makes all three red.
    if (id == m_ids.last || id == m_ids.change || id == m_ids.changeRate)
        return PriceColour(m_data.last, close);
    if (id == m_ids.limitUp)
        return kPanelRed;
    if (id == m_ids.limitDown)
        return kPanelGreen;
    if (id == m_ids.close)
        return kPanelBlack;
    return kSchemeColour;
}

void QuotePanel::Colour()
{
    auto paint = [&](int id) {
        // An id with no control, or with one of another class, is passed over, so a form may leave
        // out parts of the panel.
        if (auto* s = dynamic_cast<CLinkStatic*>(m_form.item(id))) {
            const COLORREF c = TextColourOf(id);
            // The marker is no drawable colour, so it is replaced by black before it reaches the
            // control.
            s->SetTextColour(c == kSchemeColour ? kPanelBlack : c);
            // Statics stand on the form's own background.
            s->setAutoFillBackground(false);
        }
    };
    for (int i = 0; i < 5; ++i)
        for (int id : {m_ids.ask[i].price, m_ids.bid[i].price, m_ids.ask[i].volume, m_ids.bid[i].volume})
            paint(id);
    for (int id : {m_ids.last, m_ids.change, m_ids.changeRate, m_ids.limitUp, m_ids.limitDown, m_ids.close})
        paint(id);
}

// Each place is filled with the background first, which removes the previous bar even when the new
// one is shorter or the bars are invalid. The bar then grows from the left edge: volume 300 with a
// largest of 1200 in a place 84 wide gives 21 pixels. Its top 2 pixels stay free, so a place 18
// high holds a bar of 16.
void QuotePanel::PaintBars(QPainter& painter, COLORREF background) const
{
    for (int side = 0; side < 2; ++side) {
        const QuoteLevelIds* levels = side == 0 ? m_ids.bid : m_ids.ask;
        const float* volumes = side == 0 ? m_data.bidVolume : m_data.askVolume;
        for (int i = 0; i < 5; ++i) {
            const QWidget* place = m_form.item(levels[i].bar);
            if (!place)
                continue;
            const QRect r = place->geometry();
            painter.fillRect(r, ToQColor(background));
            if (!m_barsValid)
                continue;
            const int w = BarWidth(volumes[i], m_largest, r.width());
            if (w > 0 && r.height() > 2)
                painter.fillRect(QRect(r.left(), r.top() + 2, w, r.height() - 2), ToQColor(side == 0 ? kPanelRed : kPanelBlue));
        }
    }
}

void QuotePanel::SetNetPriceMode(bool on, bool showSettlement)
{
    m_form.SetItemText(m_ids.lastLabel, on ? "净价:" : "现价:");
    for (int id : {m_ids.bondBox, m_ids.fullLabel, m_ids.interestLabel, m_ids.fullPrice, m_ids.interest})
        m_form.ShowItem(id, on);
    for (int id : {m_ids.settleLabel, m_ids.settle, m_ids.settleUnit})
        m_form.ShowItem(id, on && showSettlement);
}

void QuotePanel::ResetSummary()
{
    // Forgetting the code lets the next MakeSummary build the text again, even for the same code.
    m_summaryCode.clear();
    m_form.SetItemText(m_ids.summaryText, {});
}

void QuotePanel::MakeSummary(const std::string& code, int market, float lastPrice)
{
    // While the table is unavailable the code is not remembered, so a later call tries again. Once
    // a summary is made, calls with the same code return here and their price is not used. An
    // empty code leaves the shown text in place.
    if (!FinanceTableAvailable() || code.empty() || code == m_summaryCode)
        return;
    m_summaryCode = code;
    BaseFinanceRecord record;
    record.SetCode(code.c_str(), market);
    std::string text;
    FormatFinanceSummary(record, lastPrice, text);
    // The summary comes in display form already.
    m_form.SetItemText(m_ids.summaryText, ConvertToGbkText(text.c_str()));
}

void PlaceQuotePanel(FormBase& form, const QuotePanelIds& q, int dash1, int dash2, bool rateFirst)
{
    auto label = [&](int id, const char16_t* text, int x, int y, int w) { return form.PlaceLabel(id, text, x, y, w); };
    auto value = [&](int id, int x, int y, int w) { return form.PlaceValue(id, x, y, w); };
    const int gx = 300, gw = 270;
    // Lowered in the stacking order so that the box stays behind the controls laid over it.
    form.Place(q.group, new QGroupBox, gx, 26, gw, 300)->lower();
    static const char16_t* askNames[5] = {u"賣一:", u"賣二:", u"賣三:", u"賣四:", u"賣五:"};
    static const char16_t* bidNames[5] = {u"買一:", u"買二:", u"買三:", u"買四:", u"買五:"};
    auto level = [&](const QuoteLevelIds& ids, const char16_t* name, int ly) {
        label(ids.label, name, gx + 8, ly, 40);
        value(ids.price, gx + 48, ly, 62);
        // An empty label that reserves the bar's rectangle; PaintBars reads its geometry, so
        // resizing it resizes the bar.
        form.Place(ids.bar, new QLabel, gx + 112, ly, 84, 18);
        value(ids.volume, gx + 198, ly, 66)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    // ly runs down the panel: asks from 42 in steps of 19, dash1 at 137, bids from 145, dash2 at
    // 240, then the price rows at 248, 268 and 288. An added row shifts all that follow and must
    // still fit the group, which ends at 326.
    int ly = 42;
    // Counts down so that ask 1 lands just above the separator, with bid 1 just below it.
    for (int i = 4; i >= 0; --i, ly += 19)
        level(q.ask[i], askNames[i], ly);
    form.Place(dash1, new QLabel, gx + 8, ly, gw - 16, 6);
    ly += 8;
    for (int i = 0; i < 5; ++i, ly += 19)
        level(q.bid[i], bidNames[i], ly);
    form.Place(dash2, new QLabel, gx + 8, ly, gw - 16, 6);
    ly += 8;
    label(q.lastLabel, u"現價:", gx + 8, ly, 40);
    value(q.last, gx + 48, ly, 80);
    // Captions with id 0 are not changed after placing. The last price's caption has a real id
    // because SetNetPriceMode rewrites it.
    label(0, u"昨收:", gx + 138, ly, 40);
    value(q.close, gx + 178, ly, 80);
    ly += 20;
    label(0, u"漲停:", gx + 8, ly, 40);
    value(q.limitUp, gx + 48, ly, 80);
    label(0, u"跌停:", gx + 138, ly, 40);
    value(q.limitDown, gx + 178, ly, 80);
    ly += 20;
    // The forms differ in which of change and change rate comes first (and
    // so in the order the two are made).
    auto rate = [&](int x) {
        label(0, u"漲幅:", x, ly, 40);
        value(q.changeRate, x + 40, ly, 80);
    };
    auto change = [&](int x) {
        label(0, u"漲跌:", x, ly, 40);
        value(q.change, x + 40, ly, 80);
    };
    if (rateFirst) {
        rate(gx + 8);
        change(gx + 138);
    } else {
        change(gx + 8);
        rate(gx + 138);
    }
    form.Place(q.summaryBox, new QGroupBox, gx + gw + 8, 26, 220, 300);
    form.Place(q.summaryText, new QTextEdit, gx + gw + 14, 42, 208, 278)->setReadOnly(true);
}

void PaintOrderOverlay(QWidget* overlay, FormBase& form, const char* title, COLORREF titleColour, int dash1,
                       int dash2, const QuotePanel& panel)
{
    QPainter p(overlay);
    const QFont font = TitleFont();
    p.setFont(font);
    p.setPen(ToQColor(titleColour));
    // drawText takes the baseline, so the font's ascent is added to put the top of the text 2
    // pixels below the edge.
    p.drawText(QPoint(40, 2 + QFontMetrics(font).ascent()), wtshell::DisplayText(title));
    p.setPen(QPen(ToQColor(kOverlaySeparator), 1));
    for (int id : {dash1, dash2})
        if (const QWidget* w = form.item(id)) {
            // The geometry is relative to the widget's parent, so the overlay must share the
            // form's origin for the lines and bars to meet their places.
            const QRect r = w->geometry();
            const int y = r.top() + r.height() / 2;
            p.drawLine(r.left(), y, r.right(), y);
        }
    panel.PaintBars(p, wtshell::SchemeColour(1));
}

void PlaceBondBox(FormBase& form, const QuotePanelIds& q, int x, int y)
{
    form.Place(q.bondBox, new QGroupBox, x - 6, y, 270, 56);
    form.PlaceLabel(q.fullLabel, u"全價:", x, y + 16, 40);
    form.PlaceValue(q.fullPrice, x + 42, y + 16, 80);
    form.PlaceLabel(q.interestLabel, u"利息:", x + 132, y + 16, 40);
    form.PlaceValue(q.interest, x + 174, y + 16, 80);
}

bool QuotePanel::Ask(int marketType, const std::string& code, int functionId)
{
    // Marked as in flight before sending; a missing request object or a result of 0 or below
    // clears the mark again, so QuoteDue() doesn't wait for an answer that won't come. After a
    // successful send the caller must call QuoteAnswered(), as Read, Present and ShowNone don't.
    QuoteAsked();
    const int sent = g_linkState.request ? g_linkState.request->SendQueryQuote(m_form.GetSafeHwnd(), marketType,
                                                                               code.c_str(), short(functionId), 0, 0, 0)
                                         : 0;
    if (sent > 0)
        return true;
    QuoteAnswered();
    return false;
}

void QuotePanel::Read(const COrdicom& rows, int nameId, QuoteData& q, std::string& received)
{
    // Reads whichever line the rows stand on, so the caller must have moved to the right one.
    ReadQuoteLine(rows, q);
    // A name already on the form is kept, and received is then left unchanged.
    if (m_form.ItemText(nameId).empty()) {
        received = q.name;
        m_form.SetItemText(nameId, q.name);
    }
}

void QuotePanel::Present(const QuoteData& q, const CodeFacts& facts, int nameId)
{
    Show(q, facts);
    // Read may be what fills the name, so it has to run before this for the summary to appear.
    if (!m_form.ItemText(nameId).empty())
        MakeSummary(facts.code, facts.market, q.last);
}

void QuotePanel::ShowNone(const std::string& code, int market)
{
    // Clear() leaves the summary alone, so a code whose summary is already shown keeps it.
    Clear();
    MakeSummary(code, market, 0);
}

} // namespace formkit
