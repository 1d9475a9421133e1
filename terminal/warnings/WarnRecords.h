#pragma once
// The records the warning windows read: the radar and condition records
// (the frame's 32-byte event record), the server's 27-byte warning events
// and its 100-byte conditions, and what each of them shows as text.

#include "terminal/market/EtfTable.h"
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/MarketRadar.h"

#include <cstdint>
#include <string>

// One entry of the radar list and of the condition list.
using WarnRecord = RadarEvent;

#pragma pack(push, 1)
// One event of the server's warning service.
struct ServerWarnEvent {
    uint32_t number;    // increasing on the server
    int32_t condition;  // the ServerWarnCondition that fired
    uint32_t time;      // seconds since 1970
    uint8_t market;
    char code[6];       // not terminated
    uint8_t carried[8];
};
#pragma pack(pop)
static_assert(sizeof(ServerWarnEvent) == kServerMessageSize);
static_assert(offsetof(ServerWarnEvent, condition) == 4);
static_assert(offsetof(ServerWarnEvent, time) == 8);
static_assert(offsetof(ServerWarnEvent, market) == 12);
static_assert(offsetof(ServerWarnEvent, code) == 13);

// Reads event i of a store of server events (out of range: all zero).
ServerWarnEvent ServerWarnEventAt(const ServerMessageStore& store, int i);
// The process's server event list (the frame's message store).
ServerMessageStore& ServerWarnEvents();
// The security of an event: its number in the table, -1 when unknown.
int ServerWarnEventStock(const ServerWarnEvent& e);

// The twelve period names ("1分钟" .. "年线"), GBK; null outside 0..11.
const char* WarnPeriodName(int period);
// The period index of a name, 4 ("60分钟") when none matches.
int WarnPeriodIndex(const std::string& gbk);

// The name of a radar signal type 0..23 (GBK); "" for any other.
const char* RadarSignalName(int type);
// What a record shows as its signal: the type's name below 100, else the
// condition formula's description (its name when the description is shorter
// than two characters), trimmed; "" for an unknown formula.
std::string WarnSignalText(const WarnRecord& r);

// What the warning windows know of a server condition.
struct ServerWarnLookup {
    int index = -1;       // position in the condition list, -1 absent or off
    int colourClass = 2;  // 0 rising, 1 falling, 2 neutral
    int period = -1;      // 0..11, -1 none
    bool shown = true;    // false: the condition is switched off
    std::string text;     // description, or the short name when it is empty (GBK)
};
ServerWarnLookup LookupServerWarnCondition(int number);
// The parameters of a condition: each truncated to an integer, joined by
// ","; the list ends at the first value of magnitude below 0.0001.
std::string ServerWarnParamText(const ServerWarnCondition& c);
// Number of conditions held (0..200).
int ServerWarnConditionCount();

class QIcon;
class QString;
// The 16 x 16 icon of a row: 0 rising, 1 falling, 2 neutral, 3 price level,
// 4 buy hint, 5 sell hint.
QIcon WarnIcon(int image);
// A GBK text as the windows show it (traditional characters).
QString WarnDisplay(const std::string& gbk);
// A security's name as the table keeps it (display text already).
QString WarnNameDisplay(const std::string& name);
