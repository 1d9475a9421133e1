#pragma once
// The custom layout view: a screen the user designs, cut by two-way splits
// into at most 50 units, kept in "pad\<title>.sp" of the user folder. Each
// unit belongs to a linkage group (2 the Shanghai index, 3 the Shenzhen
// index, 4..11 the user groups 1..8) whose security it follows. The split
// tree is a heap of 1024 positions; the file keeps the steps that rebuild it.

#include "terminal/charts/views/ComBaseView.h"

#include "platform/base/Route.h"
#include <QCursor>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CNewMenu;

constexpr int kLayoutHeapSize = 1024;
constexpr int kLayoutNewBlank = 1208; // layout number of a new blank layout
constexpr UINT kMsgOpenLayout = 6657;
constexpr UINT kMsgDataRefreshed = 6161;
constexpr UINT kLinkageSwitchCommand = 9490;

struct SplitInfo {
    int heapIndex = 0;
    int splitDir = 0;   // 1 side by side, -1 stacked, 0 none
    float ratio = 100;  // percent of the parent held; below 1 collapsed
    RECT rect{};
    int unitType = -1;
    int isControl = 0;
    CUnit* unit = nullptr;
    int16_t style = -1;
    int16_t group = -1;
    int isUngrouped = 1;
    int fixedWidth = 0;
    int fixedHeight = 0;
};

struct SplitNode {
    SplitInfo data;
    SplitNode* parent = nullptr;
    SplitNode* first = nullptr;
    SplitNode* second = nullptr;
    bool IsLeaf() const { return !first && !second; }
};

struct SplitterBar {
    int dir = 0;
    RECT hit{};
    COLORREF colour = 0;
    SplitNode* node = nullptr;
};

struct LayoutStep {
    int splitWhich = -1;
    int dir = 0;
    float ratio = 100;
    SplitNode* leaf = nullptr;
};

// What a layout needs of its quote grids (type 8), whose class lives with
// the quote lists; the lists provide it when they register the grid unit.
// Without it a grid does nothing of these.
class LayoutGridUnits : public plat::Routed<LayoutGridUnits> {
public:
    virtual void Attach(CUnit* grid, int category, int slot) = 0;
    // Resets the scroll position and shows the block and category.
    virtual void ShowCategory(CUnit* grid, int block, int category) = 0;
    virtual void Category(CUnit* grid, int* block, int* category) = 0;
    virtual void BuildTabs(CUnit* grid, int category) = 0;
    virtual void AutoRefresh(CUnit* grid) = 0;
    virtual void ArrangeBars(CUnit* grid, const RECT& area) = 0;
    virtual bool HasCategoryTabs(CUnit* grid) = 0;
    virtual void KeyDown(CUnit* grid, int key, int repeat) = 0;
    virtual void PageKey(CUnit* grid, int key, int repeat) = 0;
    virtual void HideHeaders(CUnit* grid) = 0;
    virtual std::vector<int16_t> Rows(CUnit* grid) = 0;
    virtual int CurrentStock(CUnit* grid) = 0;
    virtual void ParseReply(CUnit* grid, int link) = 0;
    // The terminal's pending-refresh flag: true when it was set (it is
    // cleared then).
    virtual bool TakePendingRefresh() = 0;

protected:
    ~LayoutGridUnits() = default;
};

// What the layout view needs of the shell; the program provides it. Without
// it nothing is rebuilt, the layout is not the first screen and neither the
// warning service nor Level-2 quotes are there.
class LayoutViewShell : public plat::Routed<LayoutViewShell> {
public:
    // The main frame rebuilds its function trees.
    virtual void RebuildTrees() = 0;
    // The layout's frame is the terminal's first child frame.
    virtual bool IsFirstFrame(QWidget* view) = 0;
    // The quote server announced its warning service.
    virtual bool HasWarningService() = 0;
    // Level-2 quotes are available.
    virtual bool HasLevel2() = 0;

protected:
    ~LayoutViewShell() = default;
};

// The layout editor's dialogs and menu, as a test answers them; without it
// they run: the naming dialog, the folder browser, the tracked menu.
class LayoutEditDialogs : public plat::Routed<LayoutEditDialogs> {
public:
    // The naming dialog: IDOK with name, file title and number filled.
    virtual int NameDialog(QWidget* owner, int index, std::string* name, std::string* title, int* number) = 0;
    // The folder browser of the export: an empty text when cancelled.
    virtual std::string ChooseFolder(QWidget* owner) = 0;
    // The edit menu at a point of the view.
    virtual void ShowMenu(CNewMenu& menu, int x, int y) = 0;

protected:
    ~LayoutEditDialogs() = default;
};

// The process-wide linkage switch (0 or 2) and hold time of the layouts.
int& LayoutLinkage();
int64_t& LayoutHoldUntil();
// The clock of the hold (seconds); tests set it. Unset: the wall clock.
std::function<int64_t()>& LayoutClock();
// Command number -> type * 1000 + style of the edit menu's unit kinds.
std::map<int, int>& UnitKindByCommand();
void FillUnitKindByCommand();

class CComView2 : public CComBaseView {
public:
    explicit CComView2(QWidget* parent = nullptr);
    ~CComView2() override;

    ViewClass GetViewClass() const override { return ViewClass::Com2; }
    int TestUnit(int slot, int flags) override;
    int GetCurrentStock() override;
    void ActivateFrame(int nCmdShow) override;
    // The genie and the chart helpers show a security here when a unit can.
    bool CanSwitchStock() override { return HasStockUnit() != 0; }
    void SwitchToStock(int stockNumber) override { ShowStock(stockNumber); }
    // The genie's choice, when a unit shows a security.
    bool TakeChosen(const StockRecord* security, bool extended) override;
    bool TakeEscape() override { return EscapeActiveUnit() != 0; }
    bool HasQuoteList() override { return HasFreeGrid() != 0; }
    bool ToggleAnalysis() override
    {
        OpenAnalysisOfActiveUnit();
        return true;
    }
    void RepaintView() override { RepaintUnits(true, 0); }
    // The main menu's layout items as the layout words and enables them.
    bool MenuCommandState(UINT id, MenuState* state) override;
    // A command's display text where the layout words it its own way
    // (edit mode on or off), else empty.
    std::string CommandText(UINT id) const;
    void OnInitialUpdate() override;
    void OnActivateView(bool activate);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The layout grids' replies of its current tag, then the base's.
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;

    // ---- units and groups ----
    void CreateUnit(int stockNumber, int type, int style, int slot, CUnit** slotCell);
    int BindUnit(CUnit* unit, int stockNumber);
    int ShowStock(int stockNumber);
    int HasStockUnit();
    int HasFreeGrid();
    int HasGroup(int group);
    int EscapeActiveUnit();
    void OpenAnalysisOfActiveUnit();
    int StepGroupStock(int stockNumber, bool next);
    void RequestGroupQuotes();
    void RepaintUnits(bool all, int group);
    int GroupStockOf(int group) const;
    void OpenLayout(int n, int force);
    void UpdateTitle();
    int UnitAtPoint(int x, int y);

    // ---- the file ----
    int ReadLayout(const char* title);
    // False when the file could not be written whole.
    bool WriteLayout(int cmdNum);
    void ReadGroupStocks(const char* path);
    bool WriteGroupStocks(const char* path);
    std::string LayoutPath(const std::string& title, bool forWrite) const;

    // ---- the split tree ----
    void CreateRootUnit(int type, int style, int groupIndex, int control, int ungrouped);
    int SplitUnitAt(int slot, int type, int style, int dir, float ratio, int groupIndex, int control,
                    int ungrouped);
    int SplitLeaf(SplitNode* node, int type, int style, int dir, float ratio, int groupIndex, int control,
                  int ungrouped);
    void ComputeChildRects(SplitInfo* first, SplitInfo* second, const SplitInfo* parent);
    void PropagateFixedSize(SplitInfo* data);
    void LayoutAll(int mode);
    void LayoutSubtree(SplitNode* node, int mode);
    void ResizeUnit(int slot, const RECT& r, int mode);
    SplitNode* CollapseNode(SplitNode* node);
    void SwapUnits(int a, int b);
    static SplitNode* FindVisibleLeaf(SplitNode* node);
    void BuildStepList(SplitNode* node);
    void DrawFrames();
    void PaintFrames(CDC* dc);
    void OnPaint(CDC* dc) override;
    void PaintEmptyUnit(int slot);
    void ClearLayout();
    // "The layout is full", once per read of a file.
    void ShowLayoutFull();
    SplitNode* LeafOfSlot(int slot) const;
    SplitNode* NodeAt(int heap) const
    {
        return heap >= 0 && heap < kLayoutHeapSize ? m_nodes[static_cast<size_t>(heap)].get() : nullptr;
    }
    SplitNode* root() const { return NodeAt(0); }
    // Drags of split lines.
    void HoverBars(int x, int y);
    void BeginDrag(int x, int y);
    void DragTo(int x, int y);
    void EndDrag(int x, int y);
    QCursor CursorForBar() const;

    // ---- input ----
    void OnKeyDown(WPARAM key, LPARAM repeat, bool shift);
    void OnKeyUp(WPARAM key, LPARAM repeat);
    void OnMouse(UINT message, WPARAM flags, int x, int y);
    bool OnLayoutCommand(UINT id);
    CommandState LayoutCommandState(UINT id);
    bool OnEditCommand(UINT id);
    CommandState EditCommandState(UINT id);
    bool RouteToGrid(UINT message, WPARAM wParam, LPARAM lParam);

    // ---- editing ----
    // Names a new layout, writes the file and rebuilds the list; false
    // when nothing was written.
    bool FinishEditing(int cmdNum);
    void InsertUnit(UINT id);
    void DeleteActiveUnit();
    void RunUnitTypeCommand(UINT id);
    void BecomeKind(int type, int style);
    bool OnScreenSwitch(int c);
    void NewBlankLayout();
    void RenameLayout();
    void DeleteLayout();
    void ExportLayout();
    void BuildEditMenu(CNewMenu& menu);
    void ShowEditMenu(int x, int y);
    // The naming dialog (LayoutEditDialogs or CLayoutNameDlg); IDOK or IDCANCEL.
    int RunNameDialog(int index, std::string* name, std::string* title, int* number);

    // ---- state ----
    // Position of the shown layout in the layout list, 1208 a new blank
    // one, -1 none yet; also the owner value of every unit made here.
    int layoutIndex = -1;
    std::string displayName;
    std::string fileTitle;
    int editMode = 0;
    int isFixed = 0;
    int16_t groupStock[8] = {};
    int16_t groupLastSlot[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int16_t shIndexStock = -1;
    int16_t szIndexStock = -1;
    std::vector<int> gridCategory = std::vector<int>(kLayoutHeapSize, -1);
    std::vector<int> gridBlock = std::vector<int>(kLayoutHeapSize, -1);
    std::vector<int> gridSettingsPending = std::vector<int>(kLayoutHeapSize, 0);
    int hoverSlot = -1;
    int hoverBarDir = 0;
    int dragging = 0;
    SplitterBar* draggedBar = nullptr;
    std::vector<SplitterBar> splitterBars;
    std::vector<LayoutStep> stepList;
    // Set while the view is closing: a Cancel of the naming dialog closes
    // it unsaved instead of asking again.
    int closing = 0;
    // The last dotted line drawn while dragging (-1 none).
    int dragLine = -1;
    int fullMessagesShown = 0;
    int readingLayout = 0;

protected:
    LRESULT OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;
    bool OnViewKey(UINT message, WPARAM key, LPARAM repeat) override;
    bool OnViewMouse(UINT message, WPARAM flags, int x, int y) override;
    CommandState QueryOwnCommand(UINT id) override { return LayoutCommandState(id); }
    void OnTimer(UINT_PTR id) override;
    void closeEvent(QCloseEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void WatchChildWindow(QObject* child);
    void ActivateUnitAt(int x, int y);

private:
    int GroupOfIndex(int groupIndex) const { return groupIndex + 4; }
    int FirstStockOfGroupIndex(int groupIndex) const;
    void FillSlot(int slot, CUnit* unit, int type, int style, const RECT& r, int group);
    bool ActiveQualifies();
    CUnit* GridAt(int slot) const;
    int FallbackGrid(int notSlot) const;
    int FirstTablessGrid() const;
    void AutoPageGroups();

    std::array<std::unique_ptr<SplitNode>, kLayoutHeapSize> m_nodes;
    int m_lastKeyShift = 0;
};

// Empties the file and writes the keys of a new blank layout.
bool WriteBlankLayoutTemplate(const std::string& path);

// Opens a layout view (the "Com2" view kind): document, view, registration,
// the start-up layout. Null when it failed.
CComView2* OpenComView2();
