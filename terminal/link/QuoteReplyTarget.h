#pragma once
// A requester of quotes answered by a typed call: the frame reads the reply
// the link handed to the GUI thread and calls the target the registry
// chooses for the echoed tag's window number (or for the routing code of a
// link). Each target keeps its own stale-tag check.

#include "shared/quote/HqFraming.h"
#include "terminal/market/RequestTag.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>
#include <vector>

class QuoteReplyTarget {
public:
    // link 0 or 1; body and length as the link's reply area holds them
    // (length cut to the area's size).
    virtual void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) = 0;
    // Hands the reply over; the windows it reached. A target that stands
    // for other windows (the current view, every chart view) passes it on
    // and counts those it reached.
    virtual int TakeQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length)
    {
        OnQuoteReply(link, header, body, length);
        return 1;
    }

protected:
    ~QuoteReplyTarget() = default;
};

// Who takes the replies of each window number: the frame's standing
// targets (its own requests, the current view, the chart views, the outside
// libraries' data callback), registered once, and the windows that hold a
// number while they are open (9-17: the refresh, download, ranking and
// statistics windows and their like), which take it over from a standing
// target until they give it up.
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
    // The target a number has while no window holds it; whileFrameActive:
    // its replies are taken only while the main frame is up.
    void RegisterStanding(int window, QuoteReplyTarget* target, bool whileFrameActive = false)
    {
        if (window < 0 || window >= kWindows)
            return;
        Entry& e = m_entries[static_cast<size_t>(window)];
        e.standing = target;
        e.whileFrameActive = whileFrameActive;
    }
    // A routing code of one link whose replies go to one target, whatever
    // the window number.
    void RegisterRouting(int link, int16_t routing, QuoteReplyTarget* target)
    {
        for (Routing& r : m_routings)
            if (r.link == link && r.routing == routing) {
                r.target = target;
                return;
            }
        m_routings.push_back({link, routing, target});
    }
    QuoteReplyTarget* At(int window) const
    {
        if (window < 0 || window >= kWindows)
            return nullptr;
        const Entry& e = m_entries[static_cast<size_t>(window)];
        const bool held = e.target && !(e.guarded && !e.guard);
        return held ? e.target : e.standing;
    }
    // The target of a reply on link 0 or 1 with the echoed tag and routing
    // code; null: the reply is dropped.
    QuoteReplyTarget* Choose(int link, uint16_t tag, int16_t routing, bool frameActive) const
    {
        for (const Routing& r : m_routings)
            if (r.link == link && r.routing == routing && r.target)
                return r.target;
        const int window = GetRequestOwner(tag);
        if (!(WindowLinks(window) & (link == 1 ? 2 : 1)))
            return nullptr;
        QuoteReplyTarget* target = At(window);
        const Entry& e = m_entries[static_cast<size_t>(window)];
        if (target && target == e.standing && e.whileFrameActive && !frameActive)
            return nullptr;
        return target;
    }
    // Which links a window number takes replies from (bit 0 link 0, bit 1
    // link 1): 6 (the login dialog takes its own), 11 and 18-63 none.
    static int WindowLinks(int window)
    {
        switch (window) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 8: case 12: case 15: return 3;
        case 7: case 9: case 10: case 13: case 14: case 16: case 17: return 1;
        default: return 0;
        }
    }

private:
    struct Entry {
        QuoteReplyTarget* target = nullptr;
        QPointer<QObject> guard;
        bool guarded = false;
        QuoteReplyTarget* standing = nullptr;
        bool whileFrameActive = false;
    };
    struct Routing {
        int link;
        int16_t routing;
        QuoteReplyTarget* target;
    };
    std::array<Entry, kWindows> m_entries{};
    std::vector<Routing> m_routings;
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
