#pragma once
// The traffic meter: the bytes the quote links received and sent since a
// start time, kept across runs in the user folder's tmp\FluxInfo.dat, and
// the monthly byte limit of the limited-traffic edition. The counters are
// the links' g_HqBytesReceived / g_HqBytesSent; they are only touched with
// interlocked operations. Everything else runs on the GUI thread.

#include "platform/base/WinTypes.h"
#include "platform/fs/File.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#pragma pack(push, 1)
// FluxInfo.dat, 24 bytes, little-endian.
struct FluxInfoRecord {
    uint16_t start[8]; // year, month, day of week, day, hour, minute, second, milliseconds
    int32_t received;
    int32_t sent;
};
#pragma pack(pop)
static_assert(sizeof(FluxInfoRecord) == 24);

constexpr int kFluxInfoSize = 24;
constexpr int kDefaultMaxFluxCount = 19200000;

// Reads a FluxInfo.dat image. False when it is shorter than 24 bytes, its
// time fields are not a real time, its date is not after 18999999 or lies
// after `today` (yyyymmdd), or a count is negative. Only the first 24 bytes
// are looked at.
bool ParseFluxInfo(const uint8_t* data, size_t size, int32_t today, SYSTEMTIME* start, int32_t* received,
                   int32_t* sent);
void FormatFluxInfo(const SYSTEMTIME& start, int32_t received, int32_t sent, uint8_t out[kFluxInfoSize]);

// "%d-%02d-%02d %02d:%02d:%02d"
std::string FluxTimeText(const SYSTEMTIME& t);
// "%9ld B"
std::string FluxCountText(int32_t bytes);

// Set when the program is to close without asking (the monthly limit was
// reached); the main frame reads it when it closes.
bool& QuitWithoutAsking();

class CFluxMeter {
public:
    enum class Tick { Nothing, LimitReached };
    using Clock = std::function<SYSTEMTIME()>;

    // userFolder: Windows form with a trailing '\'. maxFluxCount is taken
    // only with littleFlux set.
    CFluxMeter(const std::string& userFolder, bool littleFlux, int32_t maxFluxCount);
    ~CFluxMeter();

    // Tests give the meter their own clock; the default is the local time.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // Opening: restore the start time and the counts, else reset. True when
    // the file gave them.
    bool Restore();
    // "復位"
    void Reset();
    // "開始": starts, pauses or resumes (the limited edition never pauses).
    void StartPause();
    // The 100 ms timer while running: end time, the file every 30 seconds,
    // the month and the limit of the limited edition.
    Tick OnTimer();

    bool Running() const { return m_running; }
    bool TimesPending() const { return m_timesPending; }
    bool LittleFlux() const { return m_littleFlux; }
    int32_t MaxFluxCount() const { return m_maxFlux; }
    const SYSTEMTIME& StartTime() const { return m_start; }
    const SYSTEMTIME& EndTime() const { return m_end; }
    int32_t SavedReceived() const { return m_savedReceived; }
    int32_t SavedSent() const { return m_savedSent; }
    // The counts shown: the links' counters while running, else the saved ones.
    int32_t ShownReceived() const;
    int32_t ShownSent() const;

    // Display texts (GBK): "-:-:-" while the times are pending.
    std::string StartText() const;
    std::string EndText() const;
    // The start button's text after a reset or press; empty when unchanged.
    const char* ButtonText() const { return m_button; }
    // "已经达到本月的网络流量限制:%ldKB\n该月将不能继续使用!"
    std::string LimitText() const;

    std::string FilePath() const { return m_userFolder + "tmp\\FluxInfo.dat"; }
    // How many times the file was written (the write policy is tested by it).
    int Writes() const { return m_writes; }

private:
    void WriteFile(const SYSTEMTIME& now);

    std::string m_userFolder;
    bool m_littleFlux;
    int32_t m_maxFlux;
    Clock m_clock;
    bool m_running = false;
    bool m_timesPending = true;
    SYSTEMTIME m_start{};
    SYSTEMTIME m_end{};
    int32_t m_savedReceived = 0;
    int32_t m_savedSent = 0;
    const char* m_button = "";
    plat::File m_file;
    // The clock time (minutes * 60 + seconds of the day) last written, so
    // that the file is written once per 30-second mark, not on every tick
    // of that second.
    int m_lastWrittenSecond = -1;
    int m_writes = 0;
};
