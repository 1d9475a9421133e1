#pragma once
// The four report tables of the report-analysis view, as grid units. Until
// the report calculations come, each table lists the securities of its
// category (report 0 the blocks of its class) and keeps the state the view
// drives: the interval, the day, the benchmark, the ranking indicators and
// the kind, and counts what it was asked to do.

#include "terminal/lists/GridUnit.h"

#include <string>
#include <vector>

class CReportUnit : public CGridUnit {
public:
    CReportUnit(int report, const UnitCreateInfo* info);

    int ProcessMsg(uint32_t message, uint32_t wParam, uint32_t lParam) override;
    void SetCategory(int block, int kind) override;
    void OnKeyDown(int key, int repeat, int flags) override;

    int Report() const { return m_report; }
    // The context menu of the table ("<RM_REPORT>", ...).
    virtual const char* MenuName() const = 0;
    // Fills anew with the current settings; refreshes what is shown.
    virtual void Fill();
    virtual void Refresh();
    // A row's first column and the report's own figure (GBK).
    virtual std::string RowTitle(int row) const;
    virtual std::string Caption() const = 0;

    int firstDay = 0, lastDay = 0;
    int fills = 0, refreshes = 0, recalcs = 0;
    // The right button came up (the view opens the menu).
    int menuRequests = 0;

protected:
    void Paint();
    int m_report;
};

class CRmReportUnit : public CReportUnit {
public:
    explicit CRmReportUnit(const UnitCreateInfo* info);
    const char* MenuName() const override { return "<RM_REPORT>"; }
    std::string Caption() const override;
    void Fill() override;
    std::string RowTitle(int row) const override;
    void SetBlockClass(int blockClass);
    void SetInterval(int first, int last);
    // The block of the current row (-1 none); the view opens it.
    int CurrentBlock() const;
    int blockClass = 0;
    std::vector<int> blocks;
    std::vector<std::string> blockNames;
};

class CZbReportUnit : public CReportUnit {
public:
    explicit CZbReportUnit(const UnitCreateInfo* info);
    const char* MenuName() const override { return "<ZB_REPORT>"; }
    std::string Caption() const override;
    void LoadDay(int day);
    // 1 next, 2 previous trading day.
    void StepDay(int direction);
    void Recalc() { ++recalcs; Refresh(); }
};

// The ranking indicators of the historical quote report: 1 to 4, and the
// one being edited; one program-wide pair.
struct RankIndicators {
    struct Slot {
        int formula = 0;
        int period = 4;
        int params[6] = {};
    };
    int count = 1;
    int editing = 0;
    Slot entries[4];
};
RankIndicators& ReportIndicators();

class CQrReportUnit : public CReportUnit {
public:
    explicit CQrReportUnit(const UnitCreateInfo* info);
    const char* MenuName() const override { return "<QR_REPORT>"; }
    std::string Caption() const override;
    void SetBenchmark(int16_t number) { benchmark = number; Recalc(); }
    void Recalc() { ++recalcs; Refresh(); }
    int16_t benchmark = -1;
};

class CQjReportUnit : public CReportUnit {
public:
    explicit CQjReportUnit(const UnitCreateInfo* info);
    const char* MenuName() const override { return "<QJ_REPORT>"; }
    std::string Caption() const override;
    void SetKind(int k) { kind = k; ++recalcs; Refresh(); }
    void SetInterval(int first, int last);
    int kind = 0;
};
