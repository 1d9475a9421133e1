#pragma once
// The vocabulary of quote-list columns: numbers 0-109 are the built-in
// columns (fixed titles, default widths, one rule each that turns a
// security's records into a cell's text, colour and value); the "$" field
// codes that column definitions and formulas use to name them; the price
// text helper. The quote grid unit owns one table and formats every visible
// cell through it.

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct StockRecord;
struct QuoteSnapshot;
class CStockDataStore;

#pragma pack(push, 1)
// The 140-byte extra record of an extended-market security (all zero for
// the two exchanges).
struct DsQuoteExtra {
    float averagePrice;          // +0
    float prevSettleOrPe;        // +4 previous settlement, or P/E
    float yield;                 // +8
    uint8_t marketValueOrPrevOi[4]; // +12 float market value, or int32 previous open interest
    float yearHigh;              // +16
    float yearLow;               // +20
    float referencePrice;        // +24
    float referenceVolume;       // +28
    float premium;               // +32
    float gearingRatio;          // +36
    float exercisePrice;         // +40
    float conversionRatio;       // +44
    char expiryDate[37];         // +48 text
    float bidAskSpread;          // +85 (unaligned)
    uint8_t reserved89[4];
    int32_t unit;                // +93
    int32_t quoteDate;           // +97 yyyymmdd of the extended quote
    uint8_t reserved101[39];
};
#pragma pack(pop)
static_assert(sizeof(DsQuoteExtra) == 140);
static_assert(offsetof(DsQuoteExtra, marketValueOrPrevOi) == 12);
static_assert(offsetof(DsQuoteExtra, expiryDate) == 48);
static_assert(offsetof(DsQuoteExtra, bidAskSpread) == 85);
static_assert(offsetof(DsQuoteExtra, unit) == 93);
static_assert(offsetof(DsQuoteExtra, quoteDate) == 97);

// Column-number ranges.
inline constexpr int kBuiltinColumns = 110;
inline constexpr int kFirstTextColumn = 110;     // 110 + position in a group list's header
inline constexpr int kFirstComputedColumn = 220; // 220 + position
inline constexpr int kLastListColumn = 329;
inline constexpr int kUnknownColumn = -1;

// Built-in column titles (doubled percent signs kept: shown through a
// printf-style formatter). Null outside 0..109.
const char* GetColumnTitle(int column);
// Default width in characters (the column-width file may replace it).
float GetDefaultColumnWidth(int column);

// Filled by the caller before each cell, changed by the formatter.
struct CellStyle {
    int32_t verticalKind = 0;   // 0 centred, 1 top, 2 bottom
    int32_t horizontalKind = 2; // 0 left, 1 centre, 2 right
    COLORREF colour = 0;        // the caller passes the flat colour
    int32_t decimals = 2;       // price decimals of the security
};

struct FieldCodeEntry {
    int32_t number = kUnknownColumn;
    char title[31] = {};

    FieldCodeEntry() = default;
    FieldCodeEntry(int n, const char* text);
};

// Byte-wise order (as strcmp): "$zqdm" is not "$ZQDM".
struct FieldCodeLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using FieldCodeMap = std::map<std::string, FieldCodeEntry, FieldCodeLess>;

// The column rules; the quote grid unit derives from it and answers the
// hooks from its own state.
class CQuoteColumnTable {
public:
    CQuoteColumnTable();
    virtual ~CQuoteColumnTable() = default;

    void BuildFieldCodeTable();
    // Writes the column number and the table's title; for an unknown code -1
    // and the code itself (cut to 30 bytes).
    void LookupFieldCode(const char* code, char* titleOut, size_t titleSize, int* numberOut) const;
    const FieldCodeMap& FieldCodeTable() const { return m_fieldCodes; }

    // Text "--- ", exact empty and value 0 unless the column's rule gives
    // more. Result carries nothing.
    int FormatCellValue(int column, const StockRecord* stock, const QuoteSnapshot* quote,
                        const DsQuoteExtra* extra, CellStyle* style, float* value,
                        std::string* text, std::string* exact) const;

    // The figure of a quote column that FormatCellValue would give, without
    // making its text: true with *shown false when the cell shows no figure.
    // False for a column whose rule needs more than the stock and its quote
    // (the caller formats the cell then). Sorting calls this for every row.
    // stock may be null for a column that does not read it (FigureReadsStock).
    static bool QuoteFigure(int column, const StockRecord* stock, const QuoteSnapshot* quote, float* value,
                            bool* shown);
    static bool FigureReadsStock(int column);
    // Sorting's read of one column for many rows: keys[i] is the figure of
    // rows[i]'s stored quote as QuoteFigure gives it, or `missing` where the
    // cell shows none. Only the securities of the two markets are read:
    // *all tells whether every row was one (the others' keys are left as
    // they are). False (nothing written) for a column whose figure needs
    // more than the quote.
    static bool SortFigures(int column, const CStockDataStore& store, const int16_t* rows, int n, float missing,
                            float* keys, bool* all);

    // Price text: decimals 0, 1, 3, 4, 5, else 2; blanks trimmed.
    static std::string FormatNumberText(float v, int decimals, int decoration);

    // Up, down or flat colour of value against reference.
    static COLORREF CompareColor(float value, float reference);

    // Whether the column's rule hands back a figure as its value (codes,
    // names, dates of update, texts and the always-empty columns do not).
    static bool ColumnHasValue(int column);

protected:
    // The favourites category (14) is on screen: names are not marked then.
    virtual bool IsShowingFavourites() const { return false; }
    // The change ratio of "399001" (market 0) or "999999" (other markets).
    virtual float IndexChangeRatio(int market) const;
    virtual bool IsMainLinkUp() const;
    // Minutes traded so far for the security's market.
    virtual int MinutesTraded(const StockRecord* stock, const DsQuoteExtra* extra) const;

private:
    FieldCodeMap m_fieldCodes;
};
