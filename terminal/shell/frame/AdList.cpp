/*
 * Reads advertisements and the two closing text lines from profile files into process-wide
 * objects, and shows the advertisements one after another in pop-up windows. LoadAdList replaces
 * the list, and RestartAdPopupTimer is meant to follow it, since loading alone starts no timer.
 * PopNextAdvertisement then shows the record at the list's next index, moves that index on and
 * sets a new random pause. Opting out in a pop-up stops the timer and marks the list, and a later
 * load keeps that mark.
 */
#include "terminal/shell/frame/AdList.h"

#include "outside/popvue/Popvue.h"
#include "platform/ini/Profile.h"
#include "platform/sys/Process.h"
#include "platform/desktop/OpenUrl.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Wnd.h"
#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/TradeClock.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/ShellServices.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int AdListTradeDay()
{
    // The shell's day counts only once it is positive; until then GetTodayDate supplies the day.
    const int today = Shell().today;
    return today > 0 ? today : GetTodayDate();
}

// One decimal number of a colour text; false when there is none.
bool AdColorNumber(const char*& p, long* out)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Reducing modulo 256 at each digit gives the same remainder as reducing the whole number,
        // and a long run of digits cannot overflow: "300" goes 3, 30, 300 % 256 = 44.
        v = (v * 10 + (*p - '0')) % 256;
        ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    *out = v;
    return true;
}

COLORREF AdColorKey(const char* section, const char* key, const char* def, const char* file)
{
    char text[64] = {};
    GetPrivateProfileStringA(section, key, def, text, sizeof text, file);
    COLORREF c = 0;
    // A failed parse leaves c alone, so a malformed entry in the file falls through to the default
    // text, just as a missing key does.
    if (ParseAdColor(text, &c))
        return c;
    ParseAdColor(def, &c);
    return c;
}

} // namespace

AdPopupList& AdPopups()
{
    // One object serves the whole process. A load assigns into it, so a reference to the list
    // stays good, but a reference to one of its records does not.
    static AdPopupList list;
    return list;
}

AdF10Lines& F10AdLines()
{
    static AdF10Lines lines;
    return lines;
}

bool ParseAdColor(const char* text, COLORREF* out)
{
    if (!text)
        return false;
    const char* p = text;
    // The prefix is skipped as loose characters rather than matched as a word, so
    // "RGB(220,234,245)" and "220,234,245" both give 220 + 256 * 234 + 65536 * 245 = 16116444.
    while (*p == 'R' || *p == 'G' || *p == 'B' || *p == 'r' || *p == 'g' || *p == 'b' || *p == '(' || *p == ' ')
        ++p;
    long rgb[3];
    for (int i = 0; i < 3; ++i) {
        if (!AdColorNumber(p, &rgb[i]))
            return false;
        if (i < 2) {
            if (*p != ',')
                return false;
            ++p;
        }
    }
    if (*p == ')')
        ++p;
    while (*p == ' ')
        ++p;
    // Anything but spaces after the optional bracket rejects the text, and *out is written only
    // past this point.
    if (*p)
        return false;
    *out = static_cast<COLORREF>(rgb[0] + 256 * rgb[1] + 65536 * rgb[2]);
    return true;
}

void LoadAdSettings()
{
    LoadAdConfig();
    const std::string file = AppGlobals().userFolder + "hq_cache\\neednote.dat";
    char line[255] = {};
    AdF10Lines& f10 = F10AdLines();
    f10 = AdF10Lines{};
    GetPrivateProfileStringA("F10", "ADSTR1", "", line, sizeof line, file.c_str());
    f10.first = line;
    if (!f10.first.empty()) {
        GetPrivateProfileStringA("F10", "ADSTR2", "", line, sizeof line, file.c_str());
        f10.second = line;
    }
}

void LoadAdList()
{
    ShellServiceCalls().emplace_back("LoadAdList");
    AdPopupList& list = AdPopups();
    // The whole list is reset below, so the user's refusal has to be carried across by hand. The
    // next index is not carried, and the turn starts again at the first record.
    const bool optedOut = list.optedOut;
    list = AdPopupList{};
    list.optedOut = optedOut;
    const std::string path = AppGlobals().userFolder + "hq_cache\\" + AppGlobals().adFlagFile;
    const char* file = path.c_str();
    // A count outside 0 to 20 is pulled into range: 50 reads sections Ad1 to Ad20, and a negative
    // number reads none.
    const int num = std::clamp(static_cast<int>(GetPrivateProfileIntA("AdHead", "AdNum", 0, file)), 0, kMaxAdPopups);
    list.minPause = std::max(1, static_cast<int>(GetPrivateProfileIntA("AdHead", "AdMinRandPopTime", 10, file)));
    list.maxPause =
        std::max(list.minPause, static_cast<int>(GetPrivateProfileIntA("AdHead", "AdMaxRandPopTime", 60, file)));
    list.version = static_cast<int>(GetPrivateProfileIntA("AdHead", "GUID", 0, file));
    const int day = AdListTradeDay();
    list.ads.reserve(size_t(num) + 1);
    for (int i = 1; i <= num; ++i) {
        char section[16];
        std::snprintf(section, sizeof section, "Ad%d", i);
        AdPopupRecord r;
        std::memset(&r, 0, sizeof r);
        r.lastDay = static_cast<int32_t>(GetPrivateProfileIntA(section, "AdLastTime", 20080101, file));
        // Dates in yyyymmdd form compare as plain integers. An advertisement still counts on its
        // last day, and a section without AdLastTime gets 20080101 and is dropped on any later
        // day.
        if (r.lastDay < day)
            continue;
        GetPrivateProfileStringA(section, "AdName", "", r.name, sizeof r.name, file);
        std::string content(1000, '\0');
        GetPrivateProfileStringA(section, "AdContent", "", content.data(), 1000, file);
        content.resize(std::strlen(content.c_str()));
        // Each four-byte "<br>" becomes two bytes and the search resumes behind them. The text can
        // only shrink, so the copy into the 1000-byte field below cuts nothing off.
        for (size_t at = content.find("<br>"); at != std::string::npos; at = content.find("<br>", at + 2))
            content.replace(at, 4, "\r\n");
        std::snprintf(r.content, sizeof r.content, "%s", content.c_str());
        GetPrivateProfileStringA(section, "AdUrl", "", r.url, sizeof r.url, file);
        r.back1 = AdColorKey(section, "AdBackRGB1", "RGB(220,234,245)", file);
        r.back2 = AdColorKey(section, "AdBackRGB2", "RGB(194,218,220)", file);
        r.textBack = AdColorKey(section, "AdTxtBkRGB", "RGB(255,255,255)", file);
        r.textColor = AdColorKey(section, "AdFontRGB", "RGB(0,0,0)", file);
        r.staySeconds = std::max(1, static_cast<int>(GetPrivateProfileIntA(section, "AdStaySeconds", 20, file)));
        r.height = static_cast<int32_t>(GetPrivateProfileIntA(section, "AdWinHeight", 220, file));
        r.width = static_cast<int32_t>(GetPrivateProfileIntA(section, "AdWinWidth", 320, file));
        r.style = static_cast<int32_t>(GetPrivateProfileIntA(section, "AdWinStyle", 0, file));
        list.ads.push_back(r);
    }
    list.count = static_cast<int16_t>(list.ads.size());
}

int NextAdPause(const AdPopupList& list)
{
    // The limits are put in order again for a list that LoadAdList did not fill. With 10 and 60,
    // bounded(51) yields 0 to 50, hence 10 to 60 minutes, or 600000 to 3600000 ms.
    const int lo = std::max(1, list.minPause), hi = std::max(lo, list.maxPause);
    const int minutes = lo + static_cast<int>(QRandomGenerator::global()->bounded(hi - lo + 1));
    return minutes * 60 * 1000;
}

Popvue* PopNextAdvertisement(QWidget* frame, HWND timerWindow)
{
    AdPopupList& list = AdPopups();
    if (list.ads.empty() || list.optedOut) {
        if (timerWindow)
            KillTimer(timerWindow, kTimerAdPopup);
        return nullptr;
    }
    // The index is checked before use, then advanced with wrap-around before the window is shown:
    // three records come up as 0, 1, 2, 0.
    if (list.next < 0 || list.next >= static_cast<int>(list.ads.size()))
        list.next = 0;
    const AdPopupRecord& r = list.ads[size_t(list.next)];
    list.next = (list.next + 1) % static_cast<int>(list.ads.size());
    PopvueStyle style;
    style.back1 = r.back1;
    style.back2 = r.back2;
    style.textBack = r.textBack;
    style.textColor = r.textColor;
    style.width = r.width;
    style.height = r.height;
    style.style = r.style;
    style.staySeconds = r.staySeconds;
    auto* pop = new Popvue(plat::DecodeText(950, ConvertText(r.name)), plat::DecodeText(950, ConvertText(r.content)),
                           plat::DecodeText(950, ConvertText("[我不想要这些弹出消息]")), style, frame);
    // The click handler may run after a reload has replaced the records, so it holds its own copy
    // of the address instead of a reference into the list.
    const std::string url = r.url;
    pop->onTextClicked = [url] {
        // Only web addresses leave the program.
        if (plat::IsWebAddress(url))
            plat::OpenUrl(url);
    };
    pop->onLinkClicked = [timerWindow] {
        AdPopups().optedOut = true;
        if (timerWindow)
            KillTimer(timerWindow, kTimerAdPopup);
    };
    pop->Pop();
    if (timerWindow)
        SetTimer(timerWindow, kTimerAdPopup, static_cast<UINT>(NextAdPause(list)));
    return pop;
}

void RestartAdPopupTimer(HWND timerWindow)
{
    if (!timerWindow)
        return;
    // Stopping first matters when the reloaded list is empty or the user has opted out: the old
    // timer must not keep running.
    KillTimer(timerWindow, kTimerAdPopup);
    if (!AdPopups().ads.empty() && !AdPopups().optedOut)
        SetTimer(timerWindow, kTimerAdPopup, 5000);
}
