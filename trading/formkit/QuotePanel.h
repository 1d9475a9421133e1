#pragma once
// The quote panel of the order forms: five ask and five bid levels with
// their volume bars, last price, previous close, limits, change and change
// rate, the rows of bonds quoted at net price and the finance summary, fed
// by the answer 103 of WT 102. Each form passes its control ids.

#include <cstdint>
#include <string>

#include "platform/gdi/Gdi.h"

class COrdicom;
class QPainter;
class QWidget;

namespace formkit {

class FormBase;
class QuotePanel;

// One level row: its label, price, the hidden place of its volume bar and
// its volume.
struct QuoteLevelIds {
    int label = 0, price = 0, bar = 0, volume = 0;
};

struct QuotePanelIds {
    QuoteLevelIds ask[5]; // ask 1 to ask 5
    QuoteLevelIds bid[5]; // bid 1 to bid 5
    int group = 0;
    int last = 0, lastLabel = 0, close = 0, limitUp = 0, limitDown = 0, changeRate = 0, change = 0;
    int bondBox = 0, fullPrice = 0, fullLabel = 0, interest = 0, interestLabel = 0;
    int settleLabel = 0, settle = 0, settleUnit = 0;
    int summaryBox = 0, summaryText = 0;
};
// The order forms' panels: three sets of level and price ids (the sell
// forms', the buy forms' and the batch sell form's), the buy set in three
// variants.
enum class QuoteLayout {
    Sell,     // the sell forms: row labels of levels 4 and 5, settlement row
    Buy,      // the buy form: settlement row
    Exercise, // the warrant exercise form: no settlement row
    Fund,     // the fund forms: row labels, no settlement row
    Lots,     // the batch sell form: settlement row
};
const QuotePanelIds& OrderQuoteIds(QuoteLayout layout);
// The ids of the stock order forms' panel (the sell set).
inline const QuotePanelIds& OrderFormQuoteIds()
{
    return OrderQuoteIds(QuoteLayout::Sell);
}

// What the panel reads of line 1 of answer 103.
struct QuoteData {
    float close = 0, last = 0, interest = 0;
    float bidPrice[5] = {}, askPrice[5] = {};
    float bidVolume[5] = {}, askVolume[5] = {};
    int limitsInQuote = 0; // field 956
    std::string limitUp, limitDown, changeRate, change; // 940, 941, 954, 955 as sent
    std::string name;                                   // 141, at most 8 characters
};
// Reads the current line of an opened answer.
void ReadQuoteLine(const COrdicom& rows, QuoteData& out);

// The largest of the ten volumes, compared in the order bid 1, ask 1,
// bid 2, ask 2, ...: a later level wins only when strictly larger.
// *which gets 0..4 for bids, 5..9 for asks, -1 when all are 0.
float LargestVolume(const QuoteData& q, int* which = nullptr);
// Bar width of a level: volume / largest x place width (0 when largest is 0).
int BarWidth(float volume, float largest, int placeWidth);

// The price of an [AUTOTRACE] index: 0..4 ask 5 to ask 1, 5..9 bid 1 to
// bid 5, 10 the last price (else the previous close, both above 0.001).
// An index outside 0..10 takes the last price; a level of 0 falls back to
// the last price and then the previous close; 0 when nothing is known.
float ProposedPrice(const QuoteData& q, int index);

// Red above the previous close, black equal, green below.
COLORREF PriceColour(float price, float close);

// The limits the order checks use: from the code's rules, for bond and
// repo codes (bond kind 0 or above) 99999.99 and 0.01.
struct QuoteLimits {
    float up = 0, down = 0;
};
QuoteLimits ComputeLimits(const std::string& name, const std::string& code, int market, float close, int bondKind);

// Change rate "%.2f%%" and change in the price format, empty unless both
// prices are above 0.01.
std::string ChangeRateText(float last, float close, const char* format);
std::string ChangeText(float last, float close, const char* format);
// A value in the format, empty when not above 0.
std::string PriceText(float value, const char* format);

// Places the panel's controls on an order form: the group at the right of
// the entry rows, asks 5 to 1, the separator dash1, bids 1 to 5, the
// separator dash2, the prices and the summary box beside the group;
// rateFirst puts the change rate before the change.
void PlaceQuotePanel(FormBase& form, const QuotePanelIds& q, int dash1, int dash2, bool rateFirst);
// The box of the bonds quoted at net price (full price, interest), its
// labels starting at x, its top at y.
void PlaceBondBox(FormBase& form, const QuotePanelIds& q, int x, int y);

// Paints an order form's overlay: the title (GBK) in its colour at the top
// left, the two separators across their places, the panel's bars.
void PaintOrderOverlay(QWidget* overlay, FormBase& form, const char* title, COLORREF titleColour, int dash1,
                       int dash2, const QuotePanel& panel);

// The panel bound to a form's statics.
class QuotePanel {
public:
    QuotePanel(FormBase& form, const QuotePanelIds& ids);

    // Empties every text, makes the bars invalid and repaints.
    void Clear();
    // Shows an answer. The code's facts come from the form.
    struct CodeFacts {
        std::string code;
        int market = 0;
        int bondKind = -1;
        bool noLimit = false; // codes "58", "03", "08"
        bool netPrice = false;
        const char* format = "%.2f";
    };
    void Show(const QuoteData& q, const CodeFacts& facts);

    const QuoteData& Data() const { return m_data; }
    const QuotePanelIds& Ids() const { return m_ids; }
    float Largest() const { return m_largest; }
    bool BarsValid() const { return m_barsValid; }
    // The limit texts shown (the checks read them) and the limits computed.
    const QuoteLimits& Limits() const { return m_limits; }
    // The colour of a panel static, -1 (as COLORREF) for the scheme's.
    COLORREF TextColourOf(int id) const;
    // Paints the ten bars into their places (form coordinates).
    void PaintBars(QPainter& painter, COLORREF background) const;

    // Net-price rows: on shows "净价:" and the bond box, the settlement row
    // only when settlement is shown ([GZ] GZLXXS 1).
    void SetNetPriceMode(bool on, bool showSettlement);

    // The finance summary: made once per code while the table exists.
    void ResetSummary();
    void MakeSummary(const std::string& code, int market, float lastPrice);

    // Asks for the code's quote (WT 102, one in flight at a time); false
    // when it could not be sent, and then no answer is awaited.
    bool Ask(int marketType, const std::string& code, int functionId);
    // Reads line 1 of an opened answer 103; the name goes into the form's
    // name static while that is empty (received takes it then).
    void Read(const COrdicom& rows, int nameId, QuoteData& q, std::string& received);
    // Shows an answer and, once the form shows a name, the code's summary.
    void Present(const QuoteData& q, const CodeFacts& facts, int nameId);
    // No quote to show: the panel empties, the summary goes without a price.
    void ShowNone(const std::string& code, int market);

    // Timer 80: one quote in flight.
    void QuoteAsked() { m_answered = false; }
    void QuoteAnswered() { m_answered = true; }
    bool QuoteDue() const { return m_answered; }

private:
    void Colour();
    FormBase& m_form;
    QuotePanelIds m_ids;
    QuoteData m_data;
    QuoteLimits m_limits;
    float m_largest = 0;
    bool m_barsValid = false;
    bool m_answered = true;
    std::string m_summaryCode;
};

} // namespace formkit
