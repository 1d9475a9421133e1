#pragma once
// The whole-market figures of the market statistics panel and of the chip
// distribution of an index: capital, market values and the average P/E,
// P/B and return on equity of the A shares, over the security table.

struct MarketTotals {
    float totalShares = 0;    // ten-thousand shares (B shares, or total less H shares)
    float tradableShares = 0; // ten-thousand shares
    float totalValue = 0;     // yuan
    float tradableValue = 0;  // yuan
    float pe = 0;             // of the A shares
    float pb = 0;
    float roe = 0;            // return on equity, a ratio: 0.12 = 12 %
};

// selector 0: Shenzhen only, 1: Shanghai only, any other value: both. An
// empty table (or none) gives all zeros.
MarketTotals ComputeMarketTotals(int selector);
