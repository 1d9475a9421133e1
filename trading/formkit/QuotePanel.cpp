#include "trading/formkit/QuotePanel.h"

#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/FormBase.h"
#include "trading/formkit/FormState.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/FinanceSummary.h"
#include "trading/link/TradeText.h"
#include "trading/shell/LinkStatic.h"

namespace formkit {

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kSchemeColour = COLORREF(-1);

float FieldFloat(const COrdicom& rows, int id)
{
    char text[64] = {};
    rows.GetItemValueFromID(id, text, sizeof(text), 0);
    return float(std::atof(text));
}

std::string FieldText(const COrdicom& rows, int id, int size = 64)
{
    std::string text(size_t(size) + 1, '\0');
    rows.GetItemValueFromID(id, text.data(), size + 1, 0);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string Format(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, v);
    return text;
}

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

const QuotePanelIds& OrderFormQuoteIds()
{
    static const QuotePanelIds ids = [] {
        QuotePanelIds i;
        // ask 1 .. ask 5
        i.ask[0] = {0, 1215, 1223, 1219};
        i.ask[1] = {0, 1214, 1224, 1226};
        i.ask[2] = {0, 1213, 1225, 1227};
        i.ask[3] = {1508, 1233, 1530, 1531};
        i.ask[4] = {1509, 1526, 1527, 1528};
        // bid 1 .. bid 5
        i.bid[0] = {0, 1216, 1220, 1228};
        i.bid[1] = {0, 1217, 1221, 1229};
        i.bid[2] = {0, 1218, 1222, 1230};
        i.bid[3] = {1510, 1532, 1533, 1534};
        i.bid[4] = {1511, 1535, 1536, 1537};
        i.group = 1366;
        i.last = 1336;
        i.lastLabel = 1426;
        i.close = 1232;
        i.limitUp = 1211;
        i.limitDown = 1212;
        i.changeRate = 1816;
        i.change = 1081;
        i.bondBox = 1690;
        i.fullPrice = 1080;
        i.fullLabel = 1678;
        i.interest = 1078;
        i.interestLabel = 1679;
        i.settleLabel = 1013;
        i.settle = 1552;
        i.settleUnit = 1553;
        i.summaryBox = 1474;
        i.summaryText = 1473;
        return i;
    }();
    return ids;
}

void ReadQuoteLine(const COrdicom& rows, QuoteData& q)
{
    q = QuoteData {};
    q.close = FieldFloat(rows, 946);
    q.last = FieldFloat(rows, 949);
    q.interest = FieldFloat(rows, 948);
    for (int i = 0; i < 5; ++i) {
        q.bidPrice[i] = FieldFloat(rows, 910 + i);
        q.bidVolume[i] = float(std::atol(FieldText(rows, 900 + i).c_str()));
        q.askPrice[i] = FieldFloat(rows, 930 + i);
        q.askVolume[i] = float(std::atol(FieldText(rows, 920 + i).c_str()));
    }
    q.limitsInQuote = std::atoi(FieldText(rows, 956).c_str());
    q.limitUp = FieldText(rows, 940);
    q.limitDown = FieldText(rows, 941);
    q.changeRate = FieldText(rows, 954);
    q.change = FieldText(rows, 955);
    // At most 8 characters of the name, cut at a whole character.
    const std::string name = FieldText(rows, 141, 200);
    size_t end = 0;
    int chars = 0;
    while (end < name.size() && chars < 8) {
        end += (static_cast<unsigned char>(name[end]) >= 0x81 && end + 1 < name.size()) ? 2 : 1;
        ++chars;
    }
    q.name = name.substr(0, end);
}

float LargestVolume(const QuoteData& q, int* which)
{
    float largest = 0;
    int at = -1;
    for (int i = 0; i < 5; ++i) {
        if (q.bidVolume[i] > largest) {
            largest = q.bidVolume[i];
            at = i;
        }
        if (q.askVolume[i] > largest) {
            largest = q.askVolume[i];
            at = 5 + i;
        }
    }
    if (which)
        *which = at;
    return largest;
}

int BarWidth(float volume, float largest, int placeWidth)
{
    if (largest <= 0 || volume <= 0 || placeWidth <= 0)
        return 0;
    return int(double(volume) / double(largest) * placeWidth);
}

float ProposedPrice(const QuoteData& q, int index)
{
    float price = 0;
    if (index >= 0 && index <= 4)
        price = q.askPrice[4 - index];
    else if (index >= 5 && index <= 9)
        price = q.bidPrice[index - 5];
    if (price == 0) {
        // The last price, else the previous close.
        if (q.last > 0.001f)
            price = q.last;
        else if (q.close > 0.001f)
            price = q.close;
    }
    return price;
}

COLORREF PriceColour(float price, float close)
{
    if (price > close)
        return kRed;
    if (price < close)
        return kGreen;
    return kBlack;
}

QuoteLimits ComputeLimits(const std::string& name, const std::string& code, int market, float close, int bondKind)
{
    QuoteLimits l;
    if (bondKind >= 0) {
        l.up = 99999.99f;
        l.down = 0.01f;
        return l;
    }
    l.up = CalcOrderLimitPrice(name.c_str(), code.c_str(), market, close, 1);
    l.down = CalcOrderLimitPrice(name.c_str(), code.c_str(), market, close, 0);
    return l;
}

std::string ChangeRateText(float last, float close, const char* format)
{
    if (!(close > 0.01f && last > 0.01f))
        return {};
    return Format(format, (double(last) - close) / close * 100.0) + "%";
}

std::string ChangeText(float last, float close, const char* format)
{
    if (!(close > 0.01f && last > 0.01f))
        return {};
    return Format(format, double(last) - close);
}

std::string PriceText(float value, const char* format)
{
    return value > 0 ? Format(format, value) : std::string();
}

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
    m_data = QuoteData {};
    m_limits = QuoteLimits {};
    m_largest = 0;
    m_barsValid = false;
    Colour();
    m_form.update();
}

void QuotePanel::Show(const QuoteData& q, const CodeFacts& f)
{
    m_data = q;
    for (int i = 0; i < 5; ++i) {
        m_form.SetItemText(m_ids.ask[i].price, PriceText(q.askPrice[i], f.format));
        m_form.SetItemText(m_ids.bid[i].price, PriceText(q.bidPrice[i], f.format));
        m_form.SetItemText(m_ids.ask[i].volume, q.askVolume[i] > 0 ? Format("%.0f", q.askVolume[i]) : std::string());
        m_form.SetItemText(m_ids.bid[i].volume, q.bidVolume[i] > 0 ? Format("%.0f", q.bidVolume[i]) : std::string());
    }
    m_largest = LargestVolume(q);
    m_form.SetItemText(m_ids.close, PriceText(q.close, f.format));
    m_form.SetItemText(m_ids.last, PriceText(q.last, f.format));
    if (f.netPrice) {
        m_form.SetItemText(m_ids.fullPrice, Format(f.format, double(q.interest) + q.last));
        m_form.SetItemText(m_ids.interest, Format(f.format, q.interest));
    }
    m_limits = ComputeLimits(q.name, f.code, f.market, q.close, f.bondKind);
    if (q.limitsInQuote) {
        m_form.SetItemText(m_ids.limitUp, q.limitUp);
        m_form.SetItemText(m_ids.limitDown, q.limitDown);
        m_form.SetItemText(m_ids.changeRate, q.changeRate);
        m_form.SetItemText(m_ids.change, q.change);
    } else {
        m_form.SetItemText(m_ids.limitUp, f.noLimit ? std::string() : PriceText(m_limits.up, f.format));
        m_form.SetItemText(m_ids.limitDown, f.noLimit ? std::string() : PriceText(m_limits.down, f.format));
        m_form.SetItemText(m_ids.changeRate, ChangeRateText(q.last, q.close, f.format));
        m_form.SetItemText(m_ids.change, ChangeText(q.last, q.close, f.format));
    }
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
            return kRed;
        if (id == m_ids.ask[i].volume)
            return kBlue;
    }
    if (id == m_ids.last || id == m_ids.change || id == m_ids.changeRate)
        return PriceColour(m_data.last, close);
    if (id == m_ids.limitUp)
        return kRed;
    if (id == m_ids.limitDown)
        return kGreen;
    if (id == m_ids.close)
        return kBlack;
    return kSchemeColour;
}

void QuotePanel::Colour()
{
    auto paint = [&](int id) {
        if (auto* s = dynamic_cast<CLinkStatic*>(m_form.item(id))) {
            const COLORREF c = TextColourOf(id);
            s->SetTextColour(c == kSchemeColour ? kBlack : c);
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
                painter.fillRect(QRect(r.left(), r.top() + 2, w, r.height() - 2), ToQColor(side == 0 ? kRed : kBlue));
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
    m_summaryCode.clear();
    m_form.SetItemText(m_ids.summaryText, {});
}

void QuotePanel::MakeSummary(const std::string& code, int market, float lastPrice)
{
    if (!Shell().financeTableAvailable || code.empty() || code == m_summaryCode)
        return;
    m_summaryCode = code;
    BaseFinanceRecord record;
    record.SetCode(code.c_str(), market);
    std::string text;
    FormatFinanceSummary(record, lastPrice, text);
    // The summary comes in display form already.
    m_form.SetItemText(m_ids.summaryText, ConvertToGbkText(text.c_str()));
}

} // namespace formkit
