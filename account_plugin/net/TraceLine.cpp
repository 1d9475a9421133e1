/*
 * Formats one trace line and passes it to the debug output and the optional sink, guarded by an
 * atomic flag instead of a lock.
 */
#include "account_plugin/net/TraceLine.h"

#include "platform/sys/SystemInfo.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<bool> g_busy{false};
std::atomic<TraceSink> g_sink{nullptr};
} // namespace

void SetTraceSink(TraceSink sink)
{
    g_sink = sink;
}

void TraceLine(const char* format, ...)
{
    // The flag also drops a line traced from inside the sink, where a plain mutex would deadlock.
    if (!format || g_busy.exchange(true))
        return;
    char line[801] = {}; // 799 characters, the line end and the terminator
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, 800, format, args);
    va_end(args);
    const size_t n = std::strlen(line);
    line[n] = '\n';
    line[n + 1] = 0;
    OutputDebugStringA(line);
    if (TraceSink sink = g_sink.load())
        sink(line);
    g_busy = false;
}
