#pragma once
// The plug-in's one writer of trace lines. Network failures are reported
// here and by return values, never in message boxes.

// printf-style; cut to 799 characters, "\n" appended. While one line is
// being written, a line from another thread is dropped, not queued.
void TraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests read the lines: each written line also goes to the sink when set.
using TraceSink = void (*)(const char* line);
void SetTraceSink(TraceSink sink);
