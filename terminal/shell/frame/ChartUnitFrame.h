#pragma once
// The terminal's answer to what the units ask of the frame (UnitFrame): it
// looks the main frame up when asked, so a frame that has gone leaves it
// harmless; connect.cfg's FerrowStyle is read once, when it is made.

#include "terminal/view/units/UnitFrame.h"

class CChartUnitFrame : public UnitFrame {
public:
    // Reads connect.cfg [Other] FerrowStyle of the program folder.
    CChartUnitFrame();

    void RefreshStatusIndexes() override;
    bool ChooseExportPath(HWND owner, std::string* path) override;
    int ShowSecurity(const char* marketAndCode) override;
    int PickOverlay(const StockRecord* bound, int* number) override;
    bool QuietHours() const override;
    bool HasInfoHost() const override;
    int FerrowStyle() const override { return m_ferrowStyle; }
    bool IsActiveView(const CUnitHost* owner) const override;
    void HoldReplies(int window, QuoteReplyTarget* target) override;
    void GiveUpReplies(int window, const QuoteReplyTarget* target) override;

private:
    int m_ferrowStyle = 0;
};
