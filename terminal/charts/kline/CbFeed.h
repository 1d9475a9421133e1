#pragma once
// What the K-line units of a chart screen feed the cost distribution unit of
// the same screen. The screen owns one record and hands it to the units it
// places; a unit placed elsewhere has none and feeds nothing.

struct KLineBar;
struct StockRecord;

struct CbFeedRecord {
    int active = 0;
    const KLineBar* bars = nullptr;
    int barCount = 0;
    int period = 0;
    int barIndex = 0;
    int y = 0;
    int closeY = 0;
    int topY = 0;
    int bottomY = 0;
    double high = 0;
    double low = 0;
    double cursorPrice = 0;
    const StockRecord* stock = nullptr;
};
