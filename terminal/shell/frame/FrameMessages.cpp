#include "terminal/shell/frame/FrameMessages.h"

#include "platform/hotkey/HotKey.h"
#include "platform/ui/MessageBox.h"
#include "platform/wnd/Messages.h"
#include "shared/AppMessageBox.h"
#include "terminal/core/UserSettingsRecord.h"
#include "terminal/core/PeerQuotePacket.h"
#include "terminal/core/StockDataStore.h"
#include "terminal/core/ViewLookup.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QApplication>
#include <QDateTime>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstring>

const char* const kHideQuestionText = "此操作将隐藏 [%s]  \n再按同样的键恢复\n\n确认隐藏吗?";

bool HotKeyGate::Accept(int64_t nowMs, bool questionOpen)
{
    if (questionOpen)
        return false;
    if (m_last >= 0 && nowMs >= m_last && nowMs - m_last < 1000)
        return false;
    m_last = nowMs;
    return true;
}

bool DecodePeerStockParam(WPARAM wParam, int* market, std::string* code)
{
    // The senders pass a signed 32-bit number.
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(wParam));
    if (value <= 0)
        return false;
    const std::string text = std::to_string(value);
    const int first = text[0] - '0';
    *market = first == 6 ? 0 : first == 7 ? 1 : -1;
    std::string rest = text.substr(1);
    if (first >= 3) {
        *code = rest;
        return !code->empty();
    }
    size_t letters = static_cast<size_t>(first);
    if (letters * 2 > rest.size())
        letters = 0;
    std::string out;
    for (size_t i = 0; i < letters; ++i) {
        const int pair = (rest[2 * i] - '0') * 10 + (rest[2 * i + 1] - '0');
        if (pair > 25)
            return false;
        out += static_cast<char>('A' + pair);
    }
    out += rest.substr(letters * 2);
    *market = -1; // letter codes are looked up in both exchanges
    *code = out;
    return !code->empty();
}

bool ParseChangeCodeBlock(const void* data, DWORD size, std::string* code, bool* found)
{
    *found = false;
    static const char kCommand[] = "Command=ChangeCode";
    const size_t commandLength = sizeof kCommand - 1;
    if (!data || size <= 40 || size < 7 + commandLength)
        return false;
    const char* bytes = static_cast<const char*>(data);
    if (std::memcmp(bytes + 7, kCommand, commandLength) != 0)
        return false;
    // Only the first 98 bytes count, and never more than the block holds.
    const std::string block(bytes, std::min<size_t>(size, 98));
    const std::string head = block.substr(0, block.find('\0'));
    const size_t at = head.find("CodeList=");
    if (at == std::string::npos || at + 10 >= head.size())
        return true;
    *code = head.substr(at + 10, 6);
    *found = !code->empty();
    return true;
}

// The frame's handlers.

namespace {

// The security of a code in a market, or in either exchange for -1.
StockRecord* FindPeerStock(const std::string& code, int market, int* foundMarket)
{
    CStockDataStore* store = StockStore();
    if (!store)
        return nullptr;
    for (int m : {0, 1}) {
        if (market >= 0 && m != market)
            continue;
        if (StockRecord* r = store->FindStock(code.c_str(), m)) {
            *foundMarket = m;
            return r;
        }
    }
    return nullptr;
}

} // namespace

void CMainFrame::OnPeerStock(WPARAM wParam, LPARAM lParam)
{
    PeerQuoteState& s = PeerQuote();
    s.layout = PeerPacketLayout::Classic;
    std::memset(s.lastClassic, 0, sizeof s.lastClassic);
    s.code[0] = 0;
    s.market = 0;
    s.firstSent = 0;
    const HWND peer = reinterpret_cast<HWND>(lParam);
    s.peer = IsPeerWindowAlive(peer) ? peer : nullptr;

    int market = -1;
    std::string code;
    if (!DecodePeerStockParam(wParam, &market, &code))
        return;
    int found = -1;
    StockRecord* stock = FindPeerStock(code, market, &found);
    if (!stock)
        return;
    // The subscribed security: online the next quote of it answers the
    // peer, offline the stored one goes at once.
    s.market = static_cast<uint8_t>(found);
    std::snprintf(s.code, sizeof s.code, "%.6s", stock->code);
    char shown[7];
    std::memcpy(shown, s.code, sizeof shown);
    OpenStockChart(shown, found, 0);
    if (s.peer && !Shell().online) {
        QuoteSnapshot quote{};
        if (StockStore()->GetQuote(stock, &quote))
            SendQuoteToPeerWindow(s.peer, quote);
    }
}

bool CMainFrame::OnCopyData(const COPYDATASTRUCT* cds)
{
    if (!cds)
        return false;
    std::string code;
    bool found = false;
    if (!ParseChangeCodeBlock(cds->lpData, cds->cbData, &code, &found))
        return false;
    int market = -1;
    if (found && FindPeerStock(code, -1, &market)) {
        char shown[7] = {};
        std::snprintf(shown, sizeof shown, "%.6s", code.c_str());
        OpenStockChart(shown, market, 0);
    }
    return true;
}

bool CMainFrame::OnProgramMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const ShellGlobals& g = Shell();
    if (!message)
        return false;
    if (message == g.msgCloseClient) {
        Shell().quitWithoutQuestions = true;
        PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
        return false; // the default handling still sees it
    }
    if (message == g.msgStock || message == g.msgQueryTradeStockCode) {
        OnPeerStock(wParam, lParam);
        return false;
    }
    return false;
}

namespace {

// A top-level window that belongs to the frame through its parents.
bool OwnedBy(QWidget* w, QWidget* frame)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (p == frame)
            return true;
    return false;
}

} // namespace

void CMainFrame::OnHotKey(int id)
{
    if (!m_hotKeyGate.Accept(hotKeyClock ? hotKeyClock() : QDateTime::currentMSecsSinceEpoch(), m_hideQuestionOpen) ||
        id != kBossHotKey)
        return;
    if (!m_hiddenByHotKey) {
        if (!UserSettings().INFO) {
            char text[512];
            std::snprintf(text, sizeof text, kHideQuestionText, windowTitle().toLocal8Bit().constData());
            m_hideQuestionOpen = true;
            const int r = ask ? ask(text, MB_OKCANCEL | MB_ICONQUESTION)
                              : AppMessageBox(GetSafeHwnd(), text, MB_OKCANCEL | MB_ICONQUESTION);
            m_hideQuestionOpen = false;
            if (r != IDOK)
                return;
        }
        m_hiddenWindows.clear();
        hide();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == this || !OwnedBy(w, this))
                continue;
            if (w->isVisible())
                w->hide();
            else if (static_cast<int>(m_hiddenWindows.size()) < kMaxHiddenWindows)
                m_hiddenWindows.push_back(w);
        }
    } else {
        show();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && OwnedBy(w, this) &&
                std::find(m_hiddenWindows.begin(), m_hiddenWindows.end(), w) == m_hiddenWindows.end())
                w->show();
        raise();
        activateWindow();
    }
    m_hiddenByHotKey = !m_hiddenByHotKey;
}
