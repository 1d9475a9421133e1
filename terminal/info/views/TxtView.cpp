/*
 * Shows the background text of one security in a read-only pane, with category buttons, source
 * boxes and neighbour links around it on server pages. The page kind is -1 for a finance page
 * built locally, or the index of a server source. Each way of changing security or kind stores the
 * choice in shared state first and then calls ShowCurrentSecurity, which reads it back, clears the
 * pane and either builds the page or starts a fetch. Fetches, replies and category changes yield a
 * Step that Apply carries out on the pane. PrepareFetch must run before those calls so that the
 * fetcher sees the current link and settings.
 */
#include "terminal/info/views/TxtView.h"

#include "platform/fs/File.h"
#include "platform/sys/Process.h"
#include "platform/fs/FileOps.h"
#include "platform/ui/Dialog.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/WndWidget.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/controls/RichTextCtrl.h"
#include "shared/controls/buttons/TextButton.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GenieKeys.h"
#include "terminal/view/Navigator.h"
#include "terminal/userfiles/InfoLists.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewHost.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/info/views/F10FinancePage.h"
#include "terminal/info/views/InfoPane.h"
#include "terminal/info/views/InfoSearch.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "terminal/shell/web/WebBrowser2.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kTxtToolBarSet = 9;
// Leaves room for two rows of category buttons, which end at y 50, and the separating line that
// paintEvent draws at y 53.
constexpr int kTxtPaneTop = 60;

// For literals in this source: ConvertText first brings them to the display encoding, which is
// then decoded as code page 950.
QString TxtUi(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }
// For text already in the display encoding, such as stock names, which must not go through
// ConvertText a second time.
QString TxtShown(const std::string& display) { return plat::DecodeText(950, display.c_str(), int(display.size())); }

// A COLORREF keeps red in its lowest byte, so 0x00804020 gives red 32, green 64 and blue 128.
QColor TxtColour(COLORREF c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

// The pane shows line ends as paragraph ends, so positions count a CR LF
// as one character.
QString TxtPaneText(QString s)
{
    // The pairs go first; replacing single CRs first would turn each CR LF into two line ends.
    // "a\r\nb" becomes three characters.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

// The pages line their figures up in columns: the user's text font when it
// gives every Latin letter one column and a Chinese character two, else
// the first face here that does, else one with fixed Latin letters.
bool TxtColumns(const QString& family, bool strict)
{
    const QList<QFontDatabase::WritingSystem> ws = QFontDatabase::writingSystems(family);
    // A face without Chinese glyphs would have them drawn from a substitute font, whose widths
    // these measurements could not vouch for.
    if (!ws.contains(QFontDatabase::TraditionalChinese) && !ws.contains(QFontDatabase::SimplifiedChinese))
        return false;
    const QFontMetrics m{QFont(family)};
    const int column = m.horizontalAdvance(QLatin1Char('M'));
    // A narrow letter as wide as a broad one stands for a fixed pitch; a width of zero or less
    // means the face gave no usable metrics.
    if (column <= 0 || m.horizontalAdvance(QLatin1Char('i')) != column)
        return false;
    // One pixel of rounding is allowed: with a column of 8, a Chinese character may be 15 to 17
    // wide. Without strict, the Latin test alone decides.
    return !strict || std::abs(m.horizontalAdvance(QChar(0x4E2D)) - 2 * column) <= 1;
}

// Replaces only the face and keeps the user's size and weight, so it has to run after the pane has
// its configured font.
void TxtFixedPitch(CMyRichEditCtrl* pane)
{
    const QFont f = pane->font();
    if (TxtColumns(QFontInfo(f).family(), true))
        return;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QStringList families = QFontDatabase::families();
    // The whole family list is tried strictly before the looser test gets a turn, so an exact
    // two-to-one face wins wherever it stands in the list. If both passes find nothing, the
    // system's fixed font stays.
    for (bool strict : {true, false}) {
        const auto at = std::find_if(families.begin(), families.end(),
                                     [strict](const QString& family) { return TxtColumns(family, strict); });
        if (at != families.end()) {
            fixed = QFont(*at);
            break;
        }
    }
    // A QFont holds its size in pixels or in points and reports -1 for the other, so the one that
    // was set is carried over.
    if (f.pixelSize() > 0)
        fixed.setPixelSize(f.pixelSize());
    else if (f.pointSizeF() > 0)
        fixed.setPointSizeF(f.pointSizeF());
    fixed.setWeight(f.weight());
    pane->setFont(fixed);
    // Apply inserts chunks with an empty character format, which takes its font from the document
    // default.
    pane->document()->setDefaultFont(fixed);
}

// The code may fill its array to the last byte with no ending zero, so the length is bounded by
// the array size.
std::string TxtCode(const StockRecord* r) { return std::string(r->code, strnlen(r->code, sizeof r->code)); }

HWND TxtMainWindow() { return Shell().mainFrame ? Shell().mainFrame->GetSafeHwnd() : nullptr; }

// The main window that refills a browsing list: the host's, else the frame's.
HWND TxtRefillWindow()
{
    HWND host = HostMainWindow();
    return host ? host : TxtMainWindow();
}

} // namespace

// At least one source is reported even if the server gave none, so SourceCount() - 1 is a valid
// upper bound for the page kind. Counts of 0, 2 and 5 give 1, 2 and 3.
int CTxtView::SourceCount() { return std::clamp(HqServer().infoSourceCount, 1, 3); }

std::string CTxtView::SourceName(int i)
{
    if (i < 0 || i >= SourceCount())
        return {};
    return HqServer().infoSourceNames[size_t(i)];
}

CTxtView::CTxtView() : m_text(new CMyRichEditCtrl(this))
{
    plat::Dialog::SetItemId(m_text, 211);
    m_text->setReadOnly(true);
    m_text->SetPopupMenuIndex(3);
    m_text->ApplyFont();
    // Comes after ApplyFont because it reads the size and weight set there.
    TxtFixedPitch(m_text);
    // Focus normally rests in the pane, so the view sees keys and focus changes through this
    // filter.
    m_text->installEventFilter(this);
    for (int i = 0; i < kButtons; ++i) {
        // Button ids follow on from kFirstButton; OnCommand subtracts it again to get the category
        // index.
        auto* b = new CTextButton(this, kFirstButton + i);
        b->hide();
        // A click on a category must not take the focus from the pane, or the view's keys would
        // stop reaching the filter.
        b->setFocusPolicy(Qt::NoFocus);
        m_buttons[size_t(i)] = b;
    }
    // The strip shows the server's F10 address, filled per security when
    // it holds the code's place.
    const std::string address = HqServer().webAddress;
    if (plat::IsWebAddress(address)) {
        m_webAddress = address;
        m_web = new CWebBrowser2(this);
        plat::Dialog::SetItemId(m_web, 363);
        m_web->SetSilent(true);
        m_web->installEventFilter(this);
        // An address without the placeholder is the same for every security and is loaded once
        // here. One with it waits until ShowCurrentSecurity has a record to fill in.
        if (address.find("xxxxxx") == std::string::npos) {
            m_webShown = address;
            m_web->Navigate(address);
        }
    }
    setAutoFillBackground(false);
    // Opens on the kind that the text pages last used; ShowCurrentSecurity later limits it to the
    // sources on offer.
    m_kind = DispatchShared().textPage;
    ViewRegistry().AddView("基本资料", this);
}

CTxtView::~CTxtView()
{
    // Set first, because focus events during teardown would otherwise let eventFilter make this
    // view the active one again.
    m_destroyed = true;
    DispatchShared().textPage = m_kind;
    m_fetch.Abandon();
    ViewRegistry().RemoveView(this);
}

HWND CTxtView::GetFrameWindow() const { return ChildFrameWindowOf(this, GetSafeHwnd()); }

void CTxtView::ActivateFrame(int nCmdShow)
{
    (void)nCmdShow;
    ActivateChildFrameOf(this);
}

// Needs the child frame to exist, since the caption is also set on the MDI window around the view.
void CTxtView::OnInitialUpdate()
{
    AddSiteMenuItem();
    SetCaption(std::string());
    Layout();
}

// The name comes in the display encoding; an empty one leaves the bare page title.
void CTxtView::SetCaption(const std::string& display)
{
    QString caption = TxtUi("基本资料");
    if (!display.empty())
        caption = TxtUi("基本资料-") + TxtShown(display);
    if (QMdiSubWindow* sub = plat::FrameOf(this))
        sub->setWindowTitle(caption);
    setWindowTitle(caption);
}

bool CTxtView::Online() const { return Shell().online && HqProtocol() != nullptr; }

// The link can go up or down and the settings can change between two calls, so the setup is copied
// afresh each time instead of once in the constructor.
void CTxtView::PrepareFetch()
{
    CF10Fetch::Setup& s = m_fetch.setup;
    const HqServerState& server = HqServer();
    s.proto = HqProtocol();
    s.online = Online();
    s.textsOffered = server.indexedInfo;
    // Segmented texts need three things together: the user's setting, bit 0x08 of the server flags
    // and indexed information.
    s.segmented = UserSettings().F10Segment != 0 && (server.flags & 0x08) != 0 && server.indexedInfo;
    s.bigChunks = server.bigInfoChunks;
    s.programFolder = AppGlobals().programFolder;
}

// Tells whether the category strip, sources and neighbours are in use. The local finance page
// (kind -1) and an offline view give the whole height to the text.
bool CTxtView::ServerLayout() const { return Online() && HqServer().indexedInfo && m_kind >= 0; }

// Sets the list that browsing follows and shows the security numbered current. A null or empty
// list leaves m_listCount at -1, and browsing then runs through the whole store.
void CTxtView::SetStockList(const int16_t* list, int count, int current, const GridListState* state)
{
    m_list.clear();
    m_listCount = -1;
    m_listPos = -1;
    if (list && count > 0) {
        // The cap matters later too: Browse copies this list into the numbers array of a paging
        // record.
        const int n = std::min(count, GridListState::kMaxNumbers);
        m_list.assign(list, list + n);
        m_listCount = n;
        const auto at = std::find(m_list.begin(), m_list.end(), static_cast<int16_t>(current));
        // A current number that is not in the list starts at the first entry.
        m_listPos = at == m_list.end() ? 0 : static_cast<int>(at - m_list.begin());
    }
    // Each direction gets its own copy, as Browse moves the window start in one without touching
    // the other. Zeroed records carry no window flag, so Browse then steps without asking for a
    // refill.
    for (GridListState& p : m_paging) {
        if (state)
            p = *state;
        else
            std::memset(&p, 0, sizeof p);
    }
    // If the number has no record, the kept security stays and is shown again.
    CStockDataStore* store = StockStore();
    if (const StockRecord* r = store && current >= 0 ? store->GetStock(static_cast<int16_t>(current)) : nullptr)
        KeepSecurity(SecurityRef{TxtCode(r), static_cast<int16_t>(r->market)});
    ShowCurrentSecurity();
}

bool CTxtView::TakeChosen(const StockRecord* security, bool extended)
{
    (void)extended;
    if (!security)
        return false;
    KeepSecurity(SecurityRef{std::string(security->code, strnlen(security->code, sizeof security->code)),
                             static_cast<int16_t>(security->market)});
    ShowCurrentSecurity();
    return true;
}

// Both copies must be written: ShowCurrentSecurity reloads m_security from the shared one when
// there is a navigator, so a change to the member alone would be lost.
void CTxtView::KeepSecurity(const SecurityRef& security)
{
    m_security = security;
    KeepShown(SecurityView::Text, security);
}

// Rebuilds the page from the shared security and kind. With no security chosen it shows a prompt
// instead; with an unknown code it stops once the pane is cleared.
void CTxtView::ShowCurrentSecurity()
{
    // The text views share one security: the one their kind keeps.
    if (Navigator::Get())
        m_security = LastShown(SecurityView::Text);
    PrepareFetch();
    // The pane's menu lists the sources the server named.
    std::vector<std::string> names;
    for (int i = 0; i < SourceCount(); ++i)
        names.push_back(SourceName(i));
    CMyRichEditCtrl::SetFundamentalSources(names);
    const int sources = SourceCount();
    // The stored kind may come from a time when the server offered more sources. With two sources
    // a stored 2 becomes 1.
    int kind = std::clamp(DispatchShared().textPage, -1, sources - 1);
    if (kind != m_kind) {
        m_kind = kind;
        Layout();
    }
    m_kind = std::clamp(m_kind, -1, sources - 1);
    DispatchShared().textPage = m_kind;
    const COLORREF face = m_kind == 0 ? SchemeColour(kSlotInfoBackground) : SchemeColour(kSlotGridBackground);
    for (CTextButton* b : m_buttons) {
        b->SetBkColor(face);
        b->SetTextColor(SchemeColour(kSlotInfoText));
        b->SetHoverBkColor(face);
        b->SetCheckedTextColor(SchemeColour(kSlotHighlight));
        // No category is marked until SelectCategory runs for the new text.
        b->SetChecked(0);
    }
    m_text->clear();
    const SecurityRef sec = m_security;
    CStockDataStore* store = StockStore();
    if (sec.code.empty() || !store) {
        m_number = -1;
        m_text->setPlainText(TxtUi("请用键盘精灵选择您要查看资料的股票.按TAB键或点击右键切换其它类型的基本资料."));
        SetCaption(std::string());
        ViewRegistry().SetViewTitle("", this);
        return;
    }
    // A negative market means it is not known, as after a search result, and the first match in
    // any market is taken.
    StockRecord* rec = sec.market < 0 ? store->FindStockAnyMarket(sec.code.c_str())
                                      : store->FindStock(sec.code.c_str(), sec.market);
    if (!rec)
        return;
    m_code = TxtCode(rec);
    m_market = rec->market;
    m_number = store->GetNumberOf(rec);
    if (m_web && m_webAddress.find("xxxxxx") != std::string::npos) {
        std::string address = m_webAddress;
        ExpandUrlTemplate(address, rec);
        // Loads the strip only when the filled address differs from the one on show, so a change
        // of kind for the same security does not reload it.
        if (plat::IsWebAddress(address) && address != m_webShown) {
            m_webShown = address;
            m_web->Navigate(address);
        }
    }
    if (m_kind < 0) {
        // The finance page needs nothing from the server, so a fetch still under way for the
        // previous page is dropped.
        m_fetch.Abandon();
        ShowDisplayText(BuildF10FinancePage(GatherF10PageInput(*rec)), false);
        if (Shell().connect.debugMode)
            for (int i = 0; i < 25; ++i)
                m_text->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else {
        FetchText();
    }
    const std::string name(rec->name, strnlen(rec->name, sizeof rec->name));
    SetCaption(name);
    ViewRegistry().SetViewTitle(name.c_str(), this);
    m_text->setFocus();
    // Works from m_number, so it must follow the lookup above and come before the repaint that
    // draws the links.
    ComputeNeighbours();
    Layout();
    update();
}

// The first Step is applied at once; whatever the server sends later arrives through OnReply and
// takes the same path.
void CTxtView::FetchText()
{
    PrepareFetch();
    Apply(m_fetch.Fetch(m_code, m_market, m_kind));
}

void CTxtView::OnReply(uint16_t tag, int16_t routing, const uint8_t* body, int length)
{
    PrepareFetch();
    Apply(m_fetch.OnReply(tag, routing, body, length));
}

// Carries out one Step in a fixed order: pane text first, then caret, buttons and scrolling, which
// depend on that text. The posted category comes last.
void CTxtView::Apply(const CF10Fetch::Step& step)
{
    using Pane = CF10Fetch::Step::Pane;
    switch (step.pane) {
    case Pane::Keep: break;
    case Pane::Clear: m_text->clear(); break;
    case Pane::Replace: ShowDisplayText(step.text, step.raw); break;
    case Pane::Append: {
        // A separate cursor adds the text at the end, so a selection the reader has made in the
        // pane is not overwritten.
        QTextCursor end(m_text->document());
        end.movePosition(QTextCursor::End);
        end.insertText(TxtPaneText(TxtShown(step.text)), QTextCharFormat());
        if (step.markKeywords)
            MarkKeywords();
        break;
    }
    }
    if (step.storeFailed)
        AppMessageBox(GetSafeHwnd(), ConvertText("不能将基本资料存盘!"), MB_OK | MB_ICONWARNING);
    if (step.caretToStart) {
        // A text that came in chunks gets its links once it is whole.
        if (step.pane == Pane::Append) {
            m_text->SetTextWithLinks(m_text->toPlainText());
            // The text has just been set anew as a whole, so the keywords are marked again.
            MarkKeywords();
        }
        m_text->setTextCursor(QTextCursor(m_text->document()));
    }
    // The number of categories may have changed, which moves the buttons, and the repaint shows or
    // removes the notice for an empty list.
    if (step.categoriesChanged) {
        LayoutButtons();
        update();
    }
    if (step.scrollTo >= 0) {
        QTextCursor at(m_text->document());
        // characterCount includes the final paragraph end, so count - 1 is the last valid
        // position; in an empty document that is 0.
        at.setPosition(std::min(step.scrollTo, m_text->document()->characterCount() - 1));
        // The line of the position at the top: to the end first, then back.
        m_text->moveCursor(QTextCursor::End);
        m_text->setTextCursor(at);
        m_text->ensureCursorVisible();
        const QRect r = m_text->cursorRect(at);
        QScrollBar* bar = m_text->verticalScrollBar();
        // cursorRect is relative to the visible area, so its top is the distance still to scroll.
        // With the bar at 400 and the line at 120, the bar moves to 520.
        bar->setValue(bar->value() + r.top());
    }
    // Posted, not sent: the command leads to SelectCategory and a further Apply, which should
    // start only after this one has ended.
    if (step.postCategory >= 0)
        PostMessage(GetSafeHwnd(), WM_COMMAND, static_cast<WPARAM>(kFirstButton + step.postCategory), 0);
}

// Replaces the whole text and puts the caret at the start. Raw text is decoded as code page 936,
// other text as the display encoding.
void CTxtView::ShowDisplayText(const std::string& display, bool raw)
{
    // Holds back painting while the text is replaced.
    m_text->setUpdatesEnabled(false);
    const QString text = raw ? plat::DecodeText(936, display.c_str(), int(display.size())) : TxtShown(display);
    // Web addresses in the text become links; only web addresses open.
    m_text->SetTextWithLinks(TxtPaneText(text));
    m_text->setUpdatesEnabled(true);
    MarkKeywords();
    m_text->setTextCursor(QTextCursor(m_text->document()));
}

std::string CTxtView::ShownText() const { return plat::EncodeText(950, m_text->toPlainText()); }

// Counts paragraphs from 0, not wrapped lines: a long paragraph gives the same number while any of
// its lines is at the top.
int CTxtView::TopLine() const
{
    const QTextCursor top = m_text->cursorForPosition(QPoint(2, 2));
    return top.block().blockNumber();
}

void CTxtView::MarkKeywords() { MarkPaneKeywords(m_text, AppGlobals().newsKeywordLists.first, false); }

void CTxtView::SelectCategory(int index)
{
    PrepareFetch();
    const int count = m_fetch.CategoryCount();
    if (!m_fetch.Ready() || count <= 0)
        return;
    // An index out of range falls back to the first category instead of being refused.
    if (index < 0 || index >= count)
        index = 0;
    // The buttons act as one group: checking the chosen one unchecks the others.
    for (int i = 0; i < kButtons; ++i)
        m_buttons[size_t(i)]->SetChecked(i == index ? 1 : 0);
    Apply(m_fetch.SelectCategory(index));
    m_text->setFocus();
}

void CTxtView::Layout()
{
    const int cx = width();
    int cy = height();
    // The web strip takes its height off the bottom first; the text gets what is left, down to
    // zero in a very low window.
    if (m_web) {
        m_web->setGeometry(0, std::max(0, cy - kWebStripHeight), cx + 4, kWebStripHeight);
        cy = std::max(0, cy - kWebStripHeight);
    }
    if (ServerLayout()) {
        LayoutButtons();
        m_text->setGeometry(16, kTxtPaneTop, std::max(0, cx - 14), std::max(0, cy - kTxtPaneTop));
    } else {
        for (CTextButton* b : m_buttons)
            b->hide();
        m_text->setGeometry(16, 0, std::max(0, cx - 16), cy);
    }
}

// Spreads the categories over one or two centred rows. For 20 categories in a width of 900, w is
// 62 and perRow is 760 / 62 = 12, so they split into 10 and 10. Each row spans 10 * 62 - 9 = 611
// and starts at 144.
void CTxtView::LayoutButtons()
{
    PrepareFetch();
    const int count = ServerLayout() ? m_fetch.CategoryCount() : 0;
    const int cx = width();
    const int w = count < 17 ? 76 : 62;
    // 140 pixels are kept free for the boxes at both sides. At least one button per row remains,
    // however narrow the window.
    const int perRow = std::max(1, (cx - 140) / w);
    int rows[2] = {count, 0};
    if (count >= perRow) {
        // Categories beyond two full rows get no button, but Space and Backspace still reach them.
        const int shown = std::min(count, 2 * perRow);
        // An odd count puts the extra button in the upper row: 21 gives 11 and 10.
        rows[0] = (shown + 1) / 2;
        rows[1] = shown - rows[0];
    }
    m_buttonLeft = cx;
    int index = 0;
    for (int row = 0; row < 2; ++row) {
        // Neighbouring buttons overlap by one pixel to share a border, so a row is one pixel
        // shorter for each button after the first.
        const int span = rows[row] > 0 ? rows[row] * w - (rows[row] - 1) : 0;
        const int left = (cx - span) / 2;
        if (rows[row] > 0)
            m_buttonLeft = std::min(m_buttonLeft, left);
        for (int i = 0; i < rows[row]; ++i, ++index) {
            CTextButton* b = m_buttons[size_t(index)];
            b->setGeometry(left + i * (w - 1), row == 0 ? 1 : 25, w, 25);
            b->SetWindowText(m_fetch.CategoryName(index).c_str());
            b->show();
        }
    }
    // Hides buttons left over from an earlier, longer category list.
    for (; index < kButtons; ++index)
        m_buttons[size_t(index)]->hide();
}

void CTxtView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Layout();
}

void CTxtView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const int stripTop = m_web ? height() - kWebStripHeight : height();
    p.fillRect(QRect(0, 0, width(), stripTop), TxtColour(SchemeColour(kSlotInfoBackground)));
    (void)e;
    // The click areas are rebuilt with each painting. Left empty, they match no click, so links
    // that are not drawn cannot be hit.
    m_prevRect = m_nextRect = QRect();
    m_sourceRect = {};
    if (!ServerLayout())
        return;
    const QColor text = TxtColour(SchemeColour(kSlotInfoText));
    const QColor highlight = TxtColour(SchemeColour(kSlotHighlight));
    p.setPen(text);
    p.drawLine(0, kTxtPaneTop - 7, width(), kTxtPaneTop - 7);
    if (m_fetch.CategoryCount() == 0)
        p.drawText(QRect(0, 0, width(), 28), Qt::AlignCenter, TxtUi("无相关资料"));

    // The neighbours at the right; only their arrows when there is no room.
    CStockDataStore* store = StockStore();
    const QFontMetrics fm(font());
    int right = 0;
    for (CTextButton* b : m_buttons)
        if (b->isVisible())
            right = std::max(right, b->geometry().right() + 1);
    // Measured from the right edge of the rightmost visible button. If there are no categories,
    // m_buttonLeft equals the width, the room is 0 and only the arrows appear.
    const int room = width() - std::max(right, m_buttonLeft);
    const bool names = room >= fm.horizontalAdvance(TxtUi("四个汉字")) + fm.horizontalAdvance(TxtUi("▲")) + 5;
    // Draws one link against the right edge and returns its rectangle for mousePressEvent. A
    // number of -1 or one without a name gives the arrow alone.
    auto link = [&](int number, const char* arrow, int y) {
        QString label = TxtUi(arrow);
        if (names && store && number >= 0)
            if (const char* name = store->GetStockName(static_cast<int16_t>(number)))
                label = TxtShown(std::string(name, strnlen(name, 16))) + label;
        const int tw = fm.horizontalAdvance(label) + 6;
        const QRect r(width() - tw - 3, y, tw, 20);
        p.setPen(text);
        // drawRect puts its right and bottom lines one pixel outside the given size, so the
        // rectangle is reduced to stay within the click area.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawText(r, Qt::AlignCenter, label);
        return r;
    };
    m_prevRect = link(m_previous, "▲", 4);
    m_nextRect = link(m_next, "▼", 30);

    // The sources at the left.
    const int sources = SourceCount();
    // Box 1 is placed from the right edge of box 0, so box 0 must be drawn first.
    auto box = [&](int i, const QString& label, bool current) {
        const int tw = fm.horizontalAdvance(label) + 10;
        const QRect r(i == 0 ? 2 : m_sourceRect[0].right() + 2, 4, tw, 22);
        p.fillRect(r, current ? highlight : TxtColour(SchemeColour(kSlotInfoBackground)));
        p.setPen(text);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawText(r, Qt::AlignCenter, label);
        m_sourceRect[size_t(i)] = r;
    };
    // One source leaves nothing to choose, so the box shows code and name. Two sources get a box
    // each; three share one box with the current name, and a click on it opens a menu.
    if (sources < 2 || m_kind >= sources) {
        char head[16];
        std::snprintf(head, sizeof head, "%6s", m_code.c_str());
        const char* name = store && m_number >= 0 ? store->GetStockName(static_cast<int16_t>(m_number)) : nullptr;
        box(0, QString::fromLatin1(head) + QLatin1Char(' ') + (name ? TxtShown(std::string(name, strnlen(name, 16))) : QString()), false);
    } else if (sources == 2) {
        box(0, TxtUi(SourceName(0).c_str()), m_kind == 0);
        box(1, TxtUi(SourceName(1).c_str()), m_kind == 1);
    } else {
        box(0, TxtUi(SourceName(m_kind).c_str()) + TxtUi("▼"), true);
    }
}

void CTxtView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !ServerLayout())
        return QWidget::mousePressEvent(e);
    const QPoint at = e->position().toPoint();
    if (m_prevRect.contains(at)) {
        StepTo(m_previous);
        return;
    }
    if (m_nextRect.contains(at)) {
        StepTo(m_next);
        return;
    }
    const int sources = SourceCount();
    if (m_sourceRect[0].contains(at) || m_sourceRect[1].contains(at)) {
        if (sources > 2) {
            QMenu menu(this);
            for (int i = 0; i < sources; ++i) {
                QAction* a = menu.addAction(TxtUi(SourceName(i).c_str()));
                // Goes through WM_COMMAND so that a choice here and the same command from
                // elsewhere both end in OnCommand.
                QObject::connect(a, &QAction::triggered, this,
                                 [this, i] { SendMessage(GetSafeHwnd(), WM_COMMAND, kCmdFirstSource + i, 0); });
            }
            menu.popup(mapToGlobal(QPoint(0, 23)));
            menu.exec();
            return;
        }
        // With one source the second area is empty, so a click on the code box selects source 0,
        // which loads the page again.
        const bool second = sources == 2 && m_sourceRect[1].contains(at);
        SendMessage(GetSafeHwnd(), WM_COMMAND, second ? kCmdFirstSource + 1 : kCmdFirstSource, 0);
        return;
    }
    QWidget::mousePressEvent(e);
}

// Finds the numbers for the two links, from the opener's list while it holds the shown security,
// else from the whole store. Both directions wrap around.
void CTxtView::ComputeNeighbours()
{
    m_previous = m_next = -1;
    if (m_listCount > 0) {
        int pos = -1;
        // The search starts at the last position, so a number listed twice keeps its place. With 5
        // entries and position 3 the order is 3, 4, 0, 1, 2.
        const int start = std::clamp(m_listPos, 0, m_listCount - 1);
        for (int i = 0; i < m_listCount && pos < 0; ++i) {
            const int at = (start + i) % m_listCount;
            if (m_list[size_t(at)] == m_number)
                pos = at;
        }
        if (pos >= 0) {
            m_listPos = pos;
            m_next = m_list[size_t((pos + 1) % m_listCount)];
            m_previous = m_list[size_t((pos + m_listCount - 1) % m_listCount)];
            return;
        }
        // Shown from elsewhere: the list is no longer followed.
        m_list.clear();
        m_listCount = -1;
        m_listPos = -1;
    }
    CStockDataStore* store = StockStore();
    const int total = store ? store->GetStockCount(10) : 0;
    if (total <= 0)
        return;
    // A number that is negative or from 10000 up counts as the first stock, and one past the end
    // as the last. With 3000 stocks, number 0 has 1 after it and 2999 before it.
    const int at = m_number >= 10000 || m_number < 0 ? 0 : std::min(m_number, total - 1);
    m_next = (at + 1) % total;
    m_previous = (at + total - 1) % total;
}

// Steps to the next or previous security. Within the loaded part, or with no list, it follows the
// links that ComputeNeighbours set.
void CTxtView::Browse(bool forward)
{
    if (!ServerLayout())
        return;
    if (m_listCount > 0 && m_listPos >= 0) {
        // A step out of the part the opener loaded: the main window refills
        // the list through the direction's paging record first.
        GridListState& paging = m_paging[forward ? 0 : 1];
        const int target = forward ? m_listPos + 1 : m_listPos - 1;
        const int start = paging.Int(GridListState::kWindowStart);
        const int loaded = paging.Int(GridListState::kLoadedCount);
        const bool window = paging.Int(GridListState::kWindow) != 0;
        // With a start of 40 and 20 loaded, going forward from 59 gives target 60 and leaves the
        // part; going back from 40 gives 39 and leaves it too.
        const bool leaves = forward ? target >= start + std::max(loaded, 0) : target < start;
        if (window && leaves && ShouldBroadcastStockContext(paging)) {
            // Forward, the new window begins at the target; backward, it ends there. Target 39
            // with a window of 20 gives a start of 20, covering 20 to 39.
            int next = forward ? target : target - std::max(paging.Int(GridListState::kWindowSize), 1) + 1;
            // Steps over the ends wrap. In a list of 100 with a window of 20, target 100 starts
            // again at 0 and target -1 at 80.
            if (next >= m_listCount || next < 0)
                next = forward ? 0 : std::max(m_listCount - std::max(paging.Int(GridListState::kWindowSize), 1), 0);
            paging.SetInt(GridListState::kWindowStart, next);
            std::copy(m_list.begin(), m_list.end(), paging.numbers);
            // The record is passed by pointer and its answer is read straight afterwards, so the
            // message must be sent, not posted.
            if (HWND main = TxtRefillWindow())
                SendMessage(main, kMsgRefillList, reinterpret_cast<WPARAM>(&paging), 0);
            const int length = paging.Int(GridListState::kListLength);
            // A refill that reports no length keeps the old count; a longer one is cut to what the
            // record can hold.
            const int n = length > 0 ? std::min(length, GridListState::kMaxNumbers) : m_listCount;
            m_list.assign(paging.numbers, paging.numbers + n);
            m_listCount = n;
            // The remainder of a negative number is negative in C++, so n is added before the
            // second one: target -1 with n = 100 gives 99.
            const int pos = ((target % n) + n) % n;
            m_listPos = pos;
            StepTo(m_list[size_t(pos)]);
            return;
        }
    }
    StepTo(forward ? m_next : m_previous);
}

// Shows the stock with this store number and moves the list position along with it. A number of -1
// or without a record changes nothing.
void CTxtView::StepTo(int number)
{
    CStockDataStore* store = StockStore();
    const StockRecord* r = store && number >= 0 ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    if (!r)
        return;
    if (m_listCount > 0) {
        const auto at = std::find(m_list.begin(), m_list.end(), static_cast<int16_t>(number));
        if (at != m_list.end())
            m_listPos = static_cast<int>(at - m_list.begin());
    }
    KeepSecurity(SecurityRef{TxtCode(r), static_cast<int16_t>(r->market)});
    ShowCurrentSecurity();
    update();
}

// The shared kind must be written, because ShowCurrentSecurity takes the kind from there and would
// undo a change to m_kind alone.
void CTxtView::SetKind(int kind)
{
    DispatchShared().textPage = std::clamp(kind, -1, SourceCount() - 1);
    m_kind = DispatchShared().textPage;
    Layout();
    ShowCurrentSecurity();
}

// The finance page is part of the round: with two sources, forward goes -1, 0, 1 and back to -1,
// and backward from -1 goes to 1.
void CTxtView::CycleKind(bool forward)
{
    const int last = SourceCount() - 1;
    int kind = m_kind + (forward ? 1 : -1);
    if (kind > last)
        kind = -1;
    if (kind < -1)
        kind = last;
    SetKind(kind);
}

void CTxtView::OpenSearchResult(int row)
{
    SearchResults results;
    // The results are read again here, so the row is checked against this reading before it is
    // used.
    if (!ReadSearchResults(SearchMode::Fundamentals, &results, 0, SourceCount()) || row < 0 ||
        row >= static_cast<int>(results.texts.size()))
        return;
    const TxtFindRecord& r = results.texts[size_t(row)];
    DispatchShared().textPage = r.source;
    // The result gives a code but no market. -1 makes ShowCurrentSecurity look in all markets.
    KeepSecurity(SecurityRef{ResultSecurityCode(std::string(r.path, strnlen(r.path, sizeof r.path))), -1});
    ShowCurrentSecurity();
}

void CTxtView::AppendMemo() { AppendPaneSelectionToMemo(m_text); }

// Returns true for keys it has used up; the rest go on to the pane for its own scrolling and
// editing keys.
bool CTxtView::HandleKey(QKeyEvent* k)
{
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    const bool shift = k->modifiers() & Qt::ShiftModifier;
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
        // While the window switcher is up, Tab does not change the page, yet it is still kept from
        // the pane.
        if (!IsWindowSwitcherShown())
            CycleKind(k->key() == Qt::Key_Tab && !shift);
        return true;
    }
    if (ctrl && (k->key() == Qt::Key_PageUp || k->key() == Qt::Key_PageDown)) {
        Browse(k->key() == Qt::Key_PageDown);
        return true;
    }
    if (ctrl && k->key() == Qt::Key_A) {
        m_text->selectAll();
        return true;
    }
    if (ctrl && k->key() == Qt::Key_Z) {
        // Posted so that the dialog opens after the key event has been dealt with.
        PostMessage(GetSafeHwnd(), WM_COMMAND, shift ? kCmdRemoveFromBlock : kCmdAddToBlock, 0);
        return true;
    }
    if (!ctrl && (k->key() == Qt::Key_Space || k->key() == Qt::Key_Backspace)) {
        const int count = m_fetch.CategoryCount();
        if (m_kind >= 0 && HqServer().indexedInfo && count > 0) {
            // Going back is a step of count - 1, which avoids a negative remainder: with 8
            // categories, 0 goes to (0 + 7) % 8 = 7.
            const int step = k->key() == Qt::Key_Space ? 1 : count - 1;
            SelectCategory((m_fetch.CurrentCategory() + step) % count);
            return true;
        }
        return false;
    }
    const QString t = k->text();
    // isLetterOrNumber also accepts Chinese characters, so the limit of 128 keeps this to ASCII.
    // If the genie does not open, the pane gets the key.
    if (!ctrl && t.size() == 1 && t[0].isLetterOrNumber() && t[0].unicode() < 128) {
        int busy = 0;
        if (OpenKeyboardGenieOnKey(WM_CHAR, static_cast<WPARAM>(t[0].unicode()), GetSafeHwnd(), &busy))
            return true;
    }
    return false;
}

bool CTxtView::eventFilter(QObject* watched, QEvent* e)
{
    // Focus in the pane or the web strip makes this the active view and switches the main window's
    // tool bars, but only when another view was active.
    if (e->type() == QEvent::FocusIn && !m_destroyed && ViewRegistry().m_currentView != this) {
        ViewRegistry().SetActiveView(TRUE, this);
        if (Shell().mainFrame)
            SendMessage(Shell().mainFrame->GetSafeHwnd(), kMsgSetToolBarSet, kTxtToolBarSet, 0);
    }
    // The web strip hands the focus back at once, so the page keys go on working after a click in
    // it.
    if (watched == m_web && (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonRelease))
        m_text->setFocus();
    if (e->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(e)))
        return true;
    return QWidget::eventFilter(watched, e);
}

void CTxtView::OnCommand(UINT id)
{
    if (id >= kFirstButton && id < static_cast<UINT>(kFirstButton + kButtons)) {
        SelectCategory(static_cast<int>(id) - kFirstButton);
        return;
    }
    if (id >= kCmdFinancePage && id <= kCmdLastSource) {
        // An id below kCmdFirstSource in this range comes out negative, and SetKind limits it to
        // -1, the finance page.
        SetKind(static_cast<int>(id) - kCmdFirstSource);
        return;
    }
    CStockDataStore* store = StockStore();
    StockRecord* rec = store && m_number >= 0 ? store->GetStock(static_cast<int16_t>(m_number)) : nullptr;
    switch (id) {
    case kCmdTextTool:
        if (SourceCount() == 1)
            SetKind(0);
        return;
    case kCmdOwnerBlocks:
        if (HWND main = TxtMainWindow(); main && m_number >= 0)
            SendMessage(main, 6040, static_cast<WPARAM>(m_number), 0);
        return;
    case kCmdAddToBlock:
        if (m_number >= 0)
            AddStockToBlockDialog(static_cast<int16_t>(m_number), 0);
        return;
    case kCmdAddToFavourites:
        if (m_number >= 0)
            AddStockToFavourites(static_cast<int16_t>(m_number), 0);
        return;
    case kCmdRemoveFromBlock:
        if (m_number >= 0)
            ShowStockBlocksDialog(static_cast<int16_t>(m_number), 0);
        return;
    case kCmdSelectAll: m_text->selectAll(); return;
    case kCmdCopy: m_text->copy(); return;
    case kCmdMemo: AppendMemo(); return;
    case kCmdSearch: {
        bool open = false;
        // A negative result leaves the page as it is. Otherwise it is rebuilt, which marks the
        // current keywords, and if open was set the results dialog follows.
        if (RunInfoSearch(SearchMode::Fundamentals, this, &open) < 0)
            return;
        ShowCurrentSecurity();
        if (!open)
            return;
        [[fallthrough]];
    }
    case kCmdResults: {
        CInfoSearchResultDlg dlg(SearchMode::Fundamentals, this);
        if (dlg.DoModal() == IDOK && dlg.chosen >= 0)
            OpenSearchResult(dlg.chosen);
        return;
    }
    default: break;
    }
    if (id >= kCmdUnmark && id <= kCmdLastMark && rec) {
        // The mark ids are consecutive and start with the one that removes a mark, which gives 0.
        const int mark = static_cast<int>(id) - kCmdUnmark;
        if (id == kCmdMarkText) {
            std::string text;
            // Cancelling the text dialog leaves both the old text and the old mark in place.
            if (!ViewDialogs::Get() || ViewDialogs::Get()->RunMarkText(GetSafeHwnd(), &text) != IDOK)
                return;
            SetStockMarkText(rec, text.c_str());
        }
        SetStockMark(rec, mark);
    }
}

// Gives the menu state of the commands it knows. False means the id is not decided here, and the
// two flags then hold only their defaults.
bool CTxtView::QueryCommand(UINT id, bool* enabled, bool* checked) const
{
    *enabled = true;
    *checked = false;
    if (id >= kCmdFinancePage && id <= kCmdLastSource) {
        const int kind = static_cast<int>(id) - kCmdFirstSource;
        *enabled = kind < SourceCount();
        *checked = kind == m_kind;
        return true;
    }
    if (id == kCmdTextTool) {
        *enabled = SourceCount() > 0;
        *checked = SourceCount() == 1 && m_kind == 0;
        return true;
    }
    if (id >= kCmdUnmark && id <= kCmdLastMark) {
        CStockDataStore* store = StockStore();
        const StockRecord* rec = store && m_number >= 0 ? store->GetStock(static_cast<int16_t>(m_number)) : nullptr;
        *enabled = rec != nullptr;
        *checked = rec && rec->mark == static_cast<int>(id) - kCmdUnmark;
        return true;
    }
    // Both work on the selection, so they are enabled only when there is one.
    if (id == kCmdCopy || id == kCmdMemo) {
        *enabled = m_text->textCursor().hasSelection();
        return true;
    }
    return false;
}

void CTxtView::OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length)
{
    (void)link;
    (void)length;
    // The whole inflated body: the link keeps it within the body area.
    OnReply(header.tag, header.routing, body, header.bodyLength);
}

LRESULT CTxtView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgShowSecurity) {
        ShowCurrentSecurity();
        return 0;
    }
    if (message == WM_COMMAND) {
        // The command id is in the low word; the high word can carry a notification code.
        OnCommand(LOWORD(wParam));
        return 0;
    }
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

// Registers the factory for this kind. The view is deleted here if no child frame could be made
// for it; the initial update waits for the frame because it sets the frame's caption.
void RegisterTxtViewKind(CMainFrame* frame)
{
    ViewKinds().SetFactory("Txt", [frame]() -> bool {
        if (!frame)
            return false;
        auto* view = new CTxtView;
        if (!frame->CreateChildFrame(view)) {
            delete view;
            return false;
        }
        view->OnInitialUpdate();
        if (Shell().mainFrame)
            SendMessage(Shell().mainFrame->GetSafeHwnd(), kMsgSetToolBarSet, kTxtToolBarSet, 0);
        return true;
    });
}
