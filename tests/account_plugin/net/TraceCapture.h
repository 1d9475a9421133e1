/*
 * Records the trace lines written while a capture lives: the constructor empties one static list
 * and installs the sink, the destructor removes it. List, mutex and sink are common to all
 * captures, so use one at a time.
 */
#pragma once
// Collects the plug-in's trace lines for a test.

#include "account_plugin/net/TraceLine.h"

#include <mutex>
#include <string>
#include <vector>

class TraceCapture {
public:
    TraceCapture()
    {
        clear();
        SetTraceSink(&Add);
    }
    ~TraceCapture() { SetTraceSink(nullptr); }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Lines();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Add(const char* line)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().push_back(line);
    }
};
