#pragma once
// "基本资料": the fundamentals of one security in a read-only text pane.
// Kind -1 is the financial page built from the security table; kinds 0 to
// S-1 are the texts of the server's sources, with up to 40 category buttons
// above the pane, links to the previous and next security and the source
// tabs at the left. An optional web strip at the bottom shows the server's
// F10 address for the security.

#include "platform/wnd/Wnd.h"
#include "terminal/market/SecurityRef.h"
#include "terminal/view/ViewKinds.h"
#include "terminal/info/views/F10Fetch.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class CMainFrame;
class CMyRichEditCtrl;
class CTextButton;
class CWebBrowser2;

class CTxtView : public QWidget, public plat::Wnd, public CTerminalView {
public:
    static constexpr UINT kMsgShowSecurity = 2226;
    static constexpr UINT kMsgRefillList = 4058; // to the main window: wParam the paging record
    static constexpr int kFirstButton = 711;
    static constexpr int kButtons = 40;
    static constexpr int kWebStripHeight = 66;
    enum {
        kCmdFinancePage = 33687, kCmdFirstSource = 33688, kCmdLastSource = 33695, kCmdTextTool = 31700,
        kCmdOwnerBlocks = 559, kCmdAddToBlock = 32795, kCmdAddToFavourites = 32796, kCmdRemoveFromBlock = 32797,
        kCmdUnmark = 33670, kCmdFirstMark = 33671, kCmdLastMark = 33680, kCmdMarkText = 33677,
        kCmdSelectAll = 32959, kCmdCopy = 32960, kCmdMemo = 32961, kCmdSearch = 33228, kCmdResults = 33229
    };

    CTxtView();
    ~CTxtView() override;
    QWidget* widget() override { return this; }
    ViewClass GetViewClass() const override { return ViewClass::Txt; }
    bool MenuCommandState(UINT id, MenuState* state) override
    {
        return QueryCommand(id, &state->enabled, &state->checked);
    }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    HWND GetFrameWindow() const override;
    void ActivateFrame(int nCmdShow) override;
    int GetCurrentStock() override { return m_number; }
    void SetStockList(const int16_t* list, int count, int current, const GridListState* state) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;

    void OnInitialUpdate();
    // Message 2226: the text views' security (kept by the Navigator).
    void ShowCurrentSecurity() override;
    // The genie's choice becomes the text views' security, shown here.
    bool TakeChosen(const StockRecord* security, bool extended) override;
    void OnReply(uint16_t tag, int16_t routing, const uint8_t* body, int length);
    void SelectCategory(int index);
    // One step through the browsing list (or the security table).
    void Browse(bool forward);
    // Tab and Shift+Tab: the next or previous kind, -1 to S-1 round.
    void CycleKind(bool forward);
    void SetKind(int kind);
    // The view's own state of a menu command: the kinds (the current one
    // checked), the text tool button and the marks of the security; false
    // for a command the view does not word.
    bool QueryCommand(UINT id, bool* enabled, bool* checked) const;
    // The chosen row of the fundamentals results dialog.
    void OpenSearchResult(int row);

    int Kind() const { return m_kind; }
    int Number() const { return m_number; }
    int Previous() const { return m_previous; }
    int Next() const { return m_next; }
    int ListCount() const { return m_listCount; }
    const CF10Fetch& Fetcher() const { return m_fetch; }
    CMyRichEditCtrl* Text() const { return m_text; }
    CTextButton* Button(int i) const { return m_buttons[size_t(i)]; }
    CWebBrowser2* WebStrip() const { return m_web; }
    // The address the strip was last sent to.
    const std::string& WebShown() const { return m_webShown; }
    // The pane's text as the user sees it, and its first visible line.
    std::string ShownText() const;
    int TopLine() const;
    // Laid out for the server's texts (buttons and links shown).
    bool ServerLayout() const;
    QRect PreviousRect() const { return m_prevRect; }
    QRect NextRect() const { return m_nextRect; }
    QRect SourceRect(int i) const { return m_sourceRect[size_t(i & 1)]; }

    // The number of sources and their names (server information).
    static int SourceCount();
    static std::string SourceName(int i);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The view's security, kept for the text views to come.
    void KeepSecurity(const SecurityRef& security);
    void Layout();
    void LayoutButtons();
    void Apply(const CF10Fetch::Step& step);
    void ShowDisplayText(const std::string& display, bool raw);
    void MarkKeywords();
    void AppendMemo();
    void FetchText();
    void ComputeNeighbours();
    void StepTo(int number);
    bool Online() const;
    void PrepareFetch();
    void OnCommand(UINT id);
    void SetCaption(const std::string& display);
    bool HandleKey(QKeyEvent* k);

    CMyRichEditCtrl* m_text;
    std::array<CTextButton*, kButtons> m_buttons{};
    CWebBrowser2* m_web = nullptr;
    std::string m_webAddress;
    std::string m_webShown;
    CF10Fetch m_fetch;
    int m_kind = 0;
    std::string m_code;
    int m_market = -1;
    SecurityRef m_security;
    int m_number = -1;
    // Browsing: the opener's list, the position in it and the paging
    // record for each direction.
    std::vector<int16_t> m_list;
    int m_listCount = -1;
    int m_listPos = -1;
    std::array<GridListState, 2> m_paging{};
    int m_previous = -1;
    int m_next = -1;
    QRect m_prevRect, m_nextRect;
    std::array<QRect, 2> m_sourceRect{};
    int m_buttonLeft = 0;
    bool m_destroyed = false;
};

// The "Txt" view kind opens a CTxtView in a child frame.
void RegisterTxtViewKind(CMainFrame* frame);
