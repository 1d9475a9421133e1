#pragma once
// What the trade lists and the Level-2 units share: the frame they paint
// their contents into and the message handling of the two listing units
// (the trade-detail and the detailed bid/ask unit) over their listing core.

#include "terminal/charts/ticks/TickList.h"
#include "terminal/view/units/Unit.h"

#include <functional>

class CDC;


// Paints through the unit's bitmap: background, font 3, the frame lines,
// then body (skipped while the unit is under 20 pixels high when
// frameOnlyWhenLow is set).
void PaintListFrame(CUnit& unit, const std::function<void(CDC* dc)>& body, bool frameOnlyWhenLow = true);
// Ctrl is held (Ctrl+Up and Ctrl+Down belong to the screen).
bool ListCtrlHeld();

constexpr uint32_t kListKeyEscape = 0x1B;
constexpr uint32_t kListKeyPageUp = 0x21;
constexpr uint32_t kListKeyPageDown = 0x22;
constexpr uint32_t kListKeyUp = 0x26;
constexpr uint32_t kListKeyDown = 0x28;

// How a listing unit differs from the other.
struct ListUnitTraits {
    int narrowStyle;    // the side column's style
    int bigStyle;       // the whole screen's style (locate is ignored there)
    bool replayPauses;  // 2244/2245 pause and query like 5099/5100
    bool ctrlKeepsArrows; // Ctrl+Up and Ctrl+Down do nothing
};

template <class Record>
class CListUnit : public CUnit {
public:
    CListUnit(const UnitCreateInfo* info, const ListUnitTraits& traits) : CUnit(info), m_traits(traits)
    {
        unboundRule = UnboundRule::Background;
        paintReset = PaintReset::Carried;
        escapeLeavesZoom = true;
        narrowStyle = traits.narrowStyle;
    }

    virtual void Reload(int fromReply, int sendRequest) = 0;
    virtual void PaintUnit() = 0;

    CListingCore<Record> list;

protected:
    // After a locate or a merge: asks for the page before the held records
    // when the locate found nothing.
    void LocateAgain()
    {
        if (list.pendingLocate >= 0 && style != m_traits.bigStyle && TakesList() &&
            list.Locate(list.pendingLocate) == ListingStep::NeedOlder)
            RequestOlder();
    }
    // 1 when the request went out; a failed send clears the pending flag.
    virtual int RequestOlder() = 0;
    virtual void TakeListReply(int sub) = 0;
    virtual void LiveAppend(uint32_t number) = 0;
    // The bid/ask unit has no list for an index.
    virtual bool TakesList() const { return true; }
    void Repaint() { ProcessMsg(UM_PAINT, 0, 0); }

    bool OnPaint(bool) override
    {
        PaintUnit();
        return true;
    }
    bool OnRefreshed(int16_t number) override
    {
        LiveAppend(static_cast<uint16_t>(number));
        return true;
    }
    int OnReply(int sub) override
    {
        TakeListReply(sub);
        Repaint();
        return 1;
    }
    int OnReset(uint32_t word) override
    {
        if (!TakesList())
            return 1;
        list.requestPending = 1;
        list.exhausted = 0;
        list.loaded = 0;
        Reload(0, word == 0 ? 1 : 0);
        return 1;
    }
    int OnKey(uint32_t key) override
    {
        if (!TakesList())
            return 0;
        const bool narrow = style == m_traits.narrowStyle;
        const bool ctrl = m_traits.ctrlKeepsArrows && ListCtrlHeld();
        switch (key) {
        case kListKeyUp:
        case kListKeyPageUp:
            if ((key == kListKeyUp && ctrl) || (key == kListKeyPageUp && narrow))
                return 1;
            if (list.Up() == ListingStep::Repaint)
                Repaint();
            else
                RequestOlder();
            return 1;
        case kListKeyDown:
        case kListKeyPageDown:
            if ((key == kListKeyDown && ctrl) || (key == kListKeyPageDown && narrow))
                return 1;
            if (list.Down() == ListingStep::Repaint)
                Repaint();
            return 1;
        default:
            return -1;
        }
    }
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override
    {
        switch (message) {
        case UM_REPLAY:
        case UM_TIME_SYNC:
            if (message == UM_REPLAY && !m_traits.replayPauses)
                break;
            if (list.Pause(wParam == 1) == ListingStep::Repaint)
                Repaint();
            return 1;
        case UM_REPLAY_ON:
        case UM_IS_TIME_SYNC:
            if (message == UM_REPLAY_ON && !m_traits.replayPauses)
                break;
            return list.paused ? 1 : 0;
        case UM_TIME_CURSOR:
            if (!TakesList() || style == m_traits.bigStyle)
                return 1;
            if (list.Locate(static_cast<int>(wParam)) == ListingStep::Repaint)
                Repaint();
            else
                RequestOlder();
            return 1;
        case UM_TIME_STEP:
            if (!list.paused)
                ProcessMsg(UM_TIME_SYNC, 1, 0);
            if (list.Cut(static_cast<int>(wParam)) == ListingStep::Repaint)
                Repaint();
            return 1;
        default:
            break;
        }
        return BaseMessage(message, wParam, lParam);
    }

private:
    ListUnitTraits m_traits;
};
