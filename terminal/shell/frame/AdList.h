#pragma once
// The pop-up advertisements the broker lists in hq_cache\needad.dat and the
// two text lines of hq_cache\neednote.dat [F10] that end the fundamentals
// pages. The main frame pops the advertisements up in turn on its timer 12.

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct AdPopupRecord {
    char name[64];
    char content[1000];
    char url[200];
    COLORREF back1;
    COLORREF back2;
    COLORREF textBack;
    COLORREF textColor;
    int32_t staySeconds;
    int32_t lastDay;   // yyyymmdd
    int32_t width;
    int32_t height;
    int32_t style;
};
#pragma pack(pop)
static_assert(sizeof(AdPopupRecord) == 1300);

constexpr int kMaxAdPopups = 20;

struct AdPopupList {
    std::vector<AdPopupRecord> ads; // the current ones, in file order
    int16_t count = 0;
    int minPause = 10, maxPause = 60; // minutes
    int version = 0;                  // [AdHead] GUID
    int next = 0;                     // the next one to pop up
    bool optedOut = false;            // "none more this run"
};
AdPopupList& AdPopups();

// "RGB(r,g,b)": the numbers modulo 256 as r + 256 g + 65536 b; false (and
// *out untouched) for a text without three comma-separated numbers.
bool ParseAdColor(const char* text, COLORREF* out);

// [F10] ADSTR1 and ADSTR2 (the second only after a first), GBK.
struct AdF10Lines {
    std::string first, second;
};
AdF10Lines& F10AdLines();

// Reads hq_cache\needad.dat: the advertisements still current on the
// trading day, in file order (at start-up and after a new list came).
void LoadAdList();

// The button table and the F10 lines, once at start-up.
void LoadAdSettings();

// The pause before the next pop-up in milliseconds, between the shortest
// and the longest pause of the list (random).
int NextAdPause(const AdPopupList& list);

class Popvue;
class QWidget;
constexpr UINT kTimerAdPopup = 12;
// Timer 12 of the frame: the next advertisement in turn pops up (none once
// the user asked for no more); returns the window shown, or null. The
// timer's next period is then a random pause.
Popvue* PopNextAdvertisement(QWidget* frame, HWND timerWindow);
// After a load: timer 12 restarts at 5 s while advertisements remain.
void RestartAdPopupTimer(HWND timerWindow);
