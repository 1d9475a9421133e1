/*
 * Meters traffic by treating the two interlocked link counters as the live total while the meter
 * runs, and its own saved pair as the total while it stands still. Restore fills the saved pair
 * from the file image, StartPause moves totals between the pair and the counters, and OnTimer
 * writes the image and checks the month and the limit. Restore belongs before the first
 * StartPause, because starting copies whatever the saved pair holds into the counters.
 */
#include "terminal/link/hosts/FluxMeter.h"

#include "shared/files/FileUtil.h"
#include "shared/quote/HqFraming.h"

#include "platform/base/ByteOrder.h"
#include "platform/thread/Interlocked.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Local time with milliseconds. The tm struct counts years from 1900 and months from 0, hence the
// two offsets.
SYSTEMTIME LocalNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(tm.tm_year + 1900);
    t.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    t.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    t.wDay = static_cast<WORD>(tm.tm_mday);
    t.wHour = static_cast<WORD>(tm.tm_hour);
    t.wMinute = static_cast<WORD>(tm.tm_min);
    t.wSecond = static_cast<WORD>(tm.tm_sec);
    t.wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
    return t;
}

// Packs the date as yyyymmdd, so 5 March 2024 becomes 20240305 and integer comparison orders dates
// by time.
int32_t DateOf(const SYSTEMTIME& t) { return int32_t(t.wYear) * 10000 + int32_t(t.wMonth) * 100 + int32_t(t.wDay); }

uint16_t Get16(const uint8_t* p) { return plat::GetLe16(p); }
int32_t Get32(const uint8_t* p) { return static_cast<int32_t>(plat::GetLe32(p)); }
void Put16(uint8_t* p, uint16_t v) { plat::PutLe16(p, static_cast<uint16_t>(v)); }
void Put32(uint8_t* p, int32_t v) { plat::PutLe32(p, static_cast<uint32_t>(v)); }

} // namespace

// The outputs are written after all checks have passed, so a false return leaves the caller's
// variables untouched. A null output is skipped.
bool ParseFluxInfo(const uint8_t* data, size_t size, int32_t today, SYSTEMTIME* start, int32_t* received,
                   int32_t* sent)
{
    if (!data || size < static_cast<size_t>(kFluxInfoSize))
        return false;
    SYSTEMTIME t{};
    WORD* f[8] = {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute, &t.wSecond, &t.wMilliseconds};
    for (int i = 0; i < 8; ++i)
        *f[i] = Get16(data + 2 * i);
    // A start time that is no real time would be shown as it is and never
    // compare sensibly with the month: such a file starts from zero.
    if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > 31 || t.wHour > 23 || t.wMinute > 59 ||
        t.wSecond > 59 || t.wDayOfWeek > 6 || t.wMilliseconds > 999)
        return false;
    // A start dated after today, as when the clock has since been set back, is refused; one dated
    // today passes.
    const int32_t date = DateOf(t);
    if (date <= 18999999 || date > today)
        return false;
    const int32_t r = Get32(data + 16), s = Get32(data + 20);
    if (r < 0 || s < 0)
        return false;
    if (start)
        *start = t;
    if (received)
        *received = r;
    if (sent)
        *sent = s;
    return true;
}

// Uses the offsets ParseFluxInfo reads: eight 16-bit time fields in bytes 0 to 15, the counts at
// 16 and 20. Change both functions together, or existing files will be misread.
void FormatFluxInfo(const SYSTEMTIME& t, int32_t received, int32_t sent, uint8_t out[kFluxInfoSize])
{
    const WORD f[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    for (int i = 0; i < 8; ++i)
        Put16(out + 2 * i, f[i]);
    Put32(out + 16, received);
    Put32(out + 20, sent);
}

std::string FluxTimeText(const SYSTEMTIME& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return buf;
}

// Right-aligns the number in nine places: 1234 gives five blanks, then "1234 B".
std::string FluxCountText(int32_t bytes)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%9ld B", static_cast<long>(bytes));
    return buf;
}

bool& QuitWithoutAsking()
{
    static bool flag = false;
    return flag;
}

CFluxMeter::CFluxMeter(const std::string& userFolder, bool littleFlux, int32_t maxFluxCount)
    : m_userFolder(userFolder), m_littleFlux(littleFlux), m_maxFlux(maxFluxCount), m_clock(LocalNow)
{
}

CFluxMeter::~CFluxMeter() = default;

bool CFluxMeter::Restore()
{
    CFileUtil::MakeDirPath(m_userFolder + "tmp\\");
    uint8_t image[kFluxInfoSize] = {};
    UINT got = 0;
    // modeCreate makes a missing file and modeNoTruncate keeps the content of an existing one. A
    // new file yields 0 bytes, which ParseFluxInfo rejects, so the first run ends in Reset.
    if (m_file.Open(FilePath(), plat::File::modeReadWrite | plat::File::modeCreate | plat::File::modeNoTruncate |
                                    plat::File::typeBinary))
        got = m_file.Read(image, sizeof image);
    SYSTEMTIME start{};
    int32_t received = 0, sent = 0;
    if (m_file.IsOpen() && ParseFluxInfo(image, got, DateOf(m_clock()), &start, &received, &sent)) {
        m_start = start;
        m_savedReceived = received;
        m_savedSent = sent;
        m_timesPending = false;
        return true;
    }
    Reset();
    return false;
}

// Works in both states. While running, counting goes on from zero with a new start time; at rest,
// the times become pending and the next StartPause stamps the real start.
void CFluxMeter::Reset()
{
    m_start = m_clock();
    m_timesPending = !m_running;
    if (!m_running)
        m_button = "开始";
    InterlockedExchange(&g_HqBytesReceived, 0);
    InterlockedExchange(&g_HqBytesSent, 0);
    m_savedReceived = 0;
    m_savedSent = 0;
}

void CFluxMeter::StartPause()
{
    if (m_running) {
        if (m_littleFlux)
            return;
        // Adding 0 is an atomic read: the links may be counting on other threads at this moment.
        m_savedReceived = InterlockedExchangeAdd(&g_HqBytesReceived, 0);
        m_savedSent = InterlockedExchangeAdd(&g_HqBytesSent, 0);
        m_running = false;
        m_button = "继续";
        return;
    }
    // A first start after a reset takes the current time; a resume keeps the old start time, so
    // the period spans the pauses.
    if (m_timesPending) {
        m_start = m_clock();
        m_timesPending = false;
    }
    // Overwriting the counters drops what the links added during the pause. Paused at 5000 with
    // the counter since grown to 7000, the meter resumes at 5000.
    InterlockedExchange(&g_HqBytesReceived, m_savedReceived);
    InterlockedExchange(&g_HqBytesSent, m_savedSent);
    m_running = true;
    m_button = "暂停";
}

int32_t CFluxMeter::ShownReceived() const
{
    return m_running ? InterlockedExchangeAdd(&g_HqBytesReceived, 0) : m_savedReceived;
}

int32_t CFluxMeter::ShownSent() const
{
    return m_running ? InterlockedExchangeAdd(&g_HqBytesSent, 0) : m_savedSent;
}

std::string CFluxMeter::StartText() const { return m_timesPending ? "-:-:-" : FluxTimeText(m_start); }

std::string CFluxMeter::EndText() const { return m_timesPending ? "-:-:-" : FluxTimeText(m_end); }

// The limit is shown in whole KB: the default 19200000 bytes gives 18750.
std::string CFluxMeter::LimitText() const
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "已经达到本月的网络流量限制:%ldKB\n该月将不能继续使用!",
                  static_cast<long>(m_maxFlux / 1024));
    return buf;
}

// Writes when the second is 0 or 30. The mark is the second of the day, 09:15:30 being 33330, and
// tells repeated ticks within that second apart.
void CFluxMeter::WriteFile(const SYSTEMTIME& now)
{
    const int mark = now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
    if (now.wSecond % 30 != 0 || mark == m_lastWrittenSecond)
        return;
    // Set before the write is tried, so a failure waits for the next mark instead of repeating on
    // the following tick.
    m_lastWrittenSecond = mark;
    if (!m_file.IsOpen()) {
        CFileUtil::MakeDirPath(m_userFolder + "tmp\\");
        if (!m_file.Open(FilePath(), plat::File::modeReadWrite | plat::File::modeCreate | plat::File::typeBinary))
            return;
    }
    uint8_t image[kFluxInfoSize];
    FormatFluxInfo(m_start, InterlockedExchangeAdd(&g_HqBytesReceived, 0), InterlockedExchangeAdd(&g_HqBytesSent, 0),
                   image);
    // A longer file left by something else is cut to the record.
    if (m_file.Seek(0, plat::File::begin) == 0 && m_file.Write(image, sizeof image)) {
        if (m_file.GetLength() > kFluxInfoSize)
            m_file.SetLength(kFluxInfoSize);
        ++m_writes;
    } else {
        // Try a fresh file at the next mark.
        m_file.Close();
    }
}

CFluxMeter::Tick CFluxMeter::OnTimer()
{
    if (!m_running)
        return Tick::Nothing;
    const SYSTEMTIME now = m_clock();
    m_end = now;
    WriteFile(now);
    if (!m_littleFlux)
        return Tick::Nothing;
    // The year is compared too, so the same month a year later also starts afresh. This precedes
    // the limit check, so last month's bytes can't use up the new month's limit.
    if (now.wMonth != m_start.wMonth || now.wYear != m_start.wYear)
        Reset();
    // The counters are 32-bit and wrap past 2 GB: add them as unsigned
    // 64-bit values so that a large month still reaches the limit.
    const uint64_t total = uint64_t(uint32_t(InterlockedExchangeAdd(&g_HqBytesReceived, 0))) +
                           uint64_t(uint32_t(InterlockedExchangeAdd(&g_HqBytesSent, 0)));
    // Reaching the limit exactly is still allowed; one byte more stops the meter. A negative limit
    // counts as 0. The totals are saved before stopping, since the shown counts then come from the
    // saved pair.
    if (total > uint64_t(m_maxFlux < 0 ? 0 : m_maxFlux)) {
        m_savedReceived = InterlockedExchangeAdd(&g_HqBytesReceived, 0);
        m_savedSent = InterlockedExchangeAdd(&g_HqBytesSent, 0);
        m_running = false;
        return Tick::LimitReached;
    }
    return Tick::Nothing;
}
