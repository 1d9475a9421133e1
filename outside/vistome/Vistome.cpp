/*
 * Answers the INFO_ calls by noting them in process-wide records and by fetching security titles
 * from a host over a TCP line protocol. INFO_Init stores the settings, and INFO_Connect then opens
 * the link from the stored connect.cfg path. INFO_AskMineTitle replaces the recorded titles with
 * the host's answer and may post a message to the stored window; INFO_GetMineNum and
 * INFO_GetMineTitle then read that list. The link, its input buffer and the records are shared
 * without a lock, so calls must not overlap between threads.
 */
#include "outside/vistome/Vistome.h"

#include "platform/ini/Profile.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/net/Socket.h"
#include "platform/wnd/Wnd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
VistomeSchemeRecord& Record()
{
    static VistomeSchemeRecord r;
    return r;
}

// The link to the information host of connect.cfg [INFOHOST]: one line per
// request, answered by a count line and that many lines.
SOCKET g_host = INVALID_SOCKET;
constexpr int kHostWaitMs = 3000;
// A whole answer arrives within this time, however slowly it drips.
std::chrono::steady_clock::time_point g_answerBy;

// What the host sent that no line has taken yet: the answers are read in
// blocks, not a byte per call.
std::string g_inbox;

void CloseHost()
{
    if (g_host != INVALID_SOCKET)
        plat::net::CloseSocket(g_host);
    g_host = INVALID_SOCKET;
    // Bytes left from a broken-off answer would otherwise be read as the start of the next
    // connection's first answer.
    g_inbox.clear();
}

// One line of at most 511 characters (a longer one fails the answer).
bool ReadLine(std::string* line)
{
    line->clear();
    constexpr size_t kMost = 512;
    for (;;) {
        // Bytes after the newline stay in g_inbox for the next call, so one received block can
        // serve several lines.
        const size_t end = g_inbox.find('\n');
        if (end != std::string::npos && end < kMost) {
            line->assign(g_inbox, 0, end);
            g_inbox.erase(0, end + 1);
            return true;
        }
        if (g_inbox.size() >= kMost)
            return false;
        // The wait is whatever remains until g_answerBy. Ask sets that once per request, so the
        // count line and all the lines after it share the same 3000 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(g_answerBy - std::chrono::steady_clock::now());
        char block[4096];
        int got = 0;
        if (left.count() <= 0 || plat::net::WaitReadable(g_host, static_cast<int>(left.count())) != 1 ||
            (got = plat::net::Recv(g_host, block, static_cast<int>(sizeof block))) <= 0)
            return false;
        g_inbox.append(block, static_cast<size_t>(got));
    }
}

// Sends a request and reads the count line; -1 when the host is gone.
int Ask(const std::string& request)
{
    // A partial send counts as failure too. After -1 an answer may be half read, so both callers
    // close the link rather than ask again on it.
    if (g_host == INVALID_SOCKET ||
        plat::net::Send(g_host, request.data(), static_cast<int>(request.size())) != static_cast<int>(request.size()))
        return -1;
    g_answerBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHostWaitMs);
    std::string line;
    if (!ReadLine(&line))
        return -1;
    char* end = nullptr;
    const long n = std::strtol(line.c_str(), &end, 10);
    // The whole line has to be a number from 0 to kVistomeMaxTitles. An empty line, "5 x" or a "5"
    // followed by a carriage return gives -1.
    return end != line.c_str() && *end == '\0' && n >= 0 && n <= kVistomeMaxTitles ? static_cast<int>(n) : -1;
}

bool ConnectHost(const std::string& connectCfg)
{
    CloseHost();
    if (connectCfg.empty())
        return false;
    const char* cfg = connectCfg.c_str();
    const int count = static_cast<int>(GetPrivateProfileIntA("INFOHOST", "HostNum", 0, cfg));
    if (count < 1)
        return false;
    // PrimaryHost counts from 0 while the keys count from 1 with two digits: 0 reads IPAddress01
    // and Port01. The check for count < 1 must come first, because clamp needs an upper bound that
    // is not below the lower one.
    const int primary = std::clamp(static_cast<int>(GetPrivateProfileIntA("INFOHOST", "PrimaryHost", 0, cfg)), 0, count - 1);
    char key[24], address[64] = {};
    std::snprintf(key, sizeof key, "IPAddress%02d", primary + 1);
    GetPrivateProfileStringA("INFOHOST", key, "", address, sizeof address, cfg);
    std::snprintf(key, sizeof key, "Port%02d", primary + 1);
    const int port = static_cast<int>(GetPrivateProfileIntA("INFOHOST", key, 7711, cfg));
    if (!address[0] || port <= 0 || port > 65535)
        return false;
    g_host = plat::net::ConnectTcp(address, static_cast<uint16_t>(port), kHostWaitMs);
    // The host answers a greeting with an empty list.
    if (Ask("HELLO\n") != 0) {
        // Ask gives -1 for INVALID_SOCKET, so a link that never opened ends here as well. A
        // greeting answered with a count above 0 is refused too, as its lines would be left in
        // front of the next answer.
        CloseHost();
        return false;
    }
    return true;
}

// The titles of a security from the host, newest first; false when the
// host is gone.
bool FetchMineTitles(int market, const std::string& code, std::vector<ext_info_title>* out)
{
    char request[48];
    std::snprintf(request, sizeof request, "MINES %d %s\n", market, code.c_str());
    const int n = Ask(request);
    if (n < 0)
        return false;
    // Cleared only once a valid count has arrived, so a failed request keeps the old titles. If
    // the link breaks later, out holds the titles read up to then.
    out->clear();
    for (int i = 0; i < n; ++i) {
        std::string line;
        if (!ReadLine(&line))
            return false;
        // "<date> <time> <type> <title>"; a line that is not is skipped.
        long v[3];
        const char* at = line.c_str();
        bool ok = true;
        // Each number must be followed by a space, and at then steps past it. For "20240305 93000
        // 1 Report" this leaves at on "Report". After a failure at stays put and ok remains false.
        for (long& x : v) {
            char* end = nullptr;
            x = std::strtol(at, &end, 10);
            ok = ok && end != at && *end == ' ';
            at = ok ? end + 1 : at;
        }
        // The line has already been taken from g_inbox, so skipping it keeps the loop in step with
        // the host's count; out just ends up shorter than n.
        if (!ok || v[0] < 19000101 || v[0] > 99991231 || v[1] < 0 || v[1] > 235959)
            continue;
        ext_info_title t{};
        t.valid = 2;
        t.date = static_cast<int32_t>(v[0]);
        t.time = static_cast<int32_t>(v[1]);
        t.type = static_cast<int16_t>(std::clamp<long>(v[2], 0, 5));
        // The title ends inside its field, never in the middle of a character.
        size_t n = 0;
        const size_t most = sizeof t.title - 1, len = std::strlen(at);
        // A byte from 0x81 up, with another after it, is counted as a two-byte character. If most
        // were 63 and n 62, such a character would need 64 bytes and the loop stops at 62. The
        // zeroed t supplies the terminator. This n is the title's length and hides the line count
        // outside.
        while (n < len) {
            const size_t step = static_cast<unsigned char>(at[n]) >= 0x81 && n + 1 < len ? 2 : 1;
            if (n + step > most)
                break;
            n += step;
        }
        std::memcpy(t.title, at, n);
        out->push_back(t);
    }
    return true;
}
} // namespace

void INFO_Scheme(tag_OP_Scheme_Color colours, OP_Scheme_FontSlot fonts, tag_OP_Scheme_Menu menu)
{
    VistomeSchemeRecord& r = Record();
    ++r.calls;
    r.colours = colours;
    r.fonts = fonts;
    r.menu = menu;
}

const VistomeSchemeRecord& VistomeLastScheme() { return Record(); }

// Resets the scheme record alone; the session and title records keep their contents.
void VistomeResetRecord() { Record() = VistomeSchemeRecord{}; }

VistomeSessionRecord& VistomeSession()
{
    static VistomeSessionRecord r;
    return r;
}

void INFO_RegisterCallBack(INFO_DataCallBack data, INFO_RequestCallBack request)
{
    VistomeSessionRecord& r = VistomeSession();
    r.calls.emplace_back("RegisterCallBack");
    r.data = data;
    r.request = request;
}

// Only stores the arguments, null texts as empty, and opens no link. It has to run before
// INFO_Connect, which reads connectCfg, and before INFO_AskMineTitle, which posts to window.
int INFO_Init(HWND window, int32_t dataDate, const char* programFolder, const char* userFolder,
              const char* connectCfg, const char* extra, UINT message, int flag)
{
    VistomeSessionRecord& r = VistomeSession();
    r.calls.emplace_back("Init");
    r.window = window;
    r.dataDate = dataDate;
    r.programFolder = programFolder ? programFolder : "";
    r.userFolder = userFolder ? userFolder : "";
    r.connectCfg = connectCfg ? connectCfg : "";
    r.extra = extra ? extra : "";
    r.message = message;
    r.flag = flag;
    return 1;
}

void INFO_SetLoginName(const char* loginName, int32_t value1, int32_t value2, int32_t value3)
{
    VistomeSessionRecord& r = VistomeSession();
    r.calls.emplace_back("SetLoginName");
    r.loginName = loginName ? loginName : "";
    r.loginValues[0] = value1;
    r.loginValues[1] = value2;
    r.loginValues[2] = value3;
}

int INFO_IsConnect() { return VistomeSession().connected ? 1 : 0; }

int INFO_Connect()
{
    VistomeSessionRecord& r = VistomeSession();
    r.calls.emplace_back("Connect");
    // With connectSucceeds set, ConnectHost is not run and g_host stays as it was. The session can
    // thus count as connected without a socket, and INFO_AskMineTitle then works with the titles
    // already in the record.
    r.connected = r.connectSucceeds || ConnectHost(r.connectCfg);
    return r.connected ? 1 : 0;
}

void INFO_DisConnect()
{
    VistomeSessionRecord& r = VistomeSession();
    r.calls.emplace_back("DisConnect");
    CloseHost();
    r.connected = false;
}

int INFO_AskHqMineInfo(const int16_t* numbers, int count)
{
    (void)numbers;
    VistomeSession().calls.emplace_back("AskHqMineInfo");
    // Nothing is sent to the host; the result depends only on the connected flag and a positive
    // count.
    return VistomeSession().connected && count > 0 ? 1 : 0;
}

int INFO_GetHqMineInfo(int16_t number, void* out, int size)
{
    (void)number;
    // The caller's buffer is zeroed even though 0 is returned, so it never holds stale bytes.
    if (out && size > 0)
        std::memset(out, 0, static_cast<size_t>(size));
    return 0;
}

int INFO_GetHQACK(void* out, int size)
{
    VistomeSession().calls.emplace_back("GetHQACK");
    if (out && size > 0)
        std::memset(out, 0, static_cast<size_t>(size));
    return 0;
}

void INFO_SetOtherinfo(int kind, const char* text)
{
    (void)kind;
    (void)text;
    VistomeSession().calls.emplace_back("SetOtherinfo");
}

void INFO_Exit()
{
    VistomeSessionRecord& r = VistomeSession();
    r.calls.emplace_back("Exit");
    CloseHost();
    r.connected = false;
}

VistomeMineRecord& VistomeMines()
{
    static VistomeMineRecord r;
    return r;
}

int INFO_AskMineTitle(int market, const char* code, int flag, const int32_t dates[2], int32_t* second)
{
    (void)flag;
    VistomeSessionRecord& s = VistomeSession();
    VistomeMineRecord& r = VistomeMines();
    s.calls.emplace_back("AskMineTitle");
    ++r.asks;
    r.lastAskMarket = market;
    // At most 8 characters are read, so a code that fills an 8-byte field needs no terminator.
    r.lastAskCode = code ? std::string(code, strnlen(code, 8)) : std::string();
    r.lastAskDates[0] = dates ? dates[0] : 0;
    r.lastAskDates[1] = dates ? dates[1] : 0;
    if (second)
        *second = 0;
    if (!s.connected)
        return 0;
    // The fetch finishes before the message below is posted, so the receiver finds the new titles
    // in place. A failed fetch drops the link, and later asks return 0 until INFO_Connect succeeds
    // again.
    if (g_host != INVALID_SOCKET && !FetchMineTitles(market, r.lastAskCode, &r.titles)) {
        CloseHost();
        s.connected = false;
        return 0;
    }
    if (r.answerAsks && s.window) {
        // The answer names the security by its code without the first two
        // characters.
        const int number = r.lastAskCode.size() > 2 ? std::atoi(r.lastAskCode.c_str() + 2) : 0;
        // "SH600000" posts 600000 and "SZ000001" posts 1, since leading zeros are lost; a code of
        // two characters or fewer posts 0. The message goes out for an empty list as well.
        PostMessage(s.window, RegisterWindowMessageA("SendMineMessage"), static_cast<WPARAM>(number), 0);
    }
    return 1;
}

int INFO_GetMineNum()
{
    VistomeSession().calls.emplace_back("GetMineNum");
    // Capped like the copy in INFO_GetMineTitle, so a buffer sized from this number receives the
    // full list that call can give.
    return static_cast<int>(std::min<size_t>(VistomeMines().titles.size(), kVistomeMaxTitles));
}

int INFO_GetMineTitle(int count, ext_info_title* out)
{
    VistomeSession().calls.emplace_back("GetMineTitle");
    const std::vector<ext_info_title>& t = VistomeMines().titles;
    // out must have room for count entries. A null out or a count of 0 or less copies nothing and
    // returns 0.
    const int n = out && count > 0 ? std::min({count, static_cast<int>(t.size()), kVistomeMaxTitles}) : 0;
    if (n > 0)
        std::memcpy(out, t.data(), sizeof(ext_info_title) * static_cast<size_t>(n));
    return n;
}

int INFO_GetGGBWTitle(int market, const char* code, ext_ggbw_title* out, int maxCount)
{
    (void)market;
    (void)code;
    VistomeSession().calls.emplace_back("GetGGBWTitle");
    const std::vector<ext_ggbw_title>& t = VistomeMines().news;
    // The same recorded news is given for every market and code, cut to maxCount and
    // kVistomeMaxTitles.
    const int n = out && maxCount > 0 ? std::min({maxCount, static_cast<int>(t.size()), kVistomeMaxTitles}) : 0;
    if (n > 0)
        std::memcpy(out, t.data(), sizeof(ext_ggbw_title) * static_cast<size_t>(n));
    return n;
}

int INFO_ShowFunc(HWND window, int pageKind, int zero, int function, int market, const char* code, int count,
                  const ext_info_title* titles, const ext_ggbw_title* news, int item)
{
    (void)zero;
    (void)titles;
    (void)news;
    VistomeSession().calls.emplace_back("ShowFunc");
    // Shows nothing itself: the request is appended to shows with the code copied, so the caller's
    // text may go away. The title and news pointers are not kept.
    VistomeMines().shows.push_back(
        {window, pageKind, function, market, code ? std::string(code, strnlen(code, 8)) : std::string(), count, item});
    return 1;
}

int INFO_ShowCjzx2Content(HWND window, const ext_info_title* title)
{
    (void)window;
    // A null title returns before the call is logged, so it leaves no trace in calls.
    if (!title)
        return 0;
    VistomeSession().calls.emplace_back("ShowCjzx2Content");
    return 1;
}

LRESULT INFO_ProcessMsg(int kind, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    VistomeSession().calls.emplace_back("ProcessMsg");
    // Messages are kept in order of arrival and not acted on; the result is 0 for any message.
    VistomeMines().messages.push_back({kind, window, message, wParam, lParam});
    return 0;
}
