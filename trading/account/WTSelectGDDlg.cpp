/*
 * Shows one of four pages on a single form, chosen by m_mode: shareholders or order records, the
 * trade mode, agreements to sign or release, and a custom page of links. The settings have to
 * arrive before OnInitialUpdate, which hides the other pages' controls and sets up the one left,
 * filling the last two from the broker's settings file. Submit sends one request for each ticked
 * agreement; OnReply brings the answers back one by one, m_series counts them, and EndSubmission
 * shows a single summary. The functions in namespace selectgd prepare the data without touching
 * the widgets.
 */
#include "trading/account/WTSelectGDDlg.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include "outside/ordicom/Ordicom.h"
#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "platform/gdi/Gdi.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "shared/Blowfish.h"
#include "trading/formkit/FormList.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/account/AccountText.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/LinkSettings.h"
#include "trading/link/OrderLog.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"
#include "trading/formkit/StatusProgress.h"

namespace selectgd {

namespace {

constexpr COLORREF kSelectGdBlue = RGB(0, 0, 255);
// Rows and columns a page may describe: the settings are outside input.
constexpr int kSelectGdMaxRows = 10000;
// The list adds a serial number as column 0, so a full page has 50 list columns.
constexpr int kSelectGdMaxColumns = 49;

// Fields count from 1. The 256-byte buffer limits the length of a field.
std::string SelectGdField(const std::string& list, int n, char separator)
{
    char out[256] = {};
    GetCharDelimitedField(list.c_str(), out, sizeof(out), short(n), separator);
    return out;
}

// A page is read from one snapshot of the settings file: it may have
// 10,000 rows, and a look-up of its own per row found and checked the file
// again every time.
std::string SelectGdIni(const char* section, const std::string& key, const ProfileSnapshot& file)
{
    char text[256] = {};
    file.GetString(section, key.c_str(), "", text, sizeof(text));
    return text;
}

// A missing key reads as 0, so a page without its counts comes out empty.
int SelectGdIniInt(const char* section, const std::string& key, const ProfileSnapshot& file)
{
    return int(file.GetInt(section, key.c_str(), 0));
}

// Columns come from one text of title and width pairs: "Name,200;State,80" gives two columns, 200
// and 80 wide. A missing or negative width becomes 0. The counts are clamped before either loop,
// so a wrong number in the settings cannot make the page grow without limit.
PageConfig ReadPage(const char* section, int rows, int columns, const std::string& names,
                    const std::function<std::string(int)>& rowKey, const ProfileSnapshot& file)
{
    PageConfig page;
    rows = std::clamp(rows, 0, kSelectGdMaxRows);
    columns = std::clamp(columns, 0, kSelectGdMaxColumns);
    for (int c = 1; c <= columns; ++c) {
        const std::string item = SelectGdField(names, c, ';');
        page.columns.push_back({SelectGdField(item, 1, ','), std::max(0, std::atoi(SelectGdField(item, 2, ',').c_str()))});
    }
    // Each row gets exactly as many cells as there are columns, with empty ones where its line is
    // shorter. FillPage relies on this when it indexes cells by column.
    for (int r = 1; r <= rows; ++r) {
        const std::string line = SelectGdIni(section, rowKey(r), file);
        std::vector<std::string> cells;
        for (int c = 1; c <= columns; ++c)
            cells.push_back(SelectGdField(line, c, ';'));
        page.rows.push_back(std::move(cells));
    }
    return page;
}

// Slots that are not set are skipped, so text left in one cannot match. strnlen is used because a
// code may fill its array without a terminating zero.
bool IsLoginDefaultCode(const std::string& code)
{
    static const int kKinds[] = {0, 1, 2, 3, 12, 13, 14, 16, 17};
    const ShareholderDefaults& d = g_shareholderDefaults;
    for (int t : kKinds)
        if (d.set[t] && code == std::string(d.code[t], strnlen(d.code[t], sizeof(d.code[t]))))
            return true;
    return false;
}

} // namespace

// The image is a run of fixed-size records, each deciphered on its own, so one can be read without
// the others. A tail shorter than a record is ignored. An empty account returns the records of all
// accounts.
std::vector<OrderRecord> ReadOrderRecords(const std::string& image, const std::string& key,
                                          const std::string& account)
{
    std::vector<OrderRecord> out;
    CBlowfish fish(key.data(), uint16_t(key.size()));
    for (size_t at = 0; at + kOrderLogRecordSize <= image.size(); at += kOrderLogRecordSize) {
        char record[kOrderLogRecordSize];
        std::memcpy(record, image.data() + at, sizeof(record));
        fish.DecryptBuffer(record, sizeof(record));
        OrderRecord r;
        // The fields lie at fixed places: the contract in bytes 0 to 19, the account in 20 to 39,
        // the date in the 9 bytes from 40. strnlen stops at the field's end when it is full and
        // has no terminating zero.
        r.contract.assign(record, strnlen(record, 20));
        r.account.assign(record + 20, strnlen(record + 20, 20));
        r.date.assign(record + 40, strnlen(record + 40, 9));
        // Each deciphered record is wiped from the stack before the next is read, and the cipher
        // object, which was set up from the key, is wiped after the loop.
        OPENSSL_cleanse(record, sizeof(record));
        if (account.empty() || r.account == account)
            out.push_back(std::move(r));
    }
    OPENSSL_cleanse(&fish, sizeof(fish));
    return out;
}

// A filter of -1 takes all markets except 8 and 9, which are left out in any case; a filter of 1
// takes only market 1. A login default code gets "(主)" added, so the code in a row is text for
// display, and r.entry is what leads back to the shareholder entry.
std::vector<HolderRow> ShareholderRows(int filter)
{
    std::vector<HolderRow> rows;
    for (const formkit::HeldEntry& held : formkit::AccountEntries()) {
        const ShareholderEntry& e = *held.entry;
        if (e.market == 8 || e.market == 9 || (filter != -1 && filter != e.market))
            continue;
        HolderRow r;
        r.code = IsLoginDefaultCode(held.code) ? held.code + "(主)" : held.code;
        r.name.assign(e.name, strnlen(e.name, sizeof(e.name)));
        r.market = accounttext::MarketTypeName(e.market);
        r.entry = held.index;
        rows.push_back(std::move(r));
    }
    return rows;
}

// The rows are the keys AM_1, AM_2 and so on, up to the count in AMNUM.
PageConfig ReadAgreementPage(const std::string& path)
{
    const ProfileSnapshot file(path);
    return ReadPage("AGREEMENT", SelectGdIniInt("AGREEMENT", "AMNUM", file),
                    SelectGdIniInt("AGREEMENT", "AMCOLUMNNUM", file), SelectGdIni("AGREEMENT", "AMCOLUMNNAME", file),
                    [](int r) { return "AM_" + std::to_string(r); }, file);
}

// The group number is part of each key: group 2 takes its counts from FUNC2SUBNUM and FUNC2COLNUM,
// its titles from FUNC2COLNAME and its rows from FUNC2_1, FUNC2_2 and so on.
PageConfig ReadCustomPage(const std::string& path, int group)
{
    const ProfileSnapshot file(path);
    const std::string g = "FUNC" + std::to_string(group);
    return ReadPage("PAGEFUNC", SelectGdIniInt("PAGEFUNC", g + "SUBNUM", file),
                    SelectGdIniInt("PAGEFUNC", g + "COLNUM", file), SelectGdIni("PAGEFUNC", g + "COLNAME", file),
                    [g](int r) { return g + "_" + std::to_string(r); }, file);
}

// The title is the first field of the same line that gives the row its cells, limited by the
// 40-byte buffer.
std::string CustomPageTitle(const std::string& path, int group, int sub)
{
    const ProfileSnapshot file(path);
    const std::string line = SelectGdIni("PAGEFUNC", "FUNC" + std::to_string(group) + "_" + std::to_string(sub), file);
    char out[40] = {};
    GetCharDelimitedField(line.c_str(), out, sizeof(out), 1, ';');
    return out;
}

// The entries are used only when something failed. With 2 successes and 1 failure when signing,
// the text starts "签订协议请求提交有2次成功,1次失败" and then lists each entry on a line of its own, successful
// ones included.
Summary SubmissionSummary(bool sign, int succeeded, int failed, const std::vector<std::string>& entries)
{
    const char* label = sign ? "签订协议" : "解除协议";
    char head[160];
    Summary s;
    if (failed == 0) {
        std::snprintf(head, sizeof(head), "%s请求提交成功,成功次数%d", label, succeeded);
        s.text = head;
        s.caption = "提交成功";
        s.icon = 64;
        return s;
    }
    std::snprintf(head, sizeof(head), "%s请求提交有%d次成功,%d次失败", label, succeeded, failed);
    s.text = std::string(head) + "\r\n\r\n证券系统返回的详细信息:\r\n";
    for (const std::string& e : entries)
        s.text += e + "\r\n";
    s.caption = "提示";
    s.icon = 48;
    return s;
}

} // namespace selectgd

namespace {

using selectgd::kSelectGdBlue;

// List cells hold this converted text, so code that reads a cell back, such as AgreementName, must
// convert it to GBK again.
std::string SelectGdShown(const std::string& gbk)
{
    return gbk.empty() ? std::string() : std::string(ConvertToBig5Text(gbk.c_str()));
}

// The 12 extra pixels keep the text from touching the column's edges.
int SelectGdTextWidth(const QFontMetrics& m, const std::string& gbk)
{
    return m.horizontalAdvance(wtshell::DisplayText(gbk)) + 12;
}

// The result ends in a backslash unless it is empty, because the callers append the file name
// directly.
std::string ProgramFolderOfForms()
{
    std::string folder = g_clientConfig.programFolder.empty() ? plat::GetProgramFolder() : g_clientConfig.programFolder;
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

} // namespace

CWTSelectGDDlg::CWTSelectGDDlg() : formkit::FormBase(IDD)
{
    FunctionIdSetting(m_functionId);
    // Clamping to 0 to 3 lets OnInitialUpdate treat its default branch as modes 2 and 3 alone.
    Setting(FormSetting::ViewMode, [this](int mode) { m_mode = std::clamp(mode, 0, 3); });
    Setting(FormSetting::ShareholderList, [this](int list) { m_listKind = list ? kShareholders : kOrderRecords; });
    Setting(FormSetting::GroupNumber, [this](int group) { m_group = group; });
    Setting(FormSetting::SubFunction, [this](int sub) {
        // A number outside 1 to 9 becomes 0, for which TitleText returns an empty title. The label
        // is created further down in this constructor, hence the test for null.
        m_sub = sub >= 1 && sub <= 9 ? sub : 0;
        if (m_title && m_mode == 3)
            m_title->setText(wtshell::DisplayText(TitleText()));
        update();
    });
    auto button = [&](int id, const char16_t* text, int x, int y) {
        return Place(id, new QPushButton(QString::fromUtf16(text)), x, y, 72, 26);
    };
    Place(IDC_MODE_GROUP, new QGroupBox(QString::fromUtf16(u"交易方式")), 40, 30, 320, 150);
    Place(IDC_BANK, new QRadioButton(QString::fromUtf16(u"銀行")), 70, 60, 100, 22);
    Place(IDC_BRANCH, new QRadioButton(QString::fromUtf16(u"營業部")), 200, 60, 100, 22);
    Place(IDC_ASK, new QCheckBox(QString::fromUtf16(u"啟動時提示")), 70, 100, 200, 22);
    connect(button(IDC_APPLY, u"確 定", 160, 140), &QPushButton::clicked, this, [this] { ApplyTradeMode(); });
    m_holders = Place(IDC_HOLDERS, new CWtReportCtrl, 0, 0, 600, 300);
    m_page = Place(IDC_PAGE, new CWtReportCtrl, 0, 50, 600, 200);
    // In a Qt scroll area the mouse events go to the viewport, so a filter on the list itself
    // would miss the clicks on rows.
    m_page->viewport()->installEventFilter(this);
    connect(button(IDC_SIGN, u"簽訂協議", 0, 0), &QPushButton::clicked, this, [this] { Submit(true); });
    connect(button(IDC_RELEASE, u"解除協議", 0, 0), &QPushButton::clicked, this, [this] { Submit(false); });
    connect(button(IDC_ALL, u"全選", 0, 0), &QPushButton::clicked, this, [this] { TickAll(1); });
    connect(button(IDC_NONE, u"全不選", 0, 0), &QPushButton::clicked, this, [this] { TickAll(0); });
    m_text = Place(IDC_TEXT, new QPlainTextEdit, 0, 0, 600, 100);
    m_text->setReadOnly(true);
    connect(button(IDC_MODIFY, u"修改", 0, 0), &QPushButton::clicked, this, [this] { SaveAgreementText(); });
    m_title = new QLabel(this);
    m_title->setGeometry(40, 10, 560, 30);
    QFont f(QStringLiteral("KaiTi"));
    f.setPixelSize(21);
    f.setBold(true);
    m_title->setFont(f);
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, plat::ToQColor(RGB(255, 0, 0)));
    m_title->setPalette(pal);
    m_title->hide();
}

std::string CWTSelectGDDlg::TitleText() const
{
    if (m_mode == 2)
        return "签 订 协 议";
    if (m_mode == 3 && m_group > 0 && m_sub > 0)
        return selectgd::CustomPageTitle(g_clientConfig.brokerSettings, m_group, m_sub);
    return {};
}

void CWTSelectGDDlg::SetUpList(CWtReportCtrl* list, const char* title, bool checks)
{
    formkit::SetUpFormList(list, GetSafeHwnd(), title, checks ? 1 : 0);
}

void CWTSelectGDDlg::AddColumn(CWtReportCtrl* list, int column, const std::string& title, int width)
{
    // The column structure only points at this text, so it has to live until InsertColumn has
    // returned.
    const std::string shown = SelectGdShown(title);
    LVCOLUMN col;
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    col.fmt = LVCFMT_CENTER;
    col.cx = width;
    col.pszText = shown.c_str();
    list->InsertColumn(column, &col);
    list->GetHeader()->SetColumnKind(column, 2);
}

void CWTSelectGDDlg::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    ResetCaption();
    switch (m_mode) {
    case 0: {
        HideItems({IDC_MODE_GROUP, IDC_BANK, IDC_BRANCH, IDC_ASK, IDC_APPLY, IDC_PAGE, IDC_TEXT, IDC_SIGN, IDC_RELEASE,
                   IDC_ALL, IDC_NONE, IDC_MODIFY});
        const bool holders = m_listKind == kShareholders;
        SetUpList(m_holders, holders ? "股东列表" : "委托记录", false);
        SetReportList(m_holders);
        const char* const titles[2][3] = {{"委托日期", "客户号", "合同号"}, {"股东代码", "股东姓名", "市场类别"}};
        // The title widths are kept because FinishHolderRows uses them as the smallest width of
        // each column.
        const QFontMetrics metrics(m_holders->GetHeader()->font());
        for (int c = 0; c < 3; ++c) {
            m_titleWidths.push_back(SelectGdTextWidth(metrics, titles[holders][c]));
            AddColumn(m_holders, c, titles[holders][c], m_titleWidths.back());
        }
        break;
    }
    case 1:
        HideItems({IDC_HOLDERS, IDC_PAGE, IDC_TEXT, IDC_SIGN, IDC_RELEASE, IDC_ALL, IDC_NONE, IDC_MODIFY});
        // saveCzfx is the reverse of the check box: 0 means that the question is asked at the
        // start. ApplyTradeMode turns it round in the same way.
        SetTradeModeChoice(g_wtSession.stripAccountMarker, g_clientConfig.saveCzfx == 0);
        break;
    default: {
        HideItems({IDC_MODE_GROUP, IDC_BANK, IDC_BRANCH, IDC_ASK, IDC_APPLY, IDC_HOLDERS, IDC_MODIFY});
        if (m_mode == 3)
            HideItems({IDC_TEXT, IDC_SIGN, IDC_RELEASE, IDC_ALL, IDC_NONE});
        SetUpList(m_page, m_mode == 2 ? "签订协议" : "网页委托", m_mode == 2);
        SetReportList(m_page);
        if (m_mode == 3)
            m_page->setCursor(Qt::PointingHandCursor);
        // The serial number column must exist before FillPage, which inserts the page's own
        // columns from 1 on.
        AddColumn(m_page, 0, "序号", 40);
        const std::string& file = g_clientConfig.brokerSettings;
        FillPage(m_mode == 2 ? selectgd::ReadAgreementPage(file) : selectgd::ReadCustomPage(file, m_group));
        m_title->setText(wtshell::DisplayText(TitleText()));
        m_title->show();
        break;
    }
    }
    ApplyColours();
    LayOut();
}

// Page column c becomes list column c + 1, and row r shows the number r + 1. That number is also
// what Submit sends for the agreement, so the rows must stay in the order of the settings file.
void CWTSelectGDDlg::FillPage(const selectgd::PageConfig& page)
{
    m_pageColumns = int(page.columns.size());
    for (int c = 0; c < m_pageColumns; ++c)
        AddColumn(m_page, c + 1, page.columns[size_t(c)].title, page.columns[size_t(c)].width);
    const COLORREF back = wtshell::SchemeColour(4);
    for (size_t r = 0; r < page.rows.size(); ++r) {
        const int row = m_page->InsertRow(int(r), std::to_string(r + 1).c_str(), kSelectGdBlue, back, 0);
        for (int c = 0; c < m_pageColumns; ++c)
            m_page->SetCellText(row, c + 1, SelectGdShown(page.rows[r][size_t(c)]).c_str(), kSelectGdBlue, back);
    }
}

void CWTSelectGDDlg::ApplyColours()
{
    for (CWtReportCtrl* list : {m_holders, m_page}) {
        formkit::ApplyListColours(list);
    }
    QPalette pal = palette();
    pal.setColor(QPalette::Window, plat::ToQColor(wtshell::SchemeColour(1)));
    pal.setColor(QPalette::WindowText, plat::ToQColor(wtshell::SchemeColour(3)));
    setPalette(pal);
    update();
}

void CWTSelectGDDlg::SetTradeModeChoice(int mode, bool askAtStart)
{
    if (auto* b = qobject_cast<QRadioButton*>(item(IDC_BANK)))
        b->setChecked(mode == 0);
    if (auto* b = qobject_cast<QRadioButton*>(item(IDC_BRANCH)))
        b->setChecked(mode == 1);
    if (auto* c = qobject_cast<QCheckBox*>(item(IDC_ASK)))
        c->setChecked(askAtStart);
}

// ---- shareholders and order records ----

void CWTSelectGDDlg::FinishHolderRows(const std::vector<std::vector<std::string>>& rows)
{
    // Widths start from the titles and only grow: a title 60 wide over cells of 45 and 82 ends at
    // 82.
    std::vector<int> widths = m_titleWidths;
    const QFontMetrics metrics(m_holders->font());
    const COLORREF back = wtshell::SchemeColour(4);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size() && c < widths.size(); ++c) {
            const std::string shown = SelectGdShown(rows[r][c]);
            // Column 0 creates the row, so it has to come before the other cells are set.
            if (c == 0)
                m_holders->InsertRow(int(r), shown.c_str(), kSelectGdBlue, back, 0);
            else
                m_holders->SetCellText(int(r), int(c), shown.c_str(), kSelectGdBlue, back);
            widths[c] = std::max(widths[c], SelectGdTextWidth(metrics, rows[r][c]));
        }
    }
    for (size_t c = 0; c < widths.size(); ++c)
        m_holders->SetColumnWidth(int(c), widths[c]);
    if (m_holders->GetItemCount() > 0)
        m_holders->SelectRow(0);
    m_holders->viewport()->update();
}

void CWTSelectGDDlg::FillShareholders(int filter)
{
    m_holders->DeleteAllRows();
    std::vector<std::vector<std::string>> rows;
    for (const selectgd::HolderRow& r : selectgd::ShareholderRows(filter))
        rows.push_back({r.code, r.name, r.market});
    FinishHolderRows(rows);
}

void CWTSelectGDDlg::LoadOrderRecords()
{
    m_holders->DeleteAllRows();
    const std::string path = OrderLogPath();
    std::string image;
    if (!plat::ReadWholeFile(path, image)) {
        // Created empty when missing.
        std::FILE* f = std::fopen(plat::ToNativePath(path).c_str(), "ab");
        // Append mode does not cut a file that exists but could not be read. The reason is copied
        // at once, because later calls may change errno.
        if (!f) {
            char reason[99];
            std::snprintf(reason, sizeof(reason), "%s", std::strerror(errno));
            Box(std::string("打开委托记录文件失败!") + reason, 64);
            FinishHolderRows({});
            return;
        }
        std::fclose(f);
        image.clear();
    }
    // The file keeps every account's orders of this computer; the list
    // shows the logged-in account's only.
    std::vector<std::vector<std::string>> rows;
    for (const selectgd::OrderRecord& r : selectgd::ReadOrderRecords(image, OrderLogKey(), g_wtSession.customerAccount))
        rows.push_back({r.date, r.account, r.contract});
    OPENSSL_cleanse(image.data(), image.size());
    FinishHolderRows(rows);
}

// ---- trade mode ----

void CWTSelectGDDlg::ApplyTradeMode()
{
    RestartIdleTimer();
    const auto* branch = qobject_cast<QRadioButton*>(item(IDC_BRANCH));
    const auto* bank = qobject_cast<QRadioButton*>(item(IDC_BANK));
    const auto* ask = qobject_cast<QCheckBox*>(item(IDC_ASK));
    // If neither button is checked, the session keeps the mode it has.
    const int mode = branch && branch->isChecked() ? 1 : bank && bank->isChecked() ? 0 : g_wtSession.stripAccountMarker;
    const int doNotAsk = ask && ask->isChecked() ? 0 : 1;
    // The choice goes to the session and the client settings at once, and to the settings file
    // only when a path for it is known.
    g_wtSession.stripAccountMarker = mode;
    g_clientConfig.stripMarker = mode;
    g_clientConfig.saveCzfx = doNotAsk;
    if (!g_clientConfig.newmodemIni.empty()) {
        const char* ini = g_clientConfig.newmodemIni.c_str();
        WritePrivateProfileStringA("OTHER", "SAVECZFX", doNotAsk ? "1" : "0", ini);
        WritePrivateProfileStringA("OTHER", "TTYZTCZFX", std::to_string(mode).c_str(), ini);
        WritePrivateProfileStringA("OTHER", "HAVESELED", "1", ini);
    }
    Box("交易方式已更改", 64);
}

// ---- agreements ----

std::string CWTSelectGDDlg::AgreementName(int number) const
{
    // Agreement numbers start at 1 and rows at 0, so number 3 is row 2. Number 0, which
    // OnAgreementAnswer uses when no request is outstanding, gives row -1 and therefore an empty
    // name.
    const int row = number - 1;
    if (row < 0 || row >= m_page->GetItemCount() || m_pageColumns < 1)
        return {};
    return ConvertToGbkText(m_page->GetCellText(row, 1).c_str());
}

std::string CWTSelectGDDlg::SelectedName() const
{
    const int row = m_page->GetSelectedRow();
    return row < 0 ? std::string() : AgreementName(row + 1);
}

// Besides the two buttons this switches the form's input state, which eventFilter checks, so
// clicks on the list do nothing while requests are out.
void CWTSelectGDDlg::SetSubmitting(bool submitting)
{
    SetInputReady(!submitting);
    EnableItem(IDC_SIGN, !submitting);
    EnableItem(IDC_RELEASE, !submitting);
}

// Sends one request for each ticked row and leaves the counting to m_series. An agreement that
// could not be sent gets its entry here, while one that was sent gets it in OnAgreementAnswer, so
// the summary needs both places.
void CWTSelectGDDlg::Submit(bool sign)
{
    RestartIdleTimer();
    // A second series would clear the entries and outstanding numbers that the answers still to
    // come rely on.
    if (m_series.Running())
        return;
    m_sign = sign;
    m_entries.clear();
    m_outstanding.clear();
    std::vector<int> numbers;
    // Numbers are the row plus one: ticks on rows 0 and 2 give agreements 1 and 3.
    for (int r = 0; r < m_page->GetItemCount(); ++r)
        if (m_page->GetCellCheck(r, 0) == 1)
            numbers.push_back(r + 1);
    // With nothing ticked, the progress display is only set back to zero and no series is begun.
    if (numbers.empty()) {
        if (formkit::StatusProgress* progress = formkit::StatusProgress::Get()) {
            progress->EndProgress();
            progress->BeginProgress(0);
            progress->SetProgressPos(0);
        }
        return;
    }
    if (formkit::StatusProgress* progress = formkit::StatusProgress::Get())
        progress->EndProgress();
    m_series.Begin(int(numbers.size()));
    formkit::SetFormIdle(0);
    for (size_t i = 0; i < numbers.size(); ++i) {
        // Set again on each pass, because a request that could not be sent has opened the form on
        // the pass before.
        SetSubmitting(true);
        const int number = numbers[i];
        if (g_linkState.request &&
            g_linkState.request->SendAgreement(GetSafeHwnd(), number, sign ? 1 : 0, short(m_functionId)) > 0) {
            // Only requests that went out are queued here, since OnAgreementAnswer takes one
            // number off the front for each answer.
            m_outstanding.push_back(number);
            m_series.Sent();
        } else {
            m_entries.push_back(AgreementName(number) + ":" + "请求提交失败");
            m_series.NotSent();
            SetSubmitting(false);
        }
        if (!formkit::LinkConnected()) {
            // The link is gone: what did not go out will not be answered.
            for (size_t k = i + 1; k < numbers.size(); ++k)
                m_series.Skipped();
            break;
        }
    }
    // Has to come before the end is tested. The error message in OnMessage also looks at this
    // flag, so it does not end a series that is still being sent.
    m_series.AllSent();
    // Without a link no further answer will come, so the series is given up here. Otherwise TryEnd
    // covers the case that nothing is left to wait for, for example when no request could be sent.
    if (!formkit::LinkConnected())
        m_series.Abandon() ? EndSubmission() : void();
    else if (m_series.TryEnd())
        EndSubmission();
}

// The form is opened and marked idle before the box appears, so neither waits for the user to
// close it.
void CWTSelectGDDlg::EndSubmission()
{
    SetSubmitting(false);
    formkit::SetFormIdle(1);
    const selectgd::Summary s = selectgd::SubmissionSummary(m_sign, m_series.SucceededCount(),
                                                            m_series.FailedCount(), m_entries);
    Box(s.text, s.icon, s.caption.c_str());
}

// Turns any kind of answer into one line of the summary: no payload, a gateway error, an
// unreadable reply or the broker's own text. Only a return number of 0 counts as a success.
void CWTSelectGDDlg::OnAgreementAnswer(const formkit::FormReply& r)
{
    COrdicom rows(&g_wtDict);
    bool ok = false;
    std::string entry;
    // Answers come back in the order the requests went out.
    const int sent = m_outstanding.empty() ? 0 : m_outstanding.front();
    if (!m_outstanding.empty())
        m_outstanding.pop_front();
    if (!r.HasPayload()) {
        entry = AgreementName(sent) + ":";
    } else if (const int error = r.GatewayError()) {
        entry = AgreementName(sent) + ":" + GetGatewayErrorText(error);
    } else if (!r.Open(rows, 1147)) {
        entry = AgreementName(sent) + ":" + "创建字典数据失败";
    } else {
        ok = rows.GetReturnNo() == 0;
        int number = sent;
        // If the reply names an agreement itself, that number replaces the one taken from the
        // sending order.
        if (rows.MoveToLine(1) == 0) {
            const std::string field = formkit::DictList::Field(rows, 130);
            if (!field.empty())
                number = std::atoi(field.c_str());
        }
        entry = AgreementName(number) + ":" + formkit::RefusalReason(rows);
    }
    // Reached by failed answers as well, so each answer gives back its slot and is counted.
    // Otherwise the series would wait for an answer that has already come.
    ReleaseRequestSlot();
    m_entries.push_back(entry);
    m_series.Counted(ok);
    if (m_series.TryEnd())
        EndSubmission();
}

void CWTSelectGDDlg::TickAll(int state)
{
    RestartIdleTimer();
    for (int r = 0; r < m_page->GetItemCount(); ++r)
        m_page->SetCellCheck(r, 0, state);
    m_page->viewport()->update();
}

std::string CWTSelectGDDlg::AgreementText() const
{
    return accounttext::LongGbkText(m_text->toPlainText());
}

bool CWTSelectGDDlg::AuthoringOpen() const
{
    return ItemShown(IDC_MODIFY) && !m_text->isReadOnly();
}

// Shows the local text of the selected agreement, or a notice when it cannot be read. The
// agreement's name comes from the settings file and becomes part of a path, so it must be a plain
// file name before anything is opened.
void CWTSelectGDDlg::ShowAgreementText()
{
    const std::string name = SelectedName();
    if (m_page->GetSelectedRow() < 0)
        return;
    std::string text;
    if (!accounttext::IsPlainFileName(name) ||
        accounttext::ReadEncipheredText(ProgramFolderOfForms() + name + ".txt", TextFileKey(), text) !=
            accounttext::TextRead::Ok)
        text = "    没有找到本地协议说明书,请双击协议在网页上查看协议内容";
    // Cuts the text at its first zero byte, as the string may hold more behind it.
    text = std::string(text.c_str());
    QString shown = accounttext::LongDisplayText(text);
    // The edit works with single line feeds. SaveAgreementText turns them back into carriage
    // return and line feed before writing.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_text->setPlainText(shown);
}

void CWTSelectGDDlg::OpenRowLink()
{
    const int row = m_page->GetSelectedRow();
    if (row < 0 || m_pageColumns < 1)
        return;
    // The link is the last column of the page. With 3 page columns it is list column 3, since
    // column 0 is the serial number.
    accounttext::OpenSettingsLink(ConvertToGbkText(m_page->GetCellText(row, m_pageColumns).c_str()));
}

// Starts from the plain draft, the agreement's name followed by "tmp.txt", and not from the
// enciphered file that ShowAgreementText reads. Saving writes only the enciphered one, so the
// draft stays as it was.
void CWTSelectGDDlg::OpenAuthoring()
{
    if (m_page->GetSelectedRow() < 0)
        return;
    const std::string name = SelectedName();
    std::string text;
    if (!accounttext::IsPlainFileName(name) ||
        !accounttext::ReadPlainText(ProgramFolderOfForms() + name + "tmp.txt", text))
        text = "没有风险说明书";
    QString shown = accounttext::LongDisplayText(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_text->setPlainText(shown);
    m_text->setReadOnly(false);
    EnableItem(IDC_MODIFY, true);
    ShowItem(IDC_MODIFY, true);
}

// Afterwards the edit is read-only and the button hidden again, which is the state that
// AuthoringOpen tests for.
void CWTSelectGDDlg::SaveAgreementText()
{
    const std::string name = SelectedName();
    if (m_page->GetSelectedRow() >= 0 && accounttext::IsPlainFileName(name)) {
        QString shown = m_text->toPlainText();
        shown.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        accounttext::WriteEncipheredText(ProgramFolderOfForms() + name + ".txt", TextFileKey(),
                                         accounttext::LongGbkText(shown));
    }
    EnableItem(IDC_MODIFY, false);
    ShowItem(IDC_MODIFY, false);
    m_text->setReadOnly(true);
}

// ---- messages, keys, layout ----

void CWTSelectGDDlg::OnReply()
{
    formkit::FormReply r;
    // A reply that is not taken must not free the buttons while a series is still waiting for its
    // answers.
    if (!TakeReply({902}, r)) {
        if (m_mode == 2 && !m_series.Running())
            SetSubmitting(false);
        return;
    }
    OnAgreementAnswer(r);
    if (m_mode == 2 && !m_series.Running())
        SetSubmitting(false);
}

LRESULT CWTSelectGDDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgActivate:
        if (m_mode == 0) {
            // Activation sends the form its own filter message, so the list is filled again each
            // time from current data. A filter of -1 survives the cast to WPARAM and back to int.
            // The order records ignore the filter.
            OnMessage(formkit::kMsgMarketFilter, WPARAM(formkit::MarketFilter()), 0);
            m_holders->setFocus();
        } else if (m_mode == 3) {
            update();
        }
        return 0;
    case formkit::kMsgMarketFilter:
        if (m_mode == 0) {
            if (m_listKind == kShareholders)
                FillShareholders(int(wParam));
            else
                LoadOrderRecords();
        }
        return 0;
    case formkit::kMsgErrorReply:
        // The link gave up on the request in flight: the submission ends
        // with what came back.
        if (m_series.Running() && m_series.AllSentFlag() && m_series.Abandon())
            EndSubmission();
        return 0;
    case formkit::kMsgColours: ApplyColours(); return 0;
    case formkit::kMsgExport:
        PostMessage(m_holders->GetSafeHwnd(), WM_COMMAND, ID_LIST_OUTPUT, 0);
        return 0;
    default: return FormBase::OnMessage(message, wParam, lParam);
    }
}

// A key typed in a child arrives first with that child's id and may come again with id 0. The
// event pointer is kept only to recognise that second arrival and is never read through, so one
// key press advances the access code once.
bool CWTSelectGDDlg::OnFormKey(int controlId, QKeyEvent* event)
{
    const QString text = event->text();
    // A key a child lets through reaches the form again: taken once.
    bool fresh = true;
    if (controlId != 0) {
        m_takenKey = event;
    } else if (event == m_takenKey) {
        m_takenKey = nullptr;
        fresh = false;
    }
    if (m_mode == 2 && fresh && text.size() == 1 && text[0].unicode() < 0x80 && text[0].isPrint()) {
        // A new matcher is made for each key; m_accessPosition carries the progress from one key
        // to the next.
        if (accounttext::AccessCodeMatcher(m_accessPosition).Feed(char(text[0].unicode())) &&
            m_page->GetSelectedRow() >= 0) {
            // The last character of the code is not typed into the text.
            OpenAuthoring();
            return true;
        }
    }
    return FormBase::OnFormKey(controlId, event);
}

// In mode 2 a click shows the local text and a double click opens the link; in mode 3 a click
// opens the link. Passing this form as the timer's context makes Qt drop the call if the form is
// destroyed first.
bool CWTSelectGDDlg::eventFilter(QObject* watched, QEvent* event)
{
    // After the list has selected the row under the pointer.
    if (m_page && watched == m_page->viewport() && InputReady()) {
        if (event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, [this] {
                if (m_mode == 2)
                    ShowAgreementText();
                else
                    OpenRowLink();
            });
        else if (event->type() == QEvent::MouseButtonDblClick)
            QTimer::singleShot(0, this, [this] { OpenRowLink(); });
    }
    return FormBase::eventFilter(watched, event);
}

void CWTSelectGDDlg::OnFormSize(int, int)
{
    // The form base already passes over the placement's first size; a
    // second skip here left the list at its size of before the placement.
    LayOut();
}

// Mode 1 has no case because its controls keep the places given in the constructor. The last
// controls of the other modes take what height is left, with a minimum so that a small window does
// not give a negative size.
void CWTSelectGDDlg::LayOut()
{
    const int w = width(), h = height();
    switch (m_mode) {
    case 0: m_holders->setGeometry(-2, -2, w + 4, std::max(0, h)); break;
    case 2: {
        // With a height of 600 the list gets 220, the buttons stand at 278, and the text starts at
        // 312 and is 278 high.
        const int listHeight = std::max(60, h / 2 - 80);
        m_page->setGeometry(0, 50, w, listHeight);
        const int y = 50 + listHeight + 8;
        const int lefts[] = {400, 320, 240, 160, 80};
        const int ids[] = {IDC_MODIFY, IDC_ALL, IDC_NONE, IDC_SIGN, IDC_RELEASE};
        // The offsets are measured from the right edge: at a width of 600 the buttons stand at
        // 200, 280, 360, 440 and 520. In a narrow window they stop at 0.
        for (int i = 0; i < 5; ++i)
            if (QWidget* b = item(ids[i]))
                b->move(std::max(0, w - lefts[i]), y);
        const int top = y + 26 + 8;
        m_text->setGeometry(0, top, w, std::max(20, h - 10 - top));
        break;
    }
    case 3: m_page->setGeometry(0, 50, w, std::max(20, h - 52)); break;
    default: break;
    }
}

void RegisterSelectGDForm()
{
    dispatch::RegisterForm<CWTSelectGDDlg>(dispatch::FormClass::WTSelectGDDlg);
}
