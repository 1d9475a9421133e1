#pragma once
// Day files of the generated market below a program folder.
#include <string>

namespace quotesrv {

class MarketHandlers;

// Writes "vipdoc\sh|sz\lday\<sh|sz><code>.day" below folder for every
// security of the market, the newest days of its served day history
// (sh000001.day holds the Shanghai index's as well); the number of files
// written, -1 when one cannot be written.
int WriteDayFiles(const MarketHandlers& market, const std::string& folder, int days);

} // namespace quotesrv
