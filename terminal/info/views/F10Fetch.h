#pragma once
// The fundamentals texts of one security as the quote server gives them,
// without a window: in whole-text mode the text head (711), its chunks
// (707/715) into the cache file RemoteSZ\ or RemoteSH\ of the program folder
// and the list of categories with their positions in the text (714); in
// segmented mode the list of categories (719, 9400 on link 1 for markets
// above 1) and each category's text (720, 9401). Every request takes a new
// tag of window 4; a reply with another tag is dropped.
//
// The requests are the protocol's builders: 711 ReqInfoCategories, 707/715
// ReqInfoText, 714 ReqInfoIndex, 719/9400 ReqInfoTitles/ReqDsInfoTitles,
// 720/9401 ReqInfoSearch/ReqDsInfoSearch; their replies are read by
// GetReplyHead, the chunk's own length word, GetInfoCategories,
// GetInfoTitles and GetInfoText (into the terminal-wide InfoTextTables).
//
// Each step returns what the text pane should do with it; the view applies
// it. Texts handed out are display bytes (converted), or the cache file as
// stored when the step says so.

#include "terminal/market/RequestTag.h"

#include <cstdint>
#include <string>

class CHqProtocol;

class CF10Fetch {
public:
    enum : int16_t {
        kRouteChunk = 100,
        kRouteHead = 101,
        kRouteCategories = 150,
        kRouteSegmentList = 155,
        kRouteSegment = 156
    };
    static constexpr int32_t kMaxTextLength = 10485760;
    static constexpr int kBufferSize = 260000;
    static constexpr int kSmallChunk = 2048;
    static constexpr int kLargeChunk = 10240;
    static constexpr int kMaxCategories = 40;
    // A cached text of this age (seconds) or more, or dated ahead, is
    // fetched again.
    static constexpr int64_t kStaleSeconds = 3600;

    // What the link and the server offer; the view sets it before each step.
    struct Setup {
        CHqProtocol* proto = nullptr;
        bool online = false;
        bool textsOffered = false; // the server's category service
        bool segmented = false;    // the setting and the server's flag
        bool bigChunks = false;    // 715 instead of 707
        std::string programFolder; // Windows form with a trailing '\'
    };

    struct Step {
        enum class Pane { Keep, Clear, Replace, Append };
        Pane pane = Pane::Keep;
        std::string text;          // display bytes; GBK as stored when raw
        bool raw = false;
        bool caretToStart = false;
        bool markKeywords = false;
        bool categoriesChanged = false; // lay the buttons out again
        int postCategory = -1;          // select this category button next
        bool storeFailed = false;       // the cache file could not be made
        int scrollTo = -1;              // character position to bring to the top
    };

    ~CF10Fetch();
    Setup setup;

    // Starts a text of a source (kind 0 or more) of a security.
    Step Fetch(const std::string& code, int market, int kind);
    Step OnReply(uint16_t tag, int16_t routing, const uint8_t* body, int length);
    // A category button (index into the table of the mode).
    Step SelectCategory(int index);
    // Leaves a transfer (its file closed, the part received kept).
    void Abandon();

    uint16_t Tag() const { return m_tag; }
    bool Ready() const { return m_ready; }
    bool Transferring() const { return m_transferring; }
    int32_t Received() const { return m_received; }
    int CurrentCategory() const { return m_category; }
    // The categories of the mode (names for display, at most 40).
    int CategoryCount() const;
    std::string CategoryName(int index) const;
    // The cache file of a security; empty for a code that cannot name a file.
    static std::string CachePath(const std::string& programFolder, const std::string& code, int market);
    // Fetched again: at least an hour old, or dated after now.
    static bool CacheStale(int64_t fileTime, int64_t now);
    // GBK to display bytes, in pieces on character boundaries (any length).
    static std::string Display(const std::string& gbk);

private:
    QuoteRequest TakeTag(int16_t routing);
    void RequestCategories();
    Step OnHead(const uint8_t* body, int length);
    Step OnChunk(const uint8_t* body, int length);
    Step OnSegment(const uint8_t* body, int length);
    Step EndTransfer(Step s);
    bool ChunkRequest(uint32_t offset);

    std::string m_code;
    int m_market = 0;
    int m_kind = 0;
    uint16_t m_tag = 0;
    bool m_ready = false;
    int m_category = 0;
    bool m_transferring = false;
    struct CacheFile;
    CacheFile* m_file = nullptr;
    int32_t m_total = 0;
    int32_t m_received = 0;
    std::string m_buffer;  // GBK received, at most kBufferSize - 1 bytes
    std::string m_carry;   // a lead byte cut off by a chunk's end
    bool m_paneHoldsBuffer = false;
};
