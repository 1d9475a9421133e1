#pragma once
// The plug-in's market data: the name and two prices of every security,
// fetched once from a quote host (request 4053, pages of 500) on the link's
// own thread, and the day history of a security from the terminal's local
// day files. Lookups run on the GUI thread and, for day records, on the
// broker download thread too: they return copies.

#include "account_plugin/data/QuoteInfo.h"
#include "account_plugin/net/SecurityList.h"

#include "platform/base/WinTypes.h"
#include "platform/net/Socket.h"
#include "terminal/market/bars/KLineBar.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SecurityInfo {
    char code[16];
    char name[200];     // the list's 8 bytes, or the code before the list came
    float listPrice;
    uint8_t market;     // 0 Shenzhen, 1 Shanghai
};

// Command the link hands the host window (as WM_COMMAND) once the list is in.
constexpr UINT kListArrivedCommand = 32795;

class CMinDataIO {
public:
    CMinDataIO();
    // Raises the stop flag, shuts the socket down (which ends every wait)
    // and joins the thread: the host may unload the library next.
    ~CMinDataIO();
    CMinDataIO(const CMinDataIO&) = delete;
    CMinDataIO& operator=(const CMinDataIO&) = delete;

    // The program folder (trailing '\'): connect.cfg and vipdoc\ below it.
    void SetProgramFolder(const std::string& folder);
    // The host window; a list that came in before it was set is announced
    // when it is set.
    void SetHostWindow(HWND hwnd);

    int StartThread();
    // True once the thread has ended within the time (tests, shutdown).
    bool WaitFinished(int timeoutMs);
    // Securities received by the thread, and the requests it sent.
    int Received() const { return m_received; }
    int Requests() const { return m_requests; }

    int CountDayRecords(const char* code, int market);
    // Reads and converts the day file; copies at most count records, and no
    // more than the file gave, to destination unless it is null. The file's
    // record count, 0 when it cannot be opened.
    int ReadDayRecords(int count, const char* code, int market, KLineBar* destination);
    // The converted record of that date, all zero when there is none.
    KLineBar GetDayRecord(int market, const char* code, int32_t date);
    QuoteInfo GetQuoteInfo(const char* code, int market);
    // The quote of a held security: a last price below 0.001 takes the
    // reference price, in the link's record too.
    QuoteInfo GetHeldQuote(const char* code, int market);
    // The converted day records of the file in file order; empty when it
    // is missing. Safe on any thread.
    std::vector<KLineBar> DayBars(const char* code, int market) const;
    SecurityInfo GetSecurityInfo(const char* code, int market);

    // The receive thread's steps.
    int Connect(const char* host, int port);
    void Run();

    // Time limits: the connect, and each reply (tests shorten them).
    int connectLimitMs = 8000;
    int replyLimitMs = 10000;

private:
    // Day records of the file converted to KLineBar; false when it is missing.
    bool LoadDayFile(const char* code, int market, std::vector<KLineBar>* bars) const;
    void EnsureEntries(const SecurityKeyText& key, int market);
    // One reply: header and body (undoubled, inflated) in the buffers.
    bool ReceiveReply(uint8_t* header, uint8_t* body);
    void Announce();
    void CloseLinkSocket();

    std::thread m_thread;
    std::atomic<SOCKET> m_socket{INVALID_SOCKET};
    std::mutex m_socketLock;
    std::vector<uint8_t> m_requestBuffer;
    std::vector<uint8_t> m_replyBuffer;
    std::string m_programFolder;
    std::string m_host;
    int16_t m_port = 0;
    std::atomic<int> m_stopFlag{0};
    std::map<SecurityKeyText, SecurityInfo> m_infoMap;
    std::map<SecurityKeyText, QuoteInfo> m_quoteMap;
    std::vector<KLineBar> m_dayRecords;
    mutable std::mutex m_lock;

    std::atomic<HWND> m_hostWindow{nullptr};
    std::atomic<bool> m_announcePending{false};
    std::atomic<int> m_received{0};
    std::atomic<int> m_requests{0};
    std::mutex m_doneLock;
    std::condition_variable m_doneSignal;
    bool m_done = false;
};
