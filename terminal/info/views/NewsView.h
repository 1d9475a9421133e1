#pragma once
// "公告消息": categories at the top left, their titles at the top right and
// the text below. The categories are the configured local ones, the urgent
// notice, the server's categories (read from the day's cache lists),
// "Merolin资讯" and the results of the last local search.

#include "platform/wnd/Wnd.h"
#include "terminal/view/ViewKinds.h"
#include "terminal/market/RequestTag.h"

#include <QWidget>

#include <map>
#include <string>
#include <vector>

class CMainFrame;
class CMyRichEditCtrl;
class QTreeWidget;

class CNewsView : public QWidget, public plat::Wnd, public CTerminalView {
public:
    static constexpr UINT kMsgShowRow = 2229;   // wParam 701 + row
    enum : int16_t { kRouteChunk = 102, kRouteHead = 103, kRouteTitles = 104, kRouteMerolinList = 166, kRouteMerolinFile = 167 };
    static constexpr int kMaxMerolinEntries = 100;
    static constexpr int kChunkSize = 2048;
    static constexpr int kMaxServerTitles = 256;
    static constexpr int kTitlesPerPage = 18;
    static constexpr int32_t kMaxTextLength = 10485760;
    enum {
        kCmdSelectAll = 32959, kCmdCopy = 32960, kCmdMemo = 32961, kCmdFullWindow = 32963,
        kCmdSearch = 33228, kCmdResults = 33229
    };
    static constexpr int kMaxTitles = 500;

    CNewsView();
    ~CNewsView() override;
    QWidget* widget() override { return this; }
    ViewClass GetViewClass() const override { return ViewClass::News; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    HWND GetFrameWindow() const override;
    void ActivateFrame(int nCmdShow) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;

    void OnInitialUpdate();
    void SelectCategory(int row);
    void SelectTitle(int index);
    // Shows a stored text (GBK) with the search keywords marked.
    void ShowText(const std::string& gbk);
    // A quote reply for the view (tag and routing as the server echoed).
    void OnReply(uint16_t tag, int16_t routing, const uint8_t* body, int length);
    uint16_t RequestTag() const { return m_tag; }
    bool Transferring() const { return m_transferring; }
    // The result the user chose in the results dialog.
    void OpenSearchResult(int row);

    QTreeWidget* Categories() const { return m_categories; }
    QTreeWidget* Titles() const { return m_titles; }
    CMyRichEditCtrl* Text() const { return m_text; }
    int CurrentCategory() const { return m_category; }
    bool FullWindow() const { return m_fullWindow; }
    const std::vector<std::string>& TitleFiles() const { return m_files; }

    // The latest weekday on or before a date (yyyymmdd), and the weekday
    // before one.
    static int LatestWeekday(int date);
    static int PreviousWeekday(int date);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void AddTitle(const std::string& title, const std::string& file, int image);
    void FillLocalTitles(int row);
    void FillServerTitles(int row);
    void FillResultTitles();
    void ShowFile(const std::string& path);
    void MarkKeywords();
    void AppendMemo();
    void ToggleFullWindow();
    void Layout();
    bool Online() const;
    QuoteRequest TakeTag(int16_t routing);
    int ServerIndex() const; // the current server category from 0, -1 when none
    std::string ServerCacheText(int title) const;
    std::string ServerCacheList() const;
    void RequestServerText(int title);
    void EndTransfer();
    void OnTitles(const uint8_t* body, int length);
    void OnTextHead(const uint8_t* body, int length);
    void OnChunk(const uint8_t* body, int length);
    void OnMerolinList(const uint8_t* body, int length);
    void OnMerolinFile(const uint8_t* body, int length);

    QTreeWidget* m_categories;
    QTreeWidget* m_titles;
    CMyRichEditCtrl* m_text;
    int m_category = -1;
    int m_title = -1;
    std::vector<std::string> m_files;      // the file opened for each title row
    std::vector<int> m_resultCategories;   // the category of each result row
    bool m_fullWindow = false;
    uint16_t m_tag = 0;
    std::vector<std::string> m_serverTitles;  // received for the current server category
    int m_pages = 0;
    int m_serverTotal = 0;
    bool m_transferring = false;
    std::string m_transferPath;
    std::string m_transferCarry;
    int32_t m_transferReceived = 0;
    int32_t m_transferTotal = 0;
    int m_transferTitle = -1;
    std::vector<std::string> m_merolinLines;
    std::vector<int> m_merolinRows;              // the line of each listed entry
    std::map<std::string, std::string> m_merolinTexts;
    bool m_destroyed = false;
};

// The "News" view kind opens a CNewsView in a child frame.
void RegisterNewsViewKind(CMainFrame* frame);
