/*
 * Forwards both queries to the link; DayBars first makes sure the security has table entries.
 */
#include "account_plugin/net/LinkFigureMarket.h"

QuoteInfo LinkFigureMarket::HeldQuote(const char* code, int market)
{
    return m_link.GetHeldQuote(code, market);
}

std::vector<KLineBar> LinkFigureMarket::DayBars(int market, const char* code)
{
    m_link.GetSecurityInfo(code, market);
    return m_link.DayBars(code, market);
}
