#pragma once
// A requester of quotes answered by a typed call: the frame reads the reply
// the link handed to the GUI thread and calls the window the echoed tag's
// window number names. Each target keeps its own stale-tag check.

#include "shared/quote/HqFraming.h"

#include <QObject>
#include <QPointer>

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
    // A window that may be deleted before it gives the number up names
    // itself as the guard: once it is gone the number holds nothing.
    void Register(int window, QuoteReplyTarget* target, QObject* guard = nullptr)
    {
        if (window < 0 || window >= kWindows)
            return;
        Entry& e = m_entries[static_cast<size_t>(window)];
        e.target = target;
        e.guard = guard;
        e.guarded = guard != nullptr;
    }
    // Only the target that still holds the number gives it up.
    void Unregister(int window, const QuoteReplyTarget* target)
    {
        if (window >= 0 && window < kWindows && m_entries[static_cast<size_t>(window)].target == target)
            Register(window, nullptr);
    }
    // The window that held the number closed.
    void Release(int window) { Register(window, nullptr); }
    QuoteReplyTarget* At(int window) const
    {
        if (window < 0 || window >= kWindows)
            return nullptr;
        const Entry& e = m_entries[static_cast<size_t>(window)];
        return e.guarded && !e.guard ? nullptr : e.target;
    }

private:
    struct Entry {
        QuoteReplyTarget* target = nullptr;
        QPointer<QObject> guard;
        bool guarded = false;
    };
    std::array<Entry, kWindows> m_entries{};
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
