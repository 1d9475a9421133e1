#pragma once
// The floating comprehensive ranking window: the nine rankings of one market
// choice in 3 x 3 or four of them in one row, refreshed by its own timer,
// asking with tags of its own sequence (window 9) and routing code 149.
// The main frame keeps the single window. GUI thread only.

#include "terminal/charts/rank/ZhSortModel.h"
#include "shared/controls/CaptionButtonDlg.h"
#include "terminal/link/QuoteReplyTarget.h"

#include "platform/base/Route.h"

#include <vector>

constexpr int kZhSortWindow = 9;
constexpr int16_t kZhSortRouting = 149;
constexpr UINT kZhSortWindowTimer = 1;
constexpr UINT kZhSortCloseMessage = 167;
constexpr UINT kZhSortCmdStyle9 = 33117;
constexpr UINT kZhSortCmdStyle4 = 33118;

// What the window needs of the frame; the program provides it. Without it
// the timer always asks, typed keys stay with the window and it is placed
// on the primary screen as if no status bar were shown.
class RankingWindowHost : public plat::Routed<RankingWindowHost> {
public:
    virtual bool LittleFlux() = 0;          // connect.cfg [Other] LittleFluxVersion
    virtual bool StatusBarVisible() = 0;    // the frame's status bar is shown
    virtual void RedirectKey(UINT key) = 0; // to the active view (keyboard genie)
    virtual QRect Screen() = 0;             // the screen the window is placed on

protected:
    ~RankingWindowHost() = default;
};

// Commands 33103..33113 to choices 0..8, 12 and 13; -1 for other ids.
int ZhSortChoiceOfCommand(UINT id);

class CZhSortDlg : public CCaptionButtonDlg, public QuoteReplyTarget {
public:
    CZhSortDlg(HWND mainWindow, QWidget* parent = nullptr);
    ~CZhSortDlg() override;

    BOOL OnInitDialog() override;
    void CreateCaptionButtons() override;
    void OnCaptionButton1() override;
    void OnCaptionButton2() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A reply of window 9, read from the main link.
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;
    void OnOK() override {}
    void OnCancel() override;

    void SetMarket(int choice);
    // The frame stores the choice, then sends 203 (or opens the window).
    void SetChoice(int choice) { m_choice = CheckedChoice(choice); }
    void SetLayoutStyle(int style);
    void Refresh();
    // The refresh period changed: timer 1 starts again with it.
    void RestartRefreshTimer();
    // The quote reply as the frame routes it: the header's tag and routing.
    void TakeReply(uint16_t tag, int16_t routing, const uint8_t* body, int length);
    // Key handling of a selected cell; true when consumed.
    bool HandleKey(UINT key);
    int HitTestCell(int x, int y) const;
    int16_t SelectedStock() const;
    // Moves the window by the screen's edge and the status bar.
    void Place();
    // The right button's menu at a screen point.
    void ShowRankingMenu(QPoint global);
    // The client picture (below the caption).
    QImage ClientImage();

    int choice() const { return m_choice; }
    int layoutStyle() const { return m_styleNumber; }
    int selected() const { return m_selected; }
    void SetSelected(int cell) { m_selected = cell; }
    int dataReady() const { return m_dataReady; }
    uint16_t lastTag() const { return m_lastTag; }
    const std::array<RankingPageBlock, kZhSortKinds>& table() const { return m_table; }
    const ZhSortLocalLists& localLists() const { return m_local; }
    const ZhSortStyle& style() const { return m_style; }
    QRect ClientRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void ApplyLayoutStyle(int style);
    void LoadList();
    void UpdateCaption();
    void OnTimer();
    void OpenStock();
    void PaintClient(CDC* dc, int width, int height);

    HWND m_mainWindow;
    int m_choice = kZhSortDefaultChoice;
    ZhSortTitles m_titles{};
    std::array<RECT, kZhSortKinds> m_rects{};
    ZhSortStyle m_style;
    int m_styleNumber = 0;
    std::vector<int16_t> m_list;
    ZhSortLocalLists m_local{};
    std::array<RankingPageBlock, kZhSortKinds> m_table{};
    int m_selected = -1;
    int m_dataReady = 1;
    uint16_t m_lastTag = 0;
    int m_timerRefresh = 0;
};
