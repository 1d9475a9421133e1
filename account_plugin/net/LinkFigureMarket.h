/*
 * Lets code written against FigureMarket take its quotes and day bars from a CMinDataIO, which is
 * held by reference and must outlive the adapter.
 */
#pragma once
// The market-data link as the holdings figures' market.

#include "account_plugin/data/HoldingsFigures.h"
#include "account_plugin/net/MinDataIO.h"

class LinkFigureMarket : public FigureMarket {
public:
    explicit LinkFigureMarket(CMinDataIO& link) : m_link(link) {}
    QuoteInfo HeldQuote(const char* code, int market) override;
    std::vector<KLineBar> DayBars(int market, const char* code) override;

private:
    CMinDataIO& m_link;
};
