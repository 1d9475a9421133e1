/*
 * Holds a working copy of the connection settings while they are edited: host lists with a
 * selection in each, proxy and relay values, and the connect switches. Load fills the copy from
 * the ini files and the caller's live values, the edit methods change only the copy, and Save
 * writes the files and hands the result back to the caller's objects. Until Save runs, nothing
 * outside the model changes. Route gives the edited proxy settings without saving them, in the
 * form TestProxyRoute takes.
 */
#include "terminal/link/hosts/CommSettings.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/net/Socket.h"
#include "platform/text/CodePage.h"
#include "terminal/shell/app/AppGlobals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int ReadInt(const char* section, const char* key, int def, const std::string& file)
{
    return int(GetPrivateProfileIntA(section, key, def, file.c_str()));
}

void WriteFlag(const char* section, const char* key, bool on, const std::string& file)
{
    WritePrivateProfileStringA(section, key, on ? "1" : "0", file.c_str());
}

std::string TrimBlanks(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// size must be at least 1, as one byte is kept for the terminator. Clearing the whole field first
// ends the string and removes what a longer earlier text left behind.
void CopyTextCommSettings(char* out, size_t size, const std::string& text)
{
    const std::string cut = CutGbk(text, size - 1);
    std::memset(out, 0, size);
    std::memcpy(out, cut.data(), cut.size());
}

} // namespace

// Keeps the longest run of whole characters that fits. A lead byte takes its partner along: two
// double-byte characters with a limit of 3 leave 2 bytes, since the second would end at 4. A lead
// byte at the end of the text without its partner is dropped too.
std::string CutGbk(const std::string& text, size_t bytes)
{
    size_t i = 0;
    while (i < text.size()) {
        const size_t step = plat::IsLeadByte(936, static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + step > bytes || i + step > text.size())
            break;
        i += step;
    }
    return text.substr(0, i);
}

ConnectSwitches& TheConnectSwitches()
{
    static ConnectSwitches switches;
    return switches;
}

CommSettingsFiles CommSettingsFiles::In(const std::string& programDir, const std::string& userDir)
{
    CommSettingsFiles f;
    f.connectCfg = programDir + "connect.cfg";
    f.userCommIni = userDir + "usercomm.ini";
    f.sysCommIni = userDir + "syscomm.ini";
    return f;
}

CommSettingsFiles CommSettingsFiles::OfApp()
{
    const CAppGlobals& g = AppGlobals();
    // Without a user folder the program folder serves for both, so the three files then lie side
    // by side.
    const std::string program = g.programFolder.empty() ? plat::GetProgramFolder() : g.programFolder;
    return In(program, g.userFolder.empty() ? program : g.userFolder);
}

// Blanks around the number and one leading sign are allowed: " +80 " gives 80. *port is written
// only on success, so the caller's value survives a refused text.
bool ParsePortText(const std::string& text, int low, int high, int* port)
{
    const std::string t = TrimBlanks(text);
    // Six characters, sign included, keep the value at 999999 or less, so the sum below cannot
    // overflow.
    if (t.empty() || t.size() > 6)
        return false;
    size_t i = 0;
    if (t[0] == '+' || t[0] == '-')
        i = 1;
    // A sign without digits is no number.
    if (i == t.size())
        return false;
    long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        v = v * 10 + (t[i] - '0');
    }
    if (t[0] == '-')
        v = -v;
    if (v < low || v > high)
        return false;
    *port = int(v);
    return true;
}

void CCommSettingsModel::Load(const CommSettingsFiles& files, const ProxySettings& g, int offered,
                              const HostList& level2, const ConnectSwitches& switches)
{
    const std::string& cfg = files.connectCfg;
    forbidOtherHost = ReadInt("UserHost", "ForbidOtherHost", 0, cfg) != 0;
    hasDs = ReadInt("Other", "HasDS", 0, cfg) != 0;
    hasInfo = ReadInt("INFOHOST", "Info", 0, cfg) != 0;
    hasVexlo = ReadInt("Other", "HasVexlo", 0, cfg) != 0;
    relayOffered = offered != 0;
    relayCount = std::clamp(int(g.relayCount), 0, kMaxRelays);
    autoDs = ReadInt("Other", "UseDS", 0, files.sysCommIni) != 0;

    // The level-2 list comes from the caller; ReadHostLists is not asked for it and fills the
    // lists named in its call.
    m_lists[kCommLevel2] = level2;
    ReadHostLists(&m_lists[kCommQuote], &m_lists[kCommInfo], &m_lists[kCommTrading], &m_lists[kCommExt], nullptr,
                  nullptr, 1, cfg.c_str());
    for (int k = 0; k < kCommLists; ++k) {
        HostList& l = m_lists[k];
        // The count bounds the array indexes used later, so it is brought within the capacity
        // before anything relies on it.
        l.count = std::clamp(int(l.count), 0, kMaxHosts);
        // -1 means that nothing is selected, which here happens only for an empty list. A primary
        // beyond the end is pulled back: 7 in a list of 3 selects index 2.
        m_selection[k] = l.count > 0 ? std::clamp(int(l.primary), 0, int(l.count) - 1) : -1;
    }

    autoConnectInfo = switches.autoConnectInfo != 0;
    autoConnectQuote = switches.autoConnectQuote != 0;
    fastest = switches.nlb != 0;

    proxy.useProxy = g.hasProxy != 0;
    proxy.type = g.proxyType <= kProxyHttp ? int(g.proxyType) : int(kProxyHttp);
    proxy.port = g.proxyPort;
    // strnlen bounds the read, so a field filled to its last byte without a terminator is still
    // taken correctly.
    proxy.address.assign(g.proxyHost, strnlen(g.proxyHost, kProxyTextSize));
    proxy.user.assign(g.proxyUser, strnlen(g.proxyUser, kProxyTextSize));
    proxy.password.assign(g.proxyPassword, strnlen(g.proxyPassword, kProxyTextSize));
    relayOn = g.useRelay != 0;
}

// An index outside the list clears the selection to -1 instead of keeping the old one.
void CCommSettingsModel::Select(int kind, int index)
{
    const HostList& l = List(kind);
    m_selection[Clamp(kind)] = index >= 0 && index < l.count ? index : -1;
}

std::string CCommSettingsModel::HostText(int kind, int index) const
{
    const HostList& l = List(kind);
    if (index < 0 || index >= l.count)
        return std::string();
    const std::string name(l.name[index], strnlen(l.name[index], kHostTextSize));
    // With other hosts forbidden the text carries the name alone and the address is not shown.
    if (forbidOtherHost)
        return " " + name;
    const std::string address(l.address[index], strnlen(l.address[index], kHostTextSize));
    return " " + name + "(" + address + ")";
}

CCommSettingsModel::Outcome CCommSettingsModel::CanAdd(int kind) const
{
    if (!EditButtonsEnabled(kind))
        return kIgnored;
    return List(kind).count >= kMaxHosts ? kTooMany : kDone;
}

// The caller must have checked the index. The address is trimmed after the cut, so a blank left at
// the cut edge goes as well. A port out of range is pulled to the nearest limit: 70000 is stored
// as 65535. The weight is not touched, so a modified host keeps its own and AddHost has to set it.
void CCommSettingsModel::Store(int kind, int index, const std::string& name, const std::string& address, int port)
{
    HostList& l = List(kind);
    CopyTextCommSettings(l.name[index], kHostTextSize, CutGbk(name, kHostTextKept));
    CopyTextCommSettings(l.address[index], kHostTextSize, TrimBlanks(CutGbk(address, kHostTextKept)));
    l.port[index] = uint16_t(std::clamp(port, 0, 65535));
}

CCommSettingsModel::Outcome CCommSettingsModel::AddHost(int kind, const std::string& name, const std::string& address,
                                                        int port)
{
    const Outcome o = CanAdd(kind);
    if (o != kDone)
        return o;
    HostList& l = List(kind);
    // The old count is the new entry's index; CanAdd has made sure that it lies below kMaxHosts.
    const int i = l.count++;
    Store(kind, i, name, address, port);
    l.weight[i] = 0;
    m_selection[Clamp(kind)] = i;
    return kDone;
}

CCommSettingsModel::Outcome CCommSettingsModel::ModifyHost(int kind, int index, const std::string& name,
                                                           const std::string& address, int port)
{
    if (!EditButtonsEnabled(kind))
        return kIgnored;
    if (index < 0 || index >= List(kind).count)
        return kNoSelection;
    Store(kind, index, name, address, port);
    return kDone;
}

CCommSettingsModel::Outcome CCommSettingsModel::CanDelete(int kind, int index) const
{
    if (!EditButtonsEnabled(kind))
        return kIgnored;
    // One host must remain, and this is tested before the index: a list of one answers kLastHost
    // even when nothing is selected.
    if (List(kind).count < 2)
        return kLastHost;
    return index < 0 || index >= List(kind).count ? kNoSelection : kDone;
}

CCommSettingsModel::Outcome CCommSettingsModel::DeleteHost(int kind, int index)
{
    const Outcome o = CanDelete(kind, index);
    if (o != kDone)
        return o;
    HostList& l = List(kind);
    // Closes the gap by moving each later entry down one place. Deleting index 1 of 4 copies 2 to
    // 1 and 3 to 2; slot 3 is then cleared, so no stale copy of the last host remains.
    for (int i = index; i + 1 < l.count; ++i) {
        std::memcpy(l.name[i], l.name[i + 1], kHostTextSize);
        std::memcpy(l.address[i], l.address[i + 1], kHostTextSize);
        l.port[i] = l.port[i + 1];
        l.weight[i] = l.weight[i + 1];
    }
    --l.count;
    std::memset(l.name[l.count], 0, kHostTextSize);
    std::memset(l.address[l.count], 0, kHostTextSize);
    l.port[l.count] = 0;
    l.weight[l.count] = 0;
    // The index stays and now means the host that followed. After the last entry is deleted, the
    // selection goes to the first.
    m_selection[Clamp(kind)] = index < l.count ? index : 0;
    // Only keeps the primary within the list; Save replaces it with the selection when there is
    // one.
    if (l.primary >= l.count)
        l.primary = 0;
    return kDone;
}

// A change of type discards the port in use and sets 80 for HTTP or 1080 for the others. Load
// assigns the type directly, so a stored port is kept there.
void CCommSettingsModel::SetProxyType(int type)
{
    proxy.type = std::clamp(type, 0, 2);
    proxy.port = proxy.type == kProxyHttp ? 80 : 1080;
}

// Starts from a copy of the given settings, so the fields that are not edited here, such as the
// relay count, pass through unchanged. Neither the model nor the argument is altered.
ProxySettings CCommSettingsModel::Route(const ProxySettings& global) const
{
    ProxySettings s = global;
    s.proxyType = uint8_t(std::clamp(proxy.type, 0, 2));
    s.proxyPort = proxy.port;
    s.hasProxy = proxy.useProxy ? 1 : 0;
    CopyTextCommSettings(s.proxyUser, kProxyTextSize, proxy.user);
    CopyTextCommSettings(s.proxyPassword, kProxyTextSize, proxy.password);
    CopyTextCommSettings(s.proxyHost, kProxyTextSize, TrimBlanks(proxy.address));
    s.useRelay = relayOn ? 1 : 0;
    return s;
}

void CCommSettingsModel::Save(const CommSettingsFiles& files, ProxySettings& global, HostList& quote, HostList& ext,
                              ConnectSwitches& switches)
{
    // Must come before the lists are written and copied out below, or both would carry the old
    // primary. A list without a valid selection keeps the primary it had.
    for (int k = 0; k < kCommLists; ++k)
        if (m_selection[k] >= 0 && m_selection[k] < m_lists[k].count)
            m_lists[k].primary = m_selection[k];

    global = Route(global);
    switches.autoConnectInfo = autoConnectInfo ? 1 : 0;
    switches.autoConnectQuote = autoConnectQuote ? 1 : 0;
    switches.nlb = fastest ? 1 : 0;

    WriteFlag("Other", "UseDS", autoDs, files.sysCommIni);
    WriteFlag("Other", "NLB", fastest, files.sysCommIni);
    // The password lands sealed, never in the clear.
    SaveProxySettings(global, files.userCommIni.c_str());
    WriteFlag("Other", "AutoConnectIn", autoConnectInfo, files.connectCfg);
    WriteFlag("Other", "AutoLogo", autoConnectQuote, files.connectCfg);
    WriteHostLists(&m_lists[kCommQuote], &m_lists[kCommInfo], &m_lists[kCommTrading], &m_lists[kCommExt], nullptr,
                   nullptr, 1, files.connectCfg.c_str());

    // Only these two lists go back to the caller as a whole; of the level-2 list just the chosen
    // index is kept, with 0 standing in for no selection.
    quote = m_lists[kCommQuote];
    ext = m_lists[kCommExt];
    level2Primary = m_selection[kCommLevel2] >= 0 ? m_selection[kCommLevel2] : 0;
    char text[16];
    std::snprintf(text, sizeof text, "%d", level2Primary);
    WritePrivateProfileStringA("OTHERHOST", "L2PrimaryHost", text, files.connectCfg.c_str());
}

// Makes one connection along the route and closes it again, so true says only that connecting
// worked. The tick and the error text are filled for the call and then dropped. A null host is
// passed on as an empty text.
bool TestProxyRoute(const ProxySettings& route, const char* host, int port, const ProxyTimings& timings)
{
    SOCKET s = INVALID_SOCKET;
    DWORD tick = 0;
    char error[kProxyErrorTextSize] = "";
    if (!ConnectThroughProxy(&s, route, host ? host : "", port, &tick, error, timings))
        return false;
    plat::net::CloseSocket(s);
    return true;
}
