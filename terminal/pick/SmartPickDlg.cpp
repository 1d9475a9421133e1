/*
 * Builds and drives the result window of a finished batch. The constructor lays out and connects
 * the widgets, and OnInitDialog fills them. After that a tab choice refills the pattern list,
 * which selects its first row, which in turn fills the security list or the note. These steps
 * share m_tab, m_patternRow and m_notesMode, while m_results holds the security numbers in row
 * order for refreshing and saving. A timer renews the quote figures, and OnCancel stops it, stores
 * the window position and lets the engine go.
 */
#include "terminal/pick/SmartPickDlg.h"
#include "terminal/view/ToolWindows.h"

#include "terminal/pick/SmartPickRows.h"
#include "terminal/pick/SmartPickEngine.h"
#include "terminal/blocks/BlockChooserDialogs.h"

#include "terminal/controls/DragListCtrl.h"
#include "shared/controls/LinkStatic.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "shared/files/FileHelpers.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/view/ViewLookup.h"

#include "platform/ini/Profile.h"
#include "platform/desktop/Screen.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

namespace {

// ConvertText has to come first: the decoder reads its bytes as code page 950, so text that
// skipped the conversion would show as wrong characters.
QString PickShow(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

// The three images of the lists: 0 a security, 1 a pattern with matches,
// 2 a pattern without.
QIcon PickImage(int image)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (image == 0) {
        p.setPen(QColor(0, 0, 128));
        p.setBrush(QColor(64, 96, 224));
        p.drawRect(3, 3, 10, 10);
    } else if (image == 1) {
        p.setPen(QColor(0, 96, 0));
        p.setBrush(QColor(32, 176, 32));
        p.drawEllipse(2, 2, 12, 12);
    } else {
        p.setPen(QColor(128, 128, 128));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(3, 3, 10, 10);
    }
    return QIcon(pm);
}

} // namespace

// Creates and connects the widgets but puts no results in them; the tabs, the lists and the timer
// interval wait for OnInitDialog. A null engine is allowed and makes Engine() look up the
// terminal's own at each call.
CSmartPickDlg::CSmartPickDlg(HWND frame, QWidget* parent, CSmartPickEngine* engine)
    : plat::Dialog(parent), m_frame(frame), m_engine(engine)
{
    SetItemId(this, IDD);
    setWindowTitle(QString::fromUtf16(u"智能選股"));
    auto* top = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    SetItemId(m_tabs, IDC_TABS);
    m_tabs->setExpanding(false);
    top->addWidget(m_tabs);
    auto* body = new QHBoxLayout;
    m_patterns = new QTreeWidget(this);
    SetItemId(m_patterns, IDC_PATTERNS);
    m_patterns->setHeaderHidden(true);
    m_patterns->setRootIsDecorated(false);
    m_patterns->setColumnCount(1);
    m_patterns->setColumnWidth(0, 136);
    m_patterns->setFixedWidth(160);
    body->addWidget(m_patterns);
    auto* right = new QVBoxLayout;
    m_resultList = new CDragListCtrl(this);
    SetItemId(m_resultList, IDC_RESULTS);
    m_resultList->setRootIsDecorated(false);
    m_resultList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_resultList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_resultList->setHeaderHidden(false);
    m_resultList->setColumnCount(6);
    const char16_t* heads[6] = {u" 代碼", u" 名稱", u" 現價", u"漲幅%", u"換手%", u"市盈率"};
    // The first two columns also hold the row's image and four-character names.
    const int widths[6] = {78, 84, 60, 55, 55, 55};
    QStringList labels;
    for (const char16_t* h : heads)
        labels << QString::fromUtf16(h);
    m_resultList->setHeaderLabels(labels);
    for (int c = 0; c < 6; ++c)
        m_resultList->setColumnWidth(c, widths[c]);
    m_note = new QPlainTextEdit(this);
    SetItemId(m_note, IDC_NOTE);
    m_note->setReadOnly(true);
    m_note->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: black; }"));
    // The note takes the place of the result list.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_resultList);
    m_stack->addWidget(m_note);
    right->addWidget(m_stack, 1);
    auto* buttons = new QHBoxLayout;
    m_count = new CLinkStatic(this, IDC_COUNT);
    m_count->setMinimumSize(100, 18);
    buttons->addWidget(m_count, 1);
    m_notesButton = new QPushButton(QString::fromUtf16(u"條件注釋"), this);
    m_analyse = new QPushButton(QString::fromUtf16(u"分析"), this);
    m_save = new QPushButton(QString::fromUtf16(u"存為板塊"), this);
    m_close = new QPushButton(QString::fromUtf16(u"關閉"), this);
    SetItemId(m_notesButton, IDC_NOTES);
    SetItemId(m_analyse, IDC_ANALYSE);
    SetItemId(m_save, IDC_SAVE);
    SetItemId(m_close, IDC_CLOSE);
    for (QPushButton* b : {m_notesButton, m_analyse, m_save, m_close}) {
        // An auto-default button in a Qt dialog reacts to Enter, which could start an action while
        // the user is in one of the lists.
        b->setAutoDefault(false);
        b->setProperty("qorRouted", true);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    body->addLayout(right, 1);
    top->addLayout(body, 1);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { RefreshResultRows(); });
    // SelectTab sets m_tab before it moves the tab bar, so the comparison lets through just a
    // change made on the bar itself. The index is -1 when no tab is left.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int t) {
        if (t >= 0 && t != m_tab)
            SelectTab(t);
    });
    // A cleared list reports a null item, which becomes row -1 and is ignored. Comparing with
    // m_patternRow avoids filling the results twice for one row.
    connect(m_patterns, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const int row = item ? m_patterns->indexOfTopLevelItem(item) : -1;
        if (row != m_patternRow && row >= 0) {
            m_patternRow = row;
            ShowPattern();
        }
    });
    connect(m_resultList, &QTreeWidget::itemDoubleClicked, this, [this] { OnAnalyse(); });
    connect(m_notesButton, &QPushButton::clicked, this, [this] { OnNotesButton(); });
    connect(m_analyse, &QPushButton::clicked, this, [this] { OnAnalyse(); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSaveAsBlock(); });
    connect(m_close, &QPushButton::clicked, this, [this] { OnCancel(); });
    resize(600, 420);
}

CSmartPickDlg::~CSmartPickDlg() = default;

// Gives null once the window is closed, so that a late call cannot reach an engine that OnCancel
// has already released. Before that, an engine passed to the constructor goes before the
// terminal's own.
CSmartPickEngine* CSmartPickDlg::Engine() const
{
    if (m_closed)
        return nullptr;
    return m_engine ? m_engine : SmartPickEngine();
}

std::string CSmartPickDlg::ProgramFolder() const
{
    // A folder set on the dialog wins over the terminal's. An empty result gets no backslash,
    // which would otherwise turn the file name into a path from the root.
    std::string f = programFolder.empty() ? AppGlobals().programFolder : programFolder;
    if (!f.empty() && f.back() != '\\')
        f += '\\';
    return f;
}

std::string CSmartPickDlg::UserIni() const
{
    std::string f = userFolder.empty() ? AppGlobals().userFolder : userFolder;
    if (!f.empty() && f.back() != '\\')
        f += '\\';
    return f + "user.ini";
}

BOOL CSmartPickDlg::OnInitDialog()
{
    m_count->SetTextColour(RGB(0, 0, 255));
    const std::string ini = UserIni();
    const int savedTop = int(GetPrivateProfileIntA("OTHER", "ZNTOP", 0, ini.c_str()));
    const int savedLeft = int(GetPrivateProfileIntA("OTHER", "ZNLEFT", 0, ini.c_str()));
    int sw = 0, sh = 0;
    plat::GetScreenSize(sw, sh);
    // The missing-key default of 0 fails the test on the top, so a window without a saved place
    // stays where it is. On a 1920 by 1080 screen a top of 11 to 1069 and a left of -19 to 1939
    // are accepted, which keeps part of the window within reach after a change of screen.
    if (savedTop > 10 && savedTop < sh - 10 && savedLeft > -20 && savedLeft < sw + 20)
        move(savedLeft, savedTop);
    {
        // Removing and adding tabs changes the current index and would run SelectTab on a
        // half-built bar. With the signals blocked, the pattern list is filled once, below.
        const QSignalBlocker block(m_tabs);
        while (m_tabs->count())
            m_tabs->removeTab(0);
        for (int t = 0; t < kSmartPickTabCount; ++t)
            m_tabs->addTab(PickShow(SmartPickTabCaption(t)));
        m_tabs->setCurrentIndex(0);
    }
    m_stack->setCurrentWidget(m_resultList);
    m_notesMode = 0;
    m_tab = 0;
    FillPatternList();
    m_timer->start(GetQuoteRefreshMs(0));
    // Without cleinfo.dat there are no notes to show, so the button that leads to them is hidden.
    m_notesButton->setVisible(FilesExist((ProgramFolder() + "cleinfo.dat").c_str()) != 0);
    return TRUE;
}

// Rows are table positions, because FillPatternList adds one item per entry in table order. The
// walk stops at the entry with an empty name, so a row past the end gives 0, which ShowPattern
// takes as nothing to show.
int CSmartPickDlg::CodeOfRow(int row) const
{
    const PatternCatalogueEntry* table = SmartPickTable(m_tab);
    if (!table || row < 0)
        return 0;
    for (int i = 0; table[i].name[0]; ++i)
        if (i == row)
            return table[i].code;
    return 0;
}

void CSmartPickDlg::SelectTab(int tab)
{
    if (tab < 0 || tab >= kSmartPickTabCount)
        return;
    m_tab = tab;
    if (m_tabs->currentIndex() != tab) {
        // Blocked because the fill below is done here in any case; the signal has nothing to add.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(tab);
    }
    FillPatternList();
}

// Queries the engine once per entry just to choose the image, then selects the first row, which
// runs its query again to fill the results. Without an engine the entries still appear, marked as
// having no matches.
void CSmartPickDlg::FillPatternList()
{
    CSmartPickEngine* engine = Engine();
    // The queries write their matches without knowing the buffer's size, so it has room for the
    // largest list the engine can hold.
    std::vector<int16_t> found(static_cast<size_t>(CSmartPickEngine::kMaxStocks));
    {
        const QSignalBlocker block(m_patterns);
        m_patterns->clear();
        const PatternCatalogueEntry* table = SmartPickTable(m_tab);
        for (int i = 0; table && table[i].name[0]; ++i) {
            const int16_t code = table[i].code;
            int n = 0;
            if (engine)
                n = m_tab < 4 ? engine->GetStocksByPattern(code, found.data())
                              : engine->GetStocksByCondition(code, found.data());
            const int image = n > 0 ? kImageMatches : kImageNone;
            auto* item = new QTreeWidgetItem(m_patterns);
            item->setText(0, PickShow(table[i].name));
            item->setIcon(0, PickImage(image));
            item->setData(0, Qt::UserRole, int(code));
            item->setData(0, Qt::UserRole + 1, image);
        }
    }
    m_patternRow = -1;
    if (m_patterns->topLevelItemCount() > 0)
        SelectPattern(0);
}

void CSmartPickDlg::SelectPattern(int row)
{
    if (row < 0 || row >= m_patterns->topLevelItemCount())
        return;
    {
        // Moving the current item would call ShowPattern through the signal, and the direct call
        // below would then fill the list a second time.
        const QSignalBlocker block(m_patterns);
        m_patterns->setCurrentItem(m_patterns->topLevelItem(row));
    }
    m_patternRow = row;
    ShowPattern();
}

// Shows the selected row in the current mode. In notes mode it returns before touching m_results,
// which keep the last list shown, so OnNotesButton calls this again on the way back.
void CSmartPickDlg::ShowPattern()
{
    const int code = CodeOfRow(m_patternRow);
    if (!code)
        return;
    if (m_notesMode == 1) {
        m_note->setPlainText(PickShow(ReadCleinfoNote(ProgramFolder() + "cleinfo.dat", SmartPickNoteKey(m_tab, code))));
        return;
    }
    // Opened to full size for the query and then cut to the number found, so that index i of
    // m_results and row i of the list name the same security.
    m_results.assign(size_t(CSmartPickEngine::kMaxStocks), -1);
    int n = 0;
    if (CSmartPickEngine* engine = Engine())
        n = m_tab < 4 ? engine->GetStocksByPattern(int16_t(code), m_results.data())
                      : engine->GetStocksByCondition(code, m_results.data());
    m_results.resize(size_t(std::clamp(n, 0, CSmartPickEngine::kMaxStocks)));
    m_resultList->clear();
    for (size_t i = 0; i < m_results.size(); ++i) {
        const int row = m_resultList->InsertItem(int(i), "");
        // Widened without the sign and narrowed back to 16 bits in OnAnalyse: -1 would be stored
        // as 65535 and read back as -1.
        m_resultList->SetItemData(row, DWORD(uint16_t(m_results[i])));
        if (QTreeWidgetItem* item = m_resultList->topLevelItem(row))
            item->setIcon(0, PickImage(0));
        FillResultRow(row, m_results[i]);
    }
    char text[64];
    std::snprintf(text, sizeof text, "选出%d支", int(m_results.size()));
    m_count->SetWindowText(ConvertText(text));
}

// Writes the six texts of one row from the present record and quote. If the store no longer gives
// a record, the row keeps its last texts.
void CSmartPickDlg::FillResultRow(int row, int16_t number)
{
    CStockDataStore* store = StockStore();
    StockRecord* record = store ? store->GetStock(number) : nullptr;
    if (!record)
        return;
    QuoteSnapshot quote{};
    store->GetQuote(record, &quote);
    const std::array<std::string, 6> texts =
        SmartPickRowTexts(*record, quote, IsIndexStock(record) != 0, GetPriceDecimals(record));
    // The name is in the display script already; the rest is ASCII.
    for (int c = 0; c < 6; ++c)
        m_resultList->SetItemText(row, c, texts[size_t(c)].c_str());
}

void CSmartPickDlg::RefreshResultRows()
{
    if (m_notesMode != 0 || m_closed)
        return;
    // In place: the selected row stays selected.
    for (int row = 0; row < m_resultList->GetItemCount() && size_t(row) < m_results.size(); ++row)
        FillResultRow(row, m_results[size_t(row)]);
}

// The button's caption names the view that the next press leads to. Analysing, saving and the
// count belong to the list, so they are off in the notes. ShowPattern comes last because it reads
// the new mode and catches up with a pattern chosen in the meantime.
void CSmartPickDlg::OnNotesButton()
{
    m_notesMode = m_notesMode ? 0 : 1;
    m_stack->setCurrentWidget(m_notesMode ? static_cast<QWidget*>(m_note) : m_resultList);
    m_notesButton->setText(PickShow(m_notesMode ? "选出股票" : "条件注释"));
    m_analyse->setEnabled(m_notesMode == 0);
    m_save->setEnabled(m_notesMode == 0);
    m_count->setVisible(m_notesMode == 0);
    ShowPattern();
}

void CSmartPickDlg::OnAnalyse()
{
    if (m_notesMode != 0)
        return;
    QTreeWidgetItem* item = m_resultList->currentItem();
    const int row = item ? m_resultList->indexOfTopLevelItem(item) : -1;
    CStockDataStore* store = StockStore();
    // Without a selected row, row is -1 and no record is looked up, so pressing the button on an
    // empty list does nothing.
    const StockRecord* record = row >= 0 && store ? store->GetStock(int16_t(m_resultList->GetItemData(row))) : nullptr;
    if (!record)
        return;
    OpenStockChartWithList(record->code, record->market, nullptr, -1, -1, nullptr);
    m_resultList->setFocus();
}

void CSmartPickDlg::OnSaveAsBlock()
{
    if (m_notesMode != 0)
        return;
    int block = -1;
    BlockChooserDialogs* dialogs = BlockChooserDialogs::Get();
    // A non-zero answer from the chooser or a refused overwrite ends here, before anything is
    // written.
    if (dialogs && !dialogs->ChooseBlock(this, &block))
        return;
    if (!ConfirmOverwriteBlock(block))
        return;
    WriteSmartPickBlock(m_results.data(), int(m_results.size()), block);
}

// Closes once; a second call returns at the top. With a frame the window is only hidden and the
// frame is told, while without one the base class ends the dialog.
void CSmartPickDlg::OnCancel()
{
    if (m_closed)
        return;
    m_timer->stop();
    const std::string ini = UserIni();
    // The keys are the ones OnInitDialog reads to place the window.
    WritePrivateProfileStringA("OTHER", "ZNTOP", std::to_string(y()).c_str(), ini.c_str());
    WritePrivateProfileStringA("OTHER", "ZNLEFT", std::to_string(x()).c_str(), ini.c_str());
    // Set before the frame is told, so that from here on Engine() gives null and a refresh does
    // nothing.
    m_closed = true;
    hide();
    PostModelessClosed(m_frame, this);
    // The window and the engine end together.
    if (!m_engine || m_engine == SmartPickEngine())
        SetSmartPickEngine(nullptr);
    m_engine = nullptr;
    if (!m_frame)
        plat::Dialog::OnCancel();
}
