#pragma once
// A requester of quotes answered by a typed call: the frame reads the reply
// the link handed to the GUI thread and calls the window the echoed tag's
// window number names. Each target keeps its own stale-tag check.

#include "shared/quote/HqFraming.h"

#include <array>
#include <cstdint>

class QuoteReplyTarget {
public:
    // link 0 or 1; body and length as the link's reply area holds them
    // (length cut to the area's size).
    virtual void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) = 0;

protected:
    ~QuoteReplyTarget() = default;
};

// The windows that hold a window number while they are open (9-17: the
// refresh, download, ranking and statistics windows and their like).
class QuoteReplyTargets {
public:
    static constexpr int kWindows = 64;
    void Register(int window, QuoteReplyTarget* target)
    {
        if (window >= 0 && window < kWindows)
            m_targets[static_cast<size_t>(window)] = target;
    }
    // Only the target that still holds the number gives it up.
    void Unregister(int window, const QuoteReplyTarget* target)
    {
        if (window >= 0 && window < kWindows && m_targets[static_cast<size_t>(window)] == target)
            m_targets[static_cast<size_t>(window)] = nullptr;
    }
    // The window that held the number closed.
    void Release(int window) { Register(window, nullptr); }
    QuoteReplyTarget* At(int window) const
    {
        return window >= 0 && window < kWindows ? m_targets[static_cast<size_t>(window)] : nullptr;
    }

private:
    std::array<QuoteReplyTarget*, kWindows> m_targets{};
};

// Holds a window number for a scope (a modal dialog's run).
class QuoteReplyRegistration {
public:
    QuoteReplyRegistration(QuoteReplyTargets& targets, int window, QuoteReplyTarget* target)
        : m_targets(targets), m_window(window), m_target(target)
    {
        m_targets.Register(m_window, m_target);
    }
    ~QuoteReplyRegistration() { m_targets.Unregister(m_window, m_target); }
    QuoteReplyRegistration(const QuoteReplyRegistration&) = delete;
    QuoteReplyRegistration& operator=(const QuoteReplyRegistration&) = delete;

private:
    QuoteReplyTargets& m_targets;
    int m_window;
    QuoteReplyTarget* m_target;
};
