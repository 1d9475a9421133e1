#pragma once
// The remote warning query: the server's warning events of a range of days,
// earlier days fetched from the quote server in pages of 50 (window 17,
// routing 171), today's from the terminal's own list; one row per event.

#include "terminal/warnings/WarnRecords.h"

#include "terminal/link/QuoteReplyTarget.h"

#include "platform/ui/Dialog.h"

#include <QDate>

#include <cstdint>
#include <functional>
#include <vector>

class CMainFrame;
class QDateEdit;
class QTreeWidget;

class CRemoteWarnQueryDlg : public plat::Dialog, public QuoteReplyTarget {
public:
    static constexpr int IDD = 769;
    enum { IDC_FROM = 1237, IDC_TO = 1238, IDC_QUERY = 1899, IDC_PICK = 1783, IDC_LIST = 1898 };
    static constexpr int kWindow = 17;
    static constexpr int16_t kRouting = 171;
    static constexpr int kPage = 50;

    CRemoteWarnQueryDlg(QWidget* parent, CMainFrame* frame);
    ~CRemoteWarnQueryDlg() override;

    BOOL OnInitDialog() override;
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;
    // Runs the query from event number start (0: a new query).
    void Query(uint32_t start);
    // A reply routed to window 17.
    void OnHqReply(uint16_t tag, int16_t routing, const uint8_t* body, int length);
    void FillList();
    void OnPickConditions();

    void SetRange(const QDate& from, const QDate& to);
    // The condition picker on a copy of the filter; unset: CCondPickDlg.
    std::function<void(int32_t* flags)> pickConditions;
    // The trading date (yyyymmdd); unset: today's.
    std::function<int()> tradingDate;

    std::vector<ServerWarnEvent> result;
    int32_t filter[kMaxServerWarnItems] = {};
    uint16_t requestTag = 0;
    int requestsSent = 0;
    int lastFrom = 0, lastTo = 0;
    QTreeWidget* list() const { return m_list; }

private:
    int TradingDate() const;
    void Append(const ServerWarnEvent& e);
    void Finish(int from, int to);
    CMainFrame* m_frame;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTreeWidget* m_list = nullptr;
    uint32_t m_largest = 0;
    uint32_t m_pageStart = 0;
};
