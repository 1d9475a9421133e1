#pragma once
// The quote grid view: an MDI view whose client area holds one quote grid
// (with its scroll and tab bars) under an optional group strip. It receives
// the quote replies of window number 1, hands its input to the grid as unit
// messages and carries the commands of the grid menus, export, printing,
// marks and statistics rows.

#include "terminal/view/units/Unit.h"
#include "terminal/view/ViewKinds.h"

#include "platform/base/Route.h"
#include "platform/wnd/WndWidget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CHqGridUnit;
class CSwitchBar;
class QMdiSubWindow;
class QPrinter;

// What the export command asks of the shell's export dialog.
struct GridExportChoice {
    int format = 0;    // 0 formatted text, 1 spreadsheet, 2 picture
    int scope = 0;     // 0 the rows on screen, 1 all rows
    std::string path;  // GBK
};
// What the list views (the quote grid, the reports) ask of the shell. The
// program provides it; without it the export and statistics commands do
// nothing and a written file opens with plat::OpenUrl.
class GridViewHost : public plat::Routed<GridViewHost> {
public:
    // Runs the export dialog with the stem; IDOK with the choice.
    virtual int RunExportDialog(HWND owner, const std::string& stem, GridExportChoice* choice) = 0;
    // Opens a written file.
    virtual void OpenFile(const std::string& path) = 0;
    // The statistics settings dialog: IDOK when the weighting changed.
    virtual int RunStatSettingsDialog(HWND owner) = 0;

protected:
    ~GridViewHost() = default;
};

class CGridView : public plat::WndWidget, public CTerminalView, public CUnitHost {
public:
    static constexpr int kStripId = 195;
    static constexpr int kStripHeight = 18;
    static constexpr int kRoutingMain = 10;

    explicit CGridView(QWidget* parent = nullptr);
    ~CGridView() override;

    // CTerminalView
    ViewClass GetViewClass() const override { return ViewClass::Grid; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    HWND GetFrameWindow() const override;
    void ActivateFrame(int nCmdShow) override;
    int GetCurrentStock() override;
    int GetStockList(int16_t* out, int max) override;
    bool GetGridState(GridListState& out) override;

    // CUnitHost
    HWND UnitHostWindow() const override { return GetSafeHwnd(); }
    QuoteRequest UnitQuoteRequest(int link) override;
    CDC* AcquireUnitDC() override;
    void ReleaseUnitDC(CDC* dc) override;

    int OnCreate();
    void OnInitialUpdate();
    void OnActivateView(bool activate);
    void OnPaint(CDC* dc) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The grid reads its reply from the link (its own tag checked there).
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;

    void GetViewCategory(int* kind, int* block) const;
    void SetCaptionText(const std::string& text);
    void ToggleGroupStrip();
    void OnSchemeChanged(int repaintKind);
    int SelectSecurityFromGenie(const char*, int) { return 0; }
    // Export (command 33233) with a given choice; true when written.
    bool Export(const GridExportChoice& choice);
    // Prints every page on the printer; the page count.
    int PrintTo(QPrinter* printer);

    CHqGridUnit* grid() const { return m_grid.get(); }
    CSwitchBar* strip() const { return m_strip; }
    uint16_t requestTag = 0;
    int quietActivation = 0;
    int created = 0;
    int genieBusy = 0;
    int textMode = 0;
    std::string caption; // the frame's caption, GBK
    std::string captionText;

    // The first list of a new view from FirstGPType and FirstBlockFlag.
    static void FirstList(int* kind, int* block);
    static CGridView*& LastGridView();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void Relayout();
    bool IsActive() const;
    void OnCommand(UINT id);
    bool InGridArea(LPARAM lParam) const;

    std::unique_ptr<CHqGridUnit> m_grid;
    CSwitchBar* m_strip = nullptr;
    CUnitSurface m_unitSurface{this};
    bool m_watching = false;
};

// Makes a view in the frame's MDI area ("Grid"); false when it failed.
bool OpenGridView(const std::function<bool(QWidget* view)>& placeInFrame);
