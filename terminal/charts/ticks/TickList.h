#pragma once
// The listing core of the trade-detail and detailed bid/ask units: the held
// records (oldest first), which of them paging and painting consider, the
// bottom row the keys move and the top row the painter derives from it,
// and the request flags. Headless: the units send the requests and paint;
// the core answers what a key, a locate, a cut, a merge or a live append
// does to the rows. Records begin with their 16-bit time in minutes.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// How the two lists differ in their paging rules.
struct ListingRules {
    // Up at a top row above 0 (and the view after an older page) keeps the
    // bottom row within the held records.
    bool bottomWithinHeld = false;
    // The view after an older page in a narrow list: max(top, page) - 1;
    // else max(top, min(held, page)) - 1. Unused with bottomWithinHeld.
    bool narrow = false;
};

// What a step asks of the unit.
enum class ListingStep { None, Repaint, NeedOlder };

template <class Record>
class CListingCore {
public:
    static int TimeOf(const Record& r)
    {
        uint16_t t;
        std::memcpy(&t, &r, 2);
        return static_cast<int16_t>(t);
    }

    // ---- state ----
    std::vector<Record> rows; // the held records
    int paused = 0;
    int16_t cutTime = 0;
    int shownCount = 0;
    int topRow = 0;
    int bottomRow = 0;
    int pageRows = 0;
    int appendedCount = 0;
    int pendingLocate = -1;
    int loaded = 0;
    int requestPending = 0;
    int exhausted = 0;
    ListingRules rules;

    int held() const { return static_cast<int>(rows.size()); }
    const Record* data() const { return rows.data(); }

    // Reload's first step: no rows, nothing visible.
    void Clear()
    {
        rows.clear();
        topRow = pageRows = appendedCount = 0;
        shownCount = 0;
        bottomRow = -1;
    }
    // After a reload: every held row shown, the newest at the bottom.
    void ShowAll()
    {
        shownCount = held();
        bottomRow = held() - 1;
    }
    // The painter's part: how many rows fit, and the top row they give.
    void Layout(int rowsThatFit)
    {
        pageRows = std::max(0, rowsThatFit);
        topRow = std::max(0, bottomRow - pageRows + 1);
    }

    // Pause (1) or resume (0); resuming shows every held row.
    ListingStep Pause(bool on)
    {
        paused = on ? 1 : 0;
        if (on)
            return ListingStep::None;
        ShowAll();
        return ListingStep::Repaint;
    }

    ListingStep Up()
    {
        if (topRow > 0) {
            bottomRow = std::max(0, std::max(topRow, pageRows) - 1);
            if (rules.bottomWithinHeld)
                bottomRow = std::min(bottomRow, held() - 1);
            return ListingStep::Repaint;
        }
        return ListingStep::NeedOlder;
    }
    ListingStep Down()
    {
        if (bottomRow < shownCount - 1) {
            bottomRow = std::min(shownCount - 1, bottomRow + pageRows);
            return ListingStep::Repaint;
        }
        return ListingStep::None;
    }
    // An older page may be asked for: nothing pending and not exhausted.
    bool MayAskOlder() const { return !requestPending && !exhausted; }

    // Older records in front of the held ones. An empty page exhausts the list.
    void MergeOlder(const Record* older, int n)
    {
        if (n <= 0 || !older) {
            exhausted = 1;
            return;
        }
        rows.insert(rows.begin(), older, older + n);
        shownCount = held();
        topRow += n;
        int bottom;
        if (rules.bottomWithinHeld)
            bottom = std::min(std::max(0, std::max(topRow, pageRows) - 1), held() - 1);
        else if (rules.narrow)
            bottom = std::max(topRow, pageRows) - 1;
        else
            bottom = std::max(topRow, std::min(held(), pageRows)) - 1;
        bottomRow = std::max(0, bottom);
    }

    // Positions the view at the trades of minute t, or asks for older rows
    // when every shown row is later. The pending time stays until a live
    // append clears it.
    ListingStep Locate(int t)
    {
        pendingLocate = t;
        const int shown = std::min(shownCount, held());
        int i = shown - 1;
        while (i >= 0 && TimeOf(rows[static_cast<size_t>(i)]) > t)
            --i;
        if (i < 0)
            return ListingStep::NeedOlder;
        int start;
        if (TimeOf(rows[static_cast<size_t>(i)]) == t) {
            start = i;
            while (start > 0 && TimeOf(rows[static_cast<size_t>(start - 1)]) == t)
                --start;
        } else {
            start = i + 1;
        }
        bottomRow = std::min(shown - 1, start + pageRows - 1);
        return ListingStep::Repaint;
    }

    // Shows the rows up to minute t (the caller pauses first).
    ListingStep Cut(int t)
    {
        cutTime = static_cast<int16_t>(t);
        if (rows.empty())
            return ListingStep::None;
        int first = held();
        for (int i = 0; i < held(); ++i)
            if (TimeOf(rows[static_cast<size_t>(i)]) > t) {
                first = i;
                break;
            }
        shownCount = std::max(1, first);
        bottomRow = shownCount - 1;
        return ListingStep::Repaint;
    }

    // A live record at the end. The vector grows geometrically, so there is
    // always room for the next one; the appended count is kept for the view.
    ListingStep Append(const Record& r)
    {
        rows.push_back(r);
        ++appendedCount;
        if (paused)
            return ListingStep::None;
        shownCount = held();
        bottomRow = held() - 1;
        topRow = 0;
        pageRows = 0;
        pendingLocate = -1;
        return ListingStep::Repaint;
    }
};
