/*
 * Turns the raw records of the radar, the condition formulas and the server's warning service into
 * what the windows display. An event is copied out of the message store, its security is looked up
 * in the stock table, and its condition number is resolved to text, period and colour class. Texts
 * remain GBK until WarnDisplay converts them for Qt, while security names take the separate path
 * of WarnNameDisplay. Lookups that fail give -1, null or an empty text instead of an error, and
 * callers have to test for these.
 */
#include "terminal/warnings/WarnRecords.h"

#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/StockDataStore.h"
#include "shared/quote/HqFraming.h"
#include "outside/qalcen/CalcInterface.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QString>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The position in the table is the period number that conditions carry, so the order must not
// change.
const char* const kWarnPeriodNamesTable[12] = {"1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线",
                                               "周线",  "月线",  "多分钟", "多日线", "季线",   "年线"};

// Indexed by signal type. Types 13 and 22 share one name, as do 14 and 23, so a type cannot be
// recovered from its text.
const char* const kRadarSignalNames[24] = {
    "有大买盘", "有大卖盘", "量比突破", "价幅突破", "价幅跌破", "大量成交", "巨额成交", "单笔异涨",
    "单笔异跌", "低开长阳", "高开长阴", "今日新高", "今日新低", "价位上破", "价位下破", "封涨停板",
    "封跌停板", "打开涨停", "打开跌停", "涨停至跌停", "跌停至涨停", "连续大量", "价位上破", "价位下破"};

std::string WarnRecordsTrim(std::string s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

} // namespace

ServerWarnEvent ServerWarnEventAt(const ServerMessageStore& store, int i)
{
    ServerWarnEvent e{};
    // The store hands out raw bytes, so the event is copied and not cast; the size assertion in
    // the header keeps this copy within one record.
    if (i >= 0 && i < store.Count())
        std::memcpy(&e, store.Record(i), sizeof e);
    return e;
}

ServerMessageStore& ServerWarnEvents() { return FrameLinks().messages; }

int ServerWarnEventStock(const ServerWarnEvent& e)
{
    CStockDataStore* store = StockStore();
    if (!store)
        return -1;
    char code[7] = {};
    std::memcpy(code, e.code, 6);
    // The number is asked for only after the security has been found, which makes -1 the answer
    // for every unknown code.
    return store->FindStock(code, e.market) ? store->GetNumberByCodeInMarket(code, e.market) : -1;
}

const char* WarnPeriodName(int period) { return period >= 0 && period < 12 ? kWarnPeriodNamesTable[period] : nullptr; }

int WarnPeriodIndex(const std::string& gbk)
{
    for (int i = 0; i < 12; ++i)
        if (gbk == kWarnPeriodNamesTable[i])
            return i;
    return 4;
}

const char* RadarSignalName(int type) { return type >= 0 && type < 24 ? kRadarSignalNames[type] : ""; }

std::string WarnSignalText(const WarnRecord& r)
{
    // Types from 100 upwards stand for condition formulas: type 105 asks the engine for formula 5.
    // Negative types also take this branch and yield an empty name.
    if (r.type < 100)
        return RadarSignalName(r.type);
    CalcInterface* calc = GetCalcEngine();
    const tag_INDEXINFO* info = calc ? calc->GetIndexInfo(1, r.type - 100) : nullptr;
    if (!info)
        return {};
    const std::string desc(info->description, strnlen(info->description, sizeof info->description));
    // A Chinese character takes two bytes in GBK, so a shorter description cannot hold even one.
    if (desc.size() < 2)
        return WarnRecordsTrim(std::string(info->name, strnlen(info->name, sizeof info->name)));
    return WarnRecordsTrim(desc);
}

// The count is clamped to the array size, so loops bounded by it cannot run past items.
int ServerWarnConditionCount() { return std::clamp<int>(ServerWarnings().count, 0, kMaxServerWarnItems); }

// The first condition with the number decides. A switched-off one returns shown = false, whereas
// an absent one returns shown = true with index -1 and no text, so a caller that tests shown alone
// still displays its events.
ServerWarnLookup LookupServerWarnCondition(int number)
{
    ServerWarnLookup out;
    const ServerWarnList& list = ServerWarnings();
    const int count = ServerWarnConditionCount();
    for (int i = 0; i < count; ++i) {
        const ServerWarnCondition& c = list.items[i];
        if (c.number != number)
            continue;
        if (!c.enabled) {
            out.shown = false;
            return out;
        }
        out.index = i;
        out.colourClass = c.colourClass <= 2 ? c.colourClass : 2;
        out.period = c.period >= 0 && c.period < 12 ? c.period : -1;
        const size_t d = strnlen(c.description, sizeof c.description);
        out.text = d > 0 ? std::string(c.description, d) : std::string(c.shortName, strnlen(c.shortName, sizeof c.shortName));
        return out;
    }
    return out;
}

// Example: the values 5.0, 10.7, 0 and 3.0 give "5,10", because the zero ends the list before the
// 3.0 is reached.
std::string ServerWarnParamText(const ServerWarnCondition& c)
{
    std::string text;
    // The record is packed: its floats are read from their bytes (not even
    // std::size may bind the misaligned array).
    const auto* bytes = reinterpret_cast<const uint8_t*>(&c) + offsetof(ServerWarnCondition, params);
    for (size_t k = 0; k < sizeof c.params / sizeof(float); ++k) {
        const float v = std::bit_cast<float>(HqGet32(bytes + 4 * k));
        // Written as a negated comparison so that a NaN, which fails every comparison, ends the
        // list too.
        if (!(std::fabs(v) >= 0.0001f))
            break;
        char part[24];
        const double t = std::trunc(static_cast<double>(v));
        // Converting a double beyond the range of int is undefined, so large values are capped
        // first: 3e9 prints as 2000000000.
        std::snprintf(part, sizeof part, "%d", t > 2e9 ? 2000000000 : t < -2e9 ? -2000000000 : static_cast<int>(t));
        if (!text.empty())
            text += ',';
        text += part;
    }
    return text;
}

QString WarnDisplay(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

// Names are already in code page 950, so they must not pass through ConvertText as GBK texts do.
QString WarnNameDisplay(const std::string& name) { return plat::DecodeText(950, name.c_str()); }

QIcon WarnIcon(int image)
{
    image = std::clamp(image, 0, 5);
    static const QColor colours[6] = {QColor(230, 0, 0), QColor(0, 150, 0), QColor(110, 110, 110),
                                      QColor(0, 0, 200), QColor(230, 0, 0), QColor(0, 150, 0)};
    QPixmap icon(16, 16);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colours[image]);
    if (image == 0)
        p.drawPolygon(QPolygon({QPoint(8, 2), QPoint(14, 13), QPoint(2, 13)}));
    else if (image == 1)
        p.drawPolygon(QPolygon({QPoint(2, 3), QPoint(14, 3), QPoint(8, 14)}));
    else if (image == 2)
        p.drawEllipse(QRect(3, 3, 10, 10));
    else if (image == 3)
        p.drawRect(QRect(3, 6, 10, 4));
    else {
        // A buy or sell hint: the letter on a disc.
        p.drawEllipse(QRect(1, 1, 14, 14));
        // The shapes were filled with the pen switched off; text is drawn with the pen and needs
        // one again.
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, image == 4 ? QStringLiteral("B") : QStringLiteral("S"));
    }
    // The painter has to let go of the pixmap before the icon takes it over.
    p.end();
    return QIcon(icon);
}
