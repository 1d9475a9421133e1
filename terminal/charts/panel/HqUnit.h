#pragma once
// The quote panel beside every chart: name and code, the order book, the
// day's figures and the rows of each kind of security, for both exchanges,
// the indexes and every extended market. Unit types 2 (the normal panel)
// and 16 (the low panel, which leaves out the order book for more rows).
//
// The values are functions of the quote copies and the security record
// (ComputeValues, BuildExtRows), so they are checked without a window; the
// painters draw onto any DC (PaintTo), the unit copies one bitmap to its
// view per paint. GUI thread only.

#include "terminal/charts/side/MarketTotals.h"
#include "terminal/view/units/Unit.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/view/PanelRowPainter.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CNewMenu;

// The extended-market host text for which the panel offers the Hong Kong
// broker-queue areas (the seat tabs of the fixed screen compare another).
inline constexpr const char kHqBrokerQueueHost[] = "mdbbmgo";

// Request sub-numbers of the panel.
enum HqSub : int {
    HQ_SUB_QUOTE = 0,
    HQ_SUB_DS_QUOTE = 2,
};

// Commands and messages the panel sends.
enum HqPanelCommand : UINT {
    HQ_CMD_RIGHTS_INFO = 33687,   // to the main frame
    HQ_MSG_RATINGS = 6042,        // posted to the main frame, wparam security
    HQ_MSG_CONTRIBUTION = 6043,   // posted to the main frame, wparam family
    HQ_CMD_BUYER_QUEUE = 23285,   // to the owner view
    HQ_CMD_SELLER_QUEUE = 23286,  // to the owner view
};

// Header icons and cursors the application loads; the panel asks for them
// by these numbers.
enum HqIcon : int { HQ_ICON_RATINGS = 0, HQ_ICON_CONTRIBUTION = 1, HQ_ICON_RELATED = 2 };
enum HqCursor : int { HQ_CURSOR_ARROW = 0, HQ_CURSOR_INFO = 1, HQ_CURSOR_SELLERS = 2, HQ_CURSOR_BUYERS = 3 };

// The items of the panel's security pop-up: sub-menu 15 of menu 455.
void AppendHqSecurityItems(CNewMenu& menu);


// The panel values of an exchange security (all 32-bit).
struct HqPanelValues {
    float prevClose;
    float orderRatio;      // %
    uint32_t bidSum;
    uint32_t askSum;
    int32_t orderDiff;
    float bidPrice[5];
    uint32_t bidVolume[5];
    float askPrice[5];
    uint32_t askVolume[5];
    float average;
    float last;
    float change;
    float changePercent;
    float amplitude;
    float open;
    float high;
    float low;
    uint32_t volume;
    float amount;
    uint32_t curVolume;
    float volumeRatio;
    uint32_t outerVolume;
    uint32_t innerVolume;
    uint32_t tradeCount;
    float pe;
    float turnover;        // %
    float totalShares;
    float tradableShares;
    float value56;         // accrued interest; 100 x a fund's previous unit value
    float yield;           // to maturity
    float fundValue;       // IOPV
    float prevFundValue;
    float netAssets;       // per share
    float earnings;        // per share
    float limitUp;
    float limitDown;
    float warrant[3];      // gearing, value, premium %
};
static_assert(sizeof(HqPanelValues) % 4 == 0);

// The panel values of an index.
enum HqClassAmount : int {
    HQ_CLASS_A = 0, HQ_CLASS_B, HQ_CLASS_TREASURY, HQ_CLASS_FUND, HQ_CLASS_WARRANT, HQ_CLASS_BOND, HQ_CLASS_OTHER,
    HQ_CLASS_COUNT
};
struct IndexPanelValues {
    float prevClose;
    float last;
    float open;
    float high;
    float low;
    uint32_t volume;
    float amount;
    float change;
    float changePercent;
    float amplitude;
    uint32_t rising;
    uint32_t falling;
    float turnover;
    float classAmount[HQ_CLASS_COUNT];
};

// The index quote set: "399001", "399002", "399003", "999999", "999998",
// "999997" in this order.
constexpr int kHqIndexQuotes = 6;
extern const char* const kHqIndexCodes[kHqIndexQuotes];

// Which row list an extended-market security takes.
enum HqExtList : int {
    HQ_EXT_FUTURES = 0,    // futures other than market 47
    HQ_EXT_FUTURES47,
    HQ_EXT_FOREIGN38,
    HQ_EXT_INDEX,          // indexes and other foreign stocks
    HQ_EXT_FOREX,
    HQ_EXT_HONGKONG,
    HQ_EXT_MARKET48,
    HQ_EXT_OTHER,
};
struct HqExtRowList {
    int list = HQ_EXT_OTHER;
    int rowHeight = 20;
    int separatorHeight = 6;
    std::vector<PanelFieldRow> rows;
    std::string marketTitle; // GBK, what the market row's text points at
};
int ChooseExtList(const StockRecord* stock);
// The rows of an extended-market security from its quote and extra block.
void BuildExtRows(const StockRecord* stock, const QuoteSnapshot& quote, const ExtQuoteSupplement& extra,
                  const TradeSessions& sessions, HqExtRowList* out);

// What a point of the panel does on a left click.
enum HqHit : int {
    HQ_HIT_NONE = 0,
    HQ_HIT_BOTTOM_ROWS,
    HQ_HIT_SELLER_AREA,
    HQ_HIT_BUYER_AREA,
    HQ_HIT_RELATED,
    HQ_HIT_RATINGS,
    HQ_HIT_CONTRIBUTION,
};

// The value columns of the kind rows: normal or large layout.
struct HqKindColumns {
    int x1 = 0;          // value column 1 left
    int x2 = 0;          // value column 2 left
    int w = 0;           // value width
    int missingPeWidth;  // width of the "--- " of a stock without P/E
    int shareWidth;      // width of share counts (and a fund's turnover)
    bool big = false;
};

class CHqUnit : public CUnit {
public:
    CHqUnit(const UnitCreateInfo* info, int lowMode);
    ~CHqUnit() override;

protected:
    bool OnPaint(bool reload) override;
    bool OnRefreshed(int16_t number) override;
    int OnReply(int sub) override;
    int OnReset(uint32_t word) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:

    void RefreshQuote(int fromReply, int sendRequest);
    void ComputeValues();
    void Paint();
    // The whole panel onto a DC in client coordinates (the paint without
    // the bitmap and the copy).
    void PaintTo(CDC* dc);
    // What a left click at a client point does.
    int HitTest(int x, int y) const;
    // The change mark of a book row (side 0 asks, 1 bids; level 0..4):
    // the text ("+%u" / "-%u") and whether it grew; false for no mark.
    bool LevelChangeMark(int side, int level, std::string* text, bool* grew) const;
    // Reply bodies come from the links' buffers; tests may feed one here.
    void SetReplyBody(const uint8_t* body, int length);

    // ---- state (read by the painters, the screens and the tests) ----
    int paused = 0;
    int16_t cutTime = 0;
    QuoteSnapshot quote{};
    DeepBookRecord extra{};
    ExtQuoteSupplement extExtra{};
    QuoteSnapshot indexQuotes[kHqIndexQuotes]{};
    HqPanelValues values{};
    IndexPanelValues indexValues{};
    int securityChanged = 1;
    const StockRecord* previousStock = nullptr;
    HqPanelValues previousValues{};
    HqPanelValues olderValues{};
    MarketTotals totals{};
    GradeEntry ratings[100]{};
    int ratingCount = 0;
    RelatedStockEntry related[100]{};
    int relatedCount = 0;
    int lowMode = 0;

private:
    void ComputeStockValues();
    void ComputeIndexValues();
    void SwitchToRelated();
    void OnMouseMove(int x, int y);
    void OnLeftDown(int x, int y);
    void OnRightUp(int x, int y);
    bool ReplyOf(int link, const uint8_t** body, int* length) const;
    bool HasBottomRows() const;
    bool HasBrokerAreas() const;
    int IndexFamilyOfQuotes() const; // 0 Shenzhen, 1 Shanghai, 2 CSI-300
    void Repaint() { ProcessMsg(UM_PAINT, 0, 0); }

    // Painters (HqPaint.cpp, HqBigPaint.cpp, HqExtPanel.cpp).
    void PaintStockPanel(CDC* dc);
    void PaintHeader(CDC* dc, int y);
    void PaintOrderRows(CDC* dc, int a);
    void PaintBarBook(CDC* dc);
    int PaintStatistics(CDC* dc, int d);
    void PaintKindRows(CDC* dc, int k1, const HqKindColumns& c);
    void PaintIndexPanel(CDC* dc);
    void PaintBigHeader(CDC* dc);
    void PaintBigStockPanel(CDC* dc);
    void PaintExtPanel(CDC* dc);
    void PaintIcons(CDC* dc);
    void TrackBookChange();

    const uint8_t* m_testBody = nullptr;
    int m_testLength = -1;
};

CUnit* MakeHqUnit(const UnitCreateInfo& info);
