#pragma once
// The online popularity window (modeless): asks the main quote link for the
// host's popularity statistics and lists them per statistic, with a jump to
// the chart and a save into a user block. Closing posts message 167 to the
// main frame, which destroys it.

#include "platform/ui/Dialog.h"
#include "terminal/link/QuoteReplyTarget.h"
#include "terminal/link/hosts/PopularityTable.h"

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTreeWidget;

constexpr UINT kMsgPopularityClosed = 167;
constexpr int16_t kPopularityRouting = 140;

class CPopularityDlg : public plat::Dialog, public QuoteReplyTarget {
public:
    static constexpr int IDD = 548;
    enum { IDC_TABS = 32954, IDC_LIST = 1220, IDC_EXPLAIN = 1473, IDC_STATUS = 1224, IDC_INFO = 1744, IDC_ANALYSE = 26 };

    explicit CPopularityDlg(QWidget* parent = nullptr);

    // Set when the terminal logs in through the user-verification host.
    bool usesUserHost = false;

    void Create();
    // Sends the request (window 10, routing 140); 1 when it went out.
    int SendRequest();
    // A reply of the popularity request; one that does not parse leaves the
    // window as it was. False then.
    bool OnPopularityReply(const uint8_t* body, int length);
    void ShowTab(int tab);
    void OnAnalyse();
    void OnSaveAsBlock();

    const CPopularityTable& Table() const { return m_table; }
    int CurrentTab() const { return m_tab; }
    QTreeWidget* List() const { return m_list; }

    BOOL OnInitDialog() override;
    void OnOK() override { OnSaveAsBlock(); }
    void OnCancel() override;
    // A reply of window 10; only the window's own routing code is taken.
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;

private:
    CPopularityTable m_table;
    int m_tab = 0;
    int16_t m_requestSlot = 0;
    bool m_created = false;
    QTabBar* m_tabs;
    QTreeWidget* m_list;
    QPlainTextEdit* m_explain;
    QLabel* m_status;
    QLabel* m_info;
    QPushButton* m_analyse;
    QPushButton* m_save;
};
