#pragma once
// The small modal dialog that fetches fresh quotes from the main quote
// server behind a progress bar: in list mode the current quotes of a list of
// securities in batches of 80 keys, in request mode one ranked page of a
// category for a paged list window, written into that window's ring of row
// slots. Its replies come to it as window number 13.

#include "terminal/link/QuoteReplyTarget.h"
#include "terminal/view/ViewKinds.h"

#include "platform/base/WinTypes.h"
#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>

class CPercentProgressCtrl;
class QLabel;

// The page request of a paged list window (request mode); owned by it.
struct PageRequestRecord {
    int32_t valid = 0;
    int32_t category = 0;   // below 50 main server, 50-99 an extended market
    int16_t sortField = 0;
    int32_t startRow = 0;   // its low 16 bits are sent
    int32_t ringSize = 0;   // number of row slots
    int32_t rowCount = 0;
    int16_t order = 0;
    HWND owner = nullptr;
    int16_t* rowSlots = nullptr; // ringSize global security numbers
};

// The page request of a paging context (message 4058 from a chart): a
// window of the context's window size from its window start, written into
// the context's numbers by list position.
PageRequestRecord PageRequestOf(GridListState& context);

class CRefreshQuotesDlg : public plat::Dialog, public QuoteReplyTarget {
public:
    static constexpr int kIdd = 525;
    static constexpr int kLabelId = 5030;
    static constexpr int kProgressId = 501;
    static constexpr int kBatch = 80;
    static constexpr int16_t kRouting = 134;
    static constexpr int kMaxList = 6000;
    static constexpr int kWindow = 13;

    explicit CRefreshQuotesDlg(QWidget* parent = nullptr);
    ~CRefreshQuotesDlg() override;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;

    // Request mode: a key released while the dialog runs is handed on.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void NoteKeyUp(UINT message, WPARAM wParam, LPARAM lParam);

    int mode = 0;            // 0 list mode, 1 request mode
    int16_t numbers[kMaxList] = {};
    int16_t count = 0;
    int16_t total = 0;
    int16_t next = 0;
    PageRequestRecord* request = nullptr;
    int keyPending = 0;
    UINT keyMessage = 0;
    WPARAM keyWParam = 0;
    LPARAM keyLParam = 0;
    uint16_t tag = 0;
    std::string labelText;   // GBK
    int ended = 0;           // set once the dialog closed itself or was cancelled
    int lastKeysSent = 0;    // keys of the last list request
    int slotsFilled = 0;     // request mode: row slots the reply wrote

    std::string LabelShown() const; // the label's text (display form)
    CPercentProgressCtrl* Progress() const { return m_progress; }

private:
    void SendRequest();
    void OnReply(WPARAM link);
    void Close();

    CPercentProgressCtrl* m_progress = nullptr;
    QLabel* m_label = nullptr;
};
