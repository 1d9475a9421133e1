#pragma once
// "公告消息": categories at the top left, their titles at the top right and
// the text below. The categories are the configured local ones, the urgent
// notice, the server's categories (read from the day's cache lists),
// "Merolin资讯" and the results of the last local search.

#include "platform/wnd/Wnd.h"
#include "terminal/core/ViewKinds.h"

#include <QWidget>

#include <string>
#include <vector>

class CMainFrame;
class CMyRichEditCtrl;
class QTreeWidget;

class CNewsView : public QWidget, public plat::Wnd, public CTerminalView {
public:
    static constexpr UINT kMsgShowRow = 2229;   // wParam 701 + row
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

    void OnInitialUpdate();
    void SelectCategory(int row);
    void SelectTitle(int index);
    // Shows a stored text (GBK) with the search keywords marked.
    void ShowText(const std::string& gbk);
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

    QTreeWidget* m_categories;
    QTreeWidget* m_titles;
    CMyRichEditCtrl* m_text;
    int m_category = -1;
    int m_title = -1;
    std::vector<std::string> m_files;      // the file opened for each title row
    std::vector<int> m_resultCategories;   // the category of each result row
    bool m_fullWindow = false;
    bool m_destroyed = false;
};

// The "News" view kind opens a CNewsView in a child frame.
void RegisterNewsViewKind(CMainFrame* frame);
