/*
 * Runs a small progress dialog that refetches quotes over the host link in one of two ways. With
 * mode 0 it walks a list of security numbers in batches, a matching reply triggering the next
 * batch until next reaches total. Otherwise it asks for one sorted page and writes the returned
 * securities, as numbers, into the caller's ring of row slots. Both ways share tag, which ties a
 * reply to the latest request, and ended, after which replies are ignored. The caller's inputs
 * must be set before OnInitDialog, which sends the first request.
 */
#include "terminal/lists/RefreshQuotesDlg.h"

#include "shared/ui/PercentProgressCtrl.h"
#include "shared/TextConvert.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/download/DataDownload.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include "platform/text/CodePage.h"
#include "platform/wnd/Wnd.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRefreshWindow = ReqWndRefreshQuotes;
constexpr int kLinkCheckMs = 500;

} // namespace

// The record keeps pointing at the context's own numbers, so a page reply writes straight into the
// list state and the context must outlive the record.
PageRequestRecord PageRequestOf(GridListState& context)
{
    PageRequestRecord r;
    r.valid = context.Int(GridListState::kWindow);
    r.category = context.Int(GridListState::kCategory);
    r.sortField = context.SortField();
    r.startRow = context.Int(GridListState::kWindowStart);
    // The ring is the context's numbers: never more slots than it has.
    r.ringSize = std::clamp(context.Int(GridListState::kListLength), 0, GridListState::kMaxNumbers);
    r.rowCount = std::max(context.Int(GridListState::kWindowSize), 0);
    r.order = static_cast<int16_t>(context.Int(GridListState::kOrder));
    // Going through uint32_t stops sign extension: a stored -1 becomes 0xFFFFFFFF, not a 64-bit
    // value of all ones.
    r.owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(context.Int(GridListState::kOwnerView))));
    r.rowSlots = context.numbers;
    return r;
}

CRefreshQuotesDlg::CRefreshQuotesDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(kIdd));
    // Numbering continues from the shared slot; OnCancel stores the advanced tag back for the next
    // user of it.
    tag = DownloadTagSlot();
    m_label = new QLabel(this);
    SetItemId(m_label, kLabelId);
    m_label->setMinimumWidth(240);
    m_progress = new CPercentProgressCtrl(this, kProgressId);
    m_progress->setMinimumHeight(16);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    SetItemId(cancel, IDCANCEL);
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_label);
    top->addWidget(m_progress);
    top->addWidget(cancel, 0, Qt::AlignHCenter);
    installEventFilter(this);
    // A lost link would leave the dialog waiting for a reply that never comes.
    auto* check = new QTimer(this);
    connect(check, &QTimer::timeout, this, [this] {
        CHqLink* link = HostLink(0);
        if (!ended && (!link || !link->IsConnected()))
            Close();
    });
    check->start(kLinkCheckMs);
}

CRefreshQuotesDlg::~CRefreshQuotesDlg() = default;

std::string CRefreshQuotesDlg::LabelShown() const { return GetDlgItemText(kLabelId); }

BOOL CRefreshQuotesDlg::OnInitDialog()
{
    labelText = "正在刷新当前行情...";
    setWindowTitle(plat::DecodeText(950, ConvertText("刷新数据"), -1));
    total = count;
    m_progress->SetRange32(0, total);
    SetDlgItemText(kLabelId, ConvertText(labelText.c_str()));
    next = 0;
    SendRequest();
    return TRUE;
}

void CRefreshQuotesDlg::SendRequest()
{
    CHqProtocol* proto = HqProtocol();
    if (!proto)
        return;
    if (mode == 0) {
        NextRequestId(&tag, kRefreshWindow);
        const QuoteRequest req{tag, kRouting, kRequestModeUser};
        CStockDataStore* store = StockStore();
        std::vector<HqSecurityKey> keys;
        const int n = std::clamp<int>(total, 0, kMaxList);
        // next counts numbers examined, keys only those sent. With three numbers skipped before
        // the batch fills, next moves on by kBatch + 3.
        while (next < n && static_cast<int>(keys.size()) < kBatch) {
            const StockRecord* s = store ? store->GetStock(numbers[next]) : nullptr;
            // A number without a record counts but adds no key.
            if (s && !store->IsExtStock(s)) {
                HqSecurityKey k{};
                k.market = s->market;
                // k starts zeroed, so a code shorter than six characters stays zero padded.
                std::memcpy(k.code, s->code, strnlen(s->code, 6));
                keys.push_back(k);
            }
            ++next;
        }
        lastKeysSent = static_cast<int>(keys.size());
        proto->ReqQuoteList(req, keys.data(), lastKeysSent);
        return;
    }
    if (!request || !request->valid)
        return;
    const int c = request->category;
    if (c < 0 || c >= 100) {
        // Nothing can answer: close instead of waiting for a reply.
        Close();
        return;
    }
    NextRequestId(&tag, kRefreshWindow);
    const QuoteRequest req{tag, kRouting, kRequestModeUser};
    const int rows = std::min(request->rowCount, kBatch);
    // The split at 50 must match the one in OnReply, which picks the parser for the reply by the
    // same category.
    if (c < 50)
        proto->ReqSortedList(req, c, request->sortField, request->startRow & 0xFFFF, rows, request->order);
    else
        proto->ReqDsSortedList(req, c, request->sortField, request->startRow, rows, request->order);
}

// Posting instead of ending the dialog here lets the caller finish first: OnReply still reads its
// members after this call. Setting ended first makes repeated calls harmless.
void CRefreshQuotesDlg::Close()
{
    if (ended)
        return;
    ended = 1;
    PostMessage(GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
}

// A completed refresh also ends with IDCANCEL, so the dialog's result does not tell success from a
// user's cancel.
void CRefreshQuotesDlg::OnCancel()
{
    ended = 1;
    DownloadTagSlot() = tag;
    EndDialog(IDCANCEL);
}

void CRefreshQuotesDlg::OnReply(WPARAM linkIndex)
{
    CHqLink* link = HostLink(linkIndex == 1 ? 1 : 0);
    CHqProtocol* proto = HqProtocol();
    if (!link || !proto || ended)
        return;
    // A reply to an earlier request carries an older tag and is dropped here.
    const HqReplyHeader h = ReadHqReplyHeader(link->headerArea());
    if (h.tag != tag)
        return;
    // Protects the division by total below. A page request needs a count above zero too, or it
    // closes here before any slot is written.
    if (total <= 0) {
        Close();
        return;
    }
    char text[160];
    // next already includes the batch just answered: 80 of 200 shows 40%. In page mode next stays
    // 0.
    std::snprintf(text, sizeof text, "%s[%d%%]", labelText.c_str(), next * 100 / total);
    SetDlgItemText(kLabelId, ConvertText(text));
    m_progress->SetPos(next);
    if (h.routing != kRouting)
        return;
    const uint8_t* body = link->bodyArea();
    const int length = std::min<int>(h.bodyLength, kHqMaxReplyBody);
    if (mode == 0) {
        proto->GetListQuotes(body, length, nullptr, 0);
        if (next >= total)
            Close();
        else
            SendRequest();
        return;
    }
    if (!request || !request->rowSlots || request->ringSize <= 0) {
        Close();
        return;
    }
    CStockDataStore* store = StockStore();
    const int room = std::min(request->rowCount, kBatch);
    const int ring = request->ringSize;
    // The second modulo handles a negative row: with a ring of 100, row 105 maps to slot 5 and row
    // -3 to slot 97.
    auto slotOf = [&](int i) { return ((request->startRow + i) % ring + ring) % ring; };
    int filled = 0;
    if (request->category < 50) {
        std::vector<ListItem> items(kBatch);
        const int n = proto->GetListQuotes(body, length, items.data(), kBatch);
        filled = std::clamp(n, 0, room);
        // Only the items the reply holds fill slots.
        for (int i = 0; i < std::min(n, room); ++i) {
            char code[7] = {};
            // Byte 0 of the key is the market and the next six are the code; the seventh byte of
            // the buffer stays zero as terminator.
            std::memcpy(code, items[static_cast<size_t>(i)].key + 1, 6);
            const int market = static_cast<uint8_t>(items[static_cast<size_t>(i)].key[0]);
            request->rowSlots[slotOf(i)] = store ? store->GetNumberByCodeInMarket(code, market) : int16_t(-1);
        }
    } else {
        HqDsKey ids[kBatch];
        const int n = proto->GetDsMultiQuote(body, length, ids, kBatch);
        filled = std::clamp(n, 0, room);
        for (int i = 0; i < std::min(n, room); ++i) {
            // The buffer must stay longer than the key's code field, so that the zero fill
            // terminates the copied text.
            char code[10] = {};
            std::memcpy(code, ids[i].code, sizeof ids[i].code);
            const StockRecord* s = store ? store->FindExtStock(ids[i].market, code) : nullptr;
            // An unknown extended security leaves the slot's earlier number in place, whereas the
            // branch above overwrites its slot with whatever the lookup returns.
            if (s)
                request->rowSlots[slotOf(i)] = store->GetNumberOf(s);
        }
    }
    slotsFilled = filled;
    Close();
    // The key is replayed only after the slots are filled, so the owner handles it against the new
    // page. Closing by cancel or lost link drops it.
    if (keyPending && request->owner)
        PostMessage(request->owner, keyMessage, keyWParam, keyLParam);
}

// Only the latest key release is kept; an earlier one is overwritten.
void CRefreshQuotesDlg::NoteKeyUp(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (mode != 1)
        return;
    keyPending = 1;
    keyMessage = message;
    keyWParam = wParam;
    keyLParam = lParam;
}

bool CRefreshQuotesDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // nativeVirtualKey is 0 when the platform supplies none, and Qt's own key code is used
        // then.
        NoteKeyUp(WM_KEYUP, static_cast<WPARAM>(key->nativeVirtualKey() ? key->nativeVirtualKey() : key->key()), 0);
    }
    return plat::Dialog::eventFilter(watched, event);
}

// OnReply takes header and body from the link's own areas, so this must run while they still hold
// the reply being announced.
void CRefreshQuotesDlg::OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length)
{
    // The dialog reads the reply from its own host link.
    (void)header;
    (void)body;
    (void)length;
    OnReply(static_cast<WPARAM>(link));
}
