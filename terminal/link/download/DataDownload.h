#pragma once
// The after-hours data download: today's quotes, day bars, extended day
// bars, five-minute bars, today's minute trends and the basic-information
// texts of a list of securities, fetched from the main quote server one
// request at a time. Each reply drives the next request, so the whole run
// is a state machine on the GUI thread; the download dialog shows what it
// reports and hands it the replies of window 14.
//
// Every history file is merged and replaced whole (see HistoryFile.h) and a
// basic-information text is written only once all of it has arrived, so a
// cancelled or failed run leaves every file either as it was or complete.

#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockRecord.h"
#include "terminal/link/HqProtocol.h"

#include "platform/base/WinTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Process-wide flags of the download, read by the quote socket, the main
// frame and the chart units.
struct DataDownloadFlags {
    bool downloading = false;     // a download runs
    bool converting = false;      // today's quotes are being written as day bars
    bool dayDownloadRan = false;  // a day-bar step has started since start-up
};
DataDownloadFlags& DownloadFlags();
// The request sequence of window 14, kept across runs and dialogs so that a
// late reply to an earlier run never matches a new request.
uint16_t& DownloadTagSlot();

// Routing codes of the download's requests.
enum DownloadRouting : int16_t {
    kDlRouteQuotes = 133,
    kDlRouteDay = 135,
    kDlRouteIntraday = 137,
    kDlRouteInfoSize = 138,
    kDlRouteInfoText = 139,
    kDlRouteExDay = 142,
    kDlRouteMin5 = 143,
    kDlRouteInfoTitles = 157,
    kDlRouteInfoSearch = 158,
};

constexpr int kDownloadMaxList = 6000;
constexpr int kDownloadQuoteBatch = 120;
constexpr int32_t kDownloadFirstDate = 19901201;
constexpr int32_t kDownloadChunkSpan = 40000;       // four years of yyyymmdd difference
constexpr int32_t kMaxInfoTextSize = 10485759;      // largest basic-information text taken
constexpr int kInfoChunkSmall = 2048;
constexpr int kInfoChunkLarge = 10240;
// Times a request whose reply was lost is sent again before the run fails.
constexpr int kDownloadResends = 2;
// A basic-information title entry: its text, then the two values sent back
// with the request for its text.
constexpr int kInfoTitleTextSize = 78;
constexpr int kInfoTitleValueA = 144;
constexpr int kInfoTitleValueB = 148;

// The tabs of the dialog, one security list each.
enum DownloadList : int { kListDay = 0, kListMin5 = 1, kListIntraday = 2, kListInfo = 3 };

// What the user chose.
struct DownloadChoice {
    bool day = false;        // day bars and today's quotes
    bool exDay = false;      // extended day bars
    bool min5 = false;
    bool intraday = false;
    bool info = false;       // basic-information texts
    bool allSecurities = true;
    int32_t dayStart = 0, dayEnd = 0;
    int32_t min5Start = 0, min5End = 0;
    std::vector<int16_t> lists[4];  // global security numbers
    int infoSource = 0;             // the fundamentals source asked for
};

// What the run shows and asks; the dialog implements it, tests record it.
// Texts are the code's GBK texts; the implementer converts them for display.
class IDataDownloadView {
public:
    virtual ~IDataDownloadView() = default;
    virtual void Status(const std::string& text) = 0;
    virtual void Progress(int range, int position) = 0;
    // A question or warning box; returns the button id.
    virtual int Ask(const char* text, UINT type) = 0;
    // The run started (true) or ended (false): button texts and controls.
    virtual void Running(bool running) = 0;
    virtual void ShowTab(int tab) = 0;
    // A request went out (the dialog starts its reply timer).
    virtual void RequestSent() {}
    // The default beep, then the information beep.
    virtual void Beeps() {}
    // Keeps the window alive inside the conversion loop; 0 to stop it.
    virtual int Pump() { return 1; }
    // Server-corrected minutes after midnight, for the 15:30 rule.
    virtual int ServerMinuteOfDay();
};

class CDataDownload {
public:
    enum class Step { Idle, Quotes, Day, ExDay, Min5, Intraday, InfoSize, InfoText, InfoTitles, InfoSearch };
    enum class End { None, Finished, Cancelled, Failed };

    CDataDownload(CHqProtocol* protocol, IDataDownloadView* view);

    // Checks the choice and starts the run. Returns 1 when it started (or
    // finished at once), 0 when it did not; the reason is on the status
    // line. segmentedInfo: the segmented basic-information form.
    int Start(const DownloadChoice& choice, bool segmentedInfo);
    // Stops the run (the caller has asked the user); later replies are ignored.
    void Cancel();
    // A reply of window 14.
    void OnReply(uint16_t tag, int16_t routing, const uint8_t* body, int length);
    // No reply came for the request in time: it is sent again under a new
    // tag (an old reply arriving late is then ignored); after kDownloadResends
    // tries the run fails.
    void OnReplyTimeout();

    bool Running() const { return m_step != Step::Idle; }
    Step step() const { return m_step; }
    End end() const { return m_end; }
    uint16_t LastTag() const { return m_tag; }
    int16_t LastRouting() const { return m_routing; }
    int Position() const { return m_pos; }
    int32_t ChunkStart() const { return m_chunkStart; }
    int32_t ChunkEnd() const { return m_chunkEnd; }
    const DownloadChoice& choice() const { return m_choice; }

    // Range checks; nullptr when the range is sound, else the status text.
    static const char* CheckDayRange(int32_t start, int32_t end, int32_t tradingDate);
    static const char* CheckMin5Range(int32_t start, int32_t end, int32_t tradingDate);
    // The same day of the previous month (the 31st of January gives the
    // last day of December of the year before, the 31st of March the last
    // of February).
    static int32_t SameDayPreviousMonth(int32_t date);
    // Every security of the table that has a record; withNew false leaves out
    // Shenzhen codes beginning "003" and Shanghai codes beginning "609".
    static std::vector<int16_t> AllSecurities(bool withNew);
    // "RemoteSZ\<code>.Txt" or "RemoteSH\<code>.Txt" below the program
    // folder; empty for a code that cannot be a file name.
    static std::string InfoTextPath(const StockRecord* stock);
    // Today's day bar from the stored quote; false when none is written.
    // A bar reply of the kind asked for: its announced records all in the
    // body, with real dates inside the chunk asked for.
    static bool CheckBarReply(const uint8_t* body, int length, int kind, int32_t from, int32_t to);
    static bool TodayBarFromQuote(const StockRecord* stock, const QuoteSnapshot& quote, int32_t dataDate,
                                  DayFileRecord* out);

private:
    bool Send(int16_t routing, std::function<int(const QuoteRequest&)> build);
    void Fail();
    void Finish();
    void Stop(End how, const char* status);
    // Step starts.
    void BeginQuotes();
    void BeginDay();
    void BeginExDay();
    void BeginMin5();
    void BeginIntraday();
    void BeginInfo();
    // The first of the steps after the bars, from the one of list from on
    // (five-minute bars, intraday, basic information), that is chosen and
    // lists securities; none, the run finishes.
    void BeginLaterStep(DownloadList from);
    // Bars: next security of the list (index rule), next chunk.
    void RequestBars();
    void NextBars();
    bool SkipsIndex(int position) const;
    void BarStatus();
    // A new pass of bar requests from the top of the list.
    void BeginBarPass();
    // The chosen day range, its first chunk, and a new pass over it.
    void BeginDayRange();
    void ConvertToday();
    // Intraday and basic information.
    void RequestIntraday();
    void RequestInfoSize();
    void RequestInfoText();
    void RequestInfoTitles();
    void RequestInfoEntry();
    void NextInfoText();
    void NextInfoTitles();
    bool WriteInfoText();

    const std::vector<int16_t>& List() const;
    StockRecord* StockAt(int position) const;
    // Moves the position past securities without a record; false at the end.
    bool SeekRecord();
    void Advance();
    // Back to the first security of the list, the progress at zero.
    void Rewind();
    // The status line of a step that counts the list: format takes the
    // position (from 1) and the size of the list.
    void PositionStatus(const char* format);

    CHqProtocol* m_proto;
    IDataDownloadView* m_view;
    DownloadChoice m_choice;
    bool m_segmented = false;
    Step m_step = Step::Idle;
    End m_end = End::None;
    uint16_t m_tag = 0;
    int16_t m_routing = 0;
    std::function<int(const QuoteRequest&)> m_lastRequest;
    int m_resends = 0;

    int m_pos = 0;
    int32_t m_chunkStart = 0, m_chunkEnd = 0;
    int32_t m_rangeStart = 0, m_rangeEnd = 0;
    bool m_indexSkipped = false;   // the composite index was passed over in this chunk
    bool m_indexPass = false;      // the composite index is being fetched last
    StockRecord* m_skippedIndex = nullptr;
    bool m_endsAtDataDate = false;
    std::vector<uint8_t> m_need;
    std::vector<int32_t> m_sizes;

    // Basic information of the current security.
    int32_t m_infoSize = 0;
    uint32_t m_infoOffset = 0;
    int m_entryCount = 0;
    int m_entry = 0;
    std::string m_text;
    std::vector<std::array<char, kInfoTitleSize>> m_titles;
};
