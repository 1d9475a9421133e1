#pragma once
// The Level-2 slots of the side column: the single and cumulative
// cancellation rankings (types 33, 34), the order-quantity ranking (35) and
// the industry turnover ranking (36). Their data comes only with Level-2
// quotes, which this terminal never has, so they draw their frames, the
// headers of their lists and the dividing lines, let a double click choose
// which list fills the unit, and ask the protocol, whose builders send
// nothing without Level-2. GUI thread only.

#include "terminal/view/units/Unit.h"

class CHqProtocol;

// What differs between the slot units: the request and the captions.
struct L2SlotKind {
    int type;
    // The builder, given the first and second request values.
    int (*request)(CHqProtocol& protocol, const QuoteRequest& req, int first, int second);
    const char* upperTitle; // GBK
    const char* lowerTitle; // null: the lower list has no header
    const char* column1;    // right-aligned at x1; null for none
    const char* column2;    // right-aligned at x2; null for none
};
const L2SlotKind* L2SlotKindOf(int type);

class CL2SlotUnit : public CUnit {
public:
    CL2SlotUnit(const UnitCreateInfo* info, int type);
    ~CL2SlotUnit() override;
protected:
    bool OnPaint(bool reload) override;
    int OnTimer(uint32_t id) override;
    int OnReset(uint32_t word) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:

    // The height of the upper list area in display mode 0, and the y of the
    // dividing line.
    virtual int UpperHeight() const;
    virtual int LowerHeight() const;
    // Mode after a double click at y (unit coordinates) in mode 0.
    virtual int ZoomAt(int y) const;
    // Whether a list area of this height and top draws its header.
    static bool ListShown(int height) { return height >= 34; }
    void Reset(bool send);
    void PaintUnit();

    int unused = 1;
    int mode = 0;         // 0 both lists, 1 the upper only, 2 the lower only
    int16_t second = 1;   // second request value
    int16_t first = 1;    // first request value: the market (1 Shanghai)
    int dataReady = 0;
    int requests = 0;     // builder calls (each sends nothing without Level-2)

protected:
    void DrawList(CDC* dc, const char* title, int top, int height) const;
    const L2SlotKind* m_kind;
};

class CSCancelUnit : public CL2SlotUnit {
public:
    explicit CSCancelUnit(const UnitCreateInfo* info);
};
class CTCancelUnit : public CL2SlotUnit {
public:
    explicit CTCancelUnit(const UnitCreateInfo* info);
};
class CWtRankUnit : public CL2SlotUnit {
public:
    explicit CWtRankUnit(const UnitCreateInfo* info);
};

// The industry list above the leading securities of the chosen industry:
// the industry area is at most 189 pixels, and a double click above the
// lowest 104 pixels zooms to the industries.
class CHycjUnit : public CL2SlotUnit {
public:
    explicit CHycjUnit(const UnitCreateInfo* info);
    int UpperHeight() const override;
    int LowerHeight() const override;
    int ZoomAt(int y) const override;
    int16_t& marketSelector() { return first; }
};

CUnit* MakeSCancelUnit(const UnitCreateInfo& info);
CUnit* MakeTCancelUnit(const UnitCreateInfo& info);
CUnit* MakeWtRankUnit(const UnitCreateInfo& info);
CUnit* MakeHycjUnit(const UnitCreateInfo& info);
