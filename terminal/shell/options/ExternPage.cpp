/*
 * Lets the user edit the outside programs and web links the terminal can open, and the way a click
 * on a bid or ask price places an order. Each page copies settings into its members, exchanges
 * them with the controls in DoDataExchange, and writes them back in OnOK, so the exchange with
 * save set has to come before OnOK. The extern page spreads its data over connect.cfg, user.ini,
 * the UserSettings record and the shell's connect data. The program and link lists are edited in
 * member vectors, which the combos mirror index for index, and reach storage in OnOK. Stored text
 * is GBK and is converted whenever it is shown.
 */
#include "terminal/shell/options/ExternPage.h"
#include "terminal/shell/web/WebLinkDlg.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/options/OptionControls.h"

#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

enum : int {
    kExInside = 1918, kExInfoOn = 1752, kExInfoPath = 1750, kExInfoBrowse = 1616, kExInvestOn = 1751,
    kExInvestPath = 1749, kExInvestBrowse = 1604, kExMainPath = 1324, kExMainBrowse = 1605, kExPrograms = 1884,
    kExProgAdd = 1592, kExProgModify = 1882, kExProgDelete = 1883, kExLinks = 1889, kExLinkAdd = 1593,
    kExLinkModify = 1887, kExLinkDelete = 1888,
};
// 1592 is also kExProgAdd on the extern page. The two don't clash as long as each id is looked up
// through its own window's item().
enum : int { kOpDesc = 1397, kOpPath = 1398, kOpBrowse = 1592 };
enum : int { kJyMenu = 1908, kJyDirect = 1909, kJySweep = 1911 };

// No separator is added, so programFolder and userFolder must already end with one.
std::string ExConnectCfg() { return AppGlobals().programFolder + "connect.cfg"; }
std::string ExUserIni() { return AppGlobals().userFolder + "user.ini"; }

// Reads at most 255 bytes plus the terminator; a longer value is cut. A missing key gives def.
std::string ExRead(const char* section, const char* key, const char* def, const std::string& file)
{
    char buf[256] = {};
    GetPrivateProfileStringA(section, key, def, buf, sizeof buf, file.c_str());
    return buf;
}

// Tells a missing key from a present one by asking with a default of "\x01": getting the marker
// back means the key is absent. Eight bytes are enough, because a longer value is cut to seven
// characters and still differs from the marker.
bool ExHas(const char* section, const char* key, const std::string& file)
{
    char buf[8] = {};
    const char* marker = "\x01";
    GetPrivateProfileStringA(section, key, marker, buf, sizeof buf, file.c_str());
    return std::string(buf) != marker;
}

// Strips blanks, tabs and line ends from both ends, not from the middle: " a b \r\n" has its first
// kept character at 1 and its last at 3, so 3 - 1 + 1 = 3 characters, "a b", remain. A string of
// nothing but blanks gives an empty one.
std::string ExTrim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// For Qt widgets, which take a QString. SetDlgItemText is given ConvertText's result directly,
// without this decoding step.
QString ExShown(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }
// The way back from a widget to stored text: the members and files hold code page 936, not the 950
// used for showing.
std::string ExGbkOf(const QString& s) { return plat::EncodeText(936, s); }

// "委托下单程序(*.exe)" and the like: the file dialog's filter.
bool ExBrowse(QWidget* owner, const char* filterGbk, std::string& path)
{
    // The added ";;*" is Qt's separator and a second filter, so files other than *.exe can be
    // picked too.
    const QString chosen = QFileDialog::getOpenFileName(owner, QString(), QString(),
                                                        ExShown(filterGbk) + u";;*"_qs);
    // Cancelling gives an empty name; path then keeps what the caller had in it.
    if (chosen.isEmpty())
        return false;
    path = ExGbkOf(chosen);
    return true;
}

} // namespace

// ---------------------------------------------------------------- 737

COrderProgramDlg::COrderProgramDlg(QWidget* parent) : plat::Dialog(parent)
{
    auto* grid = new QGridLayout;
    plat::AddEditRow(grid, 0, plat::DecodeText(950, ConvertText("描述:")), kOpDesc, 60);
    QLineEdit* path = plat::AddEditRow(grid, 1, plat::DecodeText(950, ConvertText("路径:")), kOpPath, 255);
    path->setMinimumWidth(260);
    auto* browse = new QPushButton(u"瀏覽..."_qs, this);
    SetItemId(browse, kOpBrowse);
    // An auto-default button in a Qt dialog can be pressed by the Enter key, which is meant for OK
    // here.
    browse->setAutoDefault(false);
    grid->addWidget(browse, 1, 2);
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(plat::OkCancelRow(this, u"確定"_qs).row);
    connect(browse, &QPushButton::clicked, this, [this] {
        std::string p;
        if (ExBrowse(this, "委托下单程序(*.exe)", p))
            SetDlgItemText(kOpPath, ConvertText(p.c_str()));
    });
}

// The caller sets title, and for an existing entry description and path, before DoModal.
BOOL COrderProgramDlg::OnInitDialog()
{
    setWindowTitle(ExShown(title));
    SetDlgItemText(kOpDesc, ConvertText(description.c_str()));
    SetDlgItemText(kOpPath, ConvertText(path.c_str()));
    return TRUE;
}

// Checks first and stores afterwards: the members change only when both trimmed fields have text,
// so after IDOK the caller can rely on both. On an empty field the base OnOK isn't reached and the
// dialog stays open with the input intact.
void COrderProgramDlg::OnOK()
{
    auto field = [this](int id) {
        auto* e = qobject_cast<QLineEdit*>(item(id));
        // A control that isn't a line edit counts as empty and so fails the check below.
        return e ? ExTrim(ExGbkOf(e->text())) : std::string();
    };
    const std::string d = field(kOpDesc), p = field(kOpPath);
    if (d.empty() || p.empty()) {
        AppMessageBox(GetSafeHwnd(), "描述和路径不能为空!", MB_OK | MB_ICONWARNING);
        return;
    }
    description = d;
    path = p;
    plat::Dialog::OnOK();
}

// ---------------------------------------------------------------- 外掛

bool CExternPage::ExternalOrderMode()
{
    // All three conditions must hold: externWt 1, no modules and trumbelDllWt 0 give true, while
    // loaded modules or a non-zero trumbelDllWt turn it off whatever externWt says.
    const ConnectConfig& c = Shell().connect;
    return c.externWt != 0 && !Shell().hasModules && c.trumbelDllWt == 0;
}

CExternPage::CExternPage(QWidget* parent) : CPropertyPage(ConvertText("外掛"), parent)
{
    // The three flags come from the live record here; the paths and lists are loaded later, in
    // OnInitDialog.
    const UserSettingsRecord& s = UserSettings();
    InsideOpenPage = s.InsideOpenPage;
    EXTERNINFO = s.EXTERNINFO;
    ExternInvest = s.ExternInvest;

    auto* all = new QVBoxLayout(this);
    all->addWidget(options::Check(this, kExInside, u"在程序內部界面中打開網站鏈接"_qs));
    auto* grid = new QGridLayout;
    int row = 0;
    // Adds an optional check box row and a path row, moving the shared row counter on. The first
    // call fills rows 0 and 1, the second 2 and 3; the third passes check 0, so it has no check
    // box and takes row 4 alone. The combo rows then follow at 5 and 6.
    auto pathRow = [&](int check, const QString& checkText, const QString& label, int edit, int button) {
        if (check)
            grid->addWidget(options::Check(this, check, checkText), row++, 0, 1, 3);
        grid->addWidget(new QLabel(label, this), row, 0);
        QLineEdit* e = options::Edit(this, edit, 240);
        e->setMaxLength(255);
        grid->addWidget(e, row, 1);
        auto* b = new QPushButton(u"瀏覽..."_qs, this);
        SetItemId(b, button);
        b->setAutoDefault(false);
        grid->addWidget(b, row++, 2);
    };
    pathRow(kExInfoOn, u"使用外掛資訊程序"_qs, u"外掛獨立資訊程序:"_qs, kExInfoPath, kExInfoBrowse);
    pathRow(kExInvestOn, u"使用其它理財程序"_qs, u"外掛獨立理財程序:"_qs, kExInvestPath, kExInvestBrowse);
    pathRow(0, QString(), u"外部交易委托程序:"_qs, kExMainPath, kExMainBrowse);
    auto comboRow = [&](const QString& label, int combo, int add, int modify, int del) {
        grid->addWidget(new QLabel(label, this), row, 0);
        auto* c = new QComboBox(this);
        SetItemId(c, combo);
        grid->addWidget(c, row, 1);
        auto* buttons = new QHBoxLayout;
        for (const auto& [id, text] : {std::pair<int, QString>{add, u"添加"_qs}, {modify, u"修改"_qs}, {del, u"刪除"_qs}}) {
            auto* b = new QPushButton(text, this);
            SetItemId(b, id);
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        grid->addLayout(buttons, row++, 2);
    };
    comboRow(u"其它交易委托程序:"_qs, kExPrograms, kExProgAdd, kExProgModify, kExProgDelete);
    comboRow(u"個股相關網站鏈接:"_qs, kExLinks, kExLinkAdd, kExLinkModify, kExLinkDelete);
    all->addLayout(grid);
    all->addStretch();

    // The casts are unchecked, so the connections must come after the rows above have created
    // these controls.
    auto button = [this](int id) { return static_cast<QPushButton*>(item(id)); };
    connect(static_cast<QCheckBox*>(item(kExInfoOn)), &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(static_cast<QCheckBox*>(item(kExInvestOn)), &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    const std::pair<int, std::pair<int, const char*>> browses[] = {{kExInfoBrowse, {kExInfoPath, "资讯程序(*.exe)"}},
                                                                   {kExInvestBrowse, {kExInvestPath, "理财程序(*.exe)"}},
                                                                   {kExMainBrowse, {kExMainPath, "委托下单程序(*.exe)"}}};
    for (const auto& [id, target] : browses) {
        // The lambda outlives the browses array, so it captures copies. The filter pointer stays
        // valid because it points to a string literal.
        const int edit = target.first;
        const char* filter = target.second;
        connect(button(id), &QPushButton::clicked, this, [this, edit, filter] {
            std::string p;
            // The browse hook, when set, replaces the file dialog; either one returning false
            // leaves the edit field alone.
            if (browse ? browse(filter, p) : ExBrowse(this, filter, p))
                SetDlgItemText(edit, ConvertText(p.c_str()));
        });
    }
    connect(button(kExProgAdd), &QPushButton::clicked, this, [this] { OnAddProgram(); });
    connect(button(kExProgModify), &QPushButton::clicked, this, [this] { OnModifyProgram(); });
    connect(button(kExProgDelete), &QPushButton::clicked, this, [this] { OnDeleteProgram(); });
    connect(button(kExLinkAdd), &QPushButton::clicked, this, [this] { OnAddLink(); });
    connect(button(kExLinkModify), &QPushButton::clicked, this, [this] { OnModifyLink(); });
    connect(button(kExLinkDelete), &QPushButton::clicked, this, [this] { OnDeleteLink(); });
}

// Moves the flags and the three paths between members and controls. The program and link lists
// take no part: their handlers change the vectors directly and refill the combos.
void CExternPage::DoDataExchange(plat::DataExchange& dx)
{
    plat::DDX_Check(dx, kExInside, InsideOpenPage);
    plat::DDX_Check(dx, kExInfoOn, EXTERNINFO);
    plat::DDX_Check(dx, kExInvestOn, ExternInvest);
    const std::pair<int, std::string*> paths[] = {{kExInfoPath, &infoPath}, {kExInvestPath, &investPath},
                                                  {kExMainPath, &mainOrderPath}};
    for (const auto& [id, value] : paths) {
        // Once an exchange has failed, the remaining paths are left as they are.
        if (dx.failed)
            return;
        if (dx.save)
            *value = ExGbkOf(qobject_cast<QLineEdit*>(item(id))->text()).substr(0, 255);
        else
            SetDlgItemText(id, ConvertText(value->c_str()));
    }
}

// Share mode locks the information program and the order programs, check box included for the
// former. The finance program depends on its own check box alone. Order programs also need the
// external order mode found in OnInitDialog.
void CExternPage::UpdateEnabling()
{
    const bool info = IsDlgButtonChecked(kExInfoOn) == BST_CHECKED && !m_shareMode;
    EnableItem(kExInfoPath, info);
    EnableItem(kExInfoBrowse, info);
    EnableItem(kExInfoOn, !m_shareMode);
    const bool invest = IsDlgButtonChecked(kExInvestOn) == BST_CHECKED;
    EnableItem(kExInvestPath, invest);
    EnableItem(kExInvestBrowse, invest);
    const bool orders = m_orderMode && !m_shareMode;
    for (int id : {kExMainPath, kExMainBrowse, kExPrograms, kExProgAdd, kExProgModify, kExProgDelete})
        EnableItem(id, orders);
}

// Rebuilds the combo in vector order, which lets the handlers use currentIndex() as an index into
// programs. The selection is set explicitly because Qt selects the first item by itself when an
// empty combo is filled; -1 means no selection.
void CExternPage::FillPrograms(int select)
{
    auto* c = static_cast<QComboBox*>(item(kExPrograms));
    c->clear();
    for (const Pair& p : programs)
        c->addItem(ExShown(p.first));
    c->setCurrentIndex(select);
}

void CExternPage::FillLinks(int select)
{
    auto* c = static_cast<QComboBox*>(item(kExLinks));
    c->clear();
    for (const Pair& p : links)
        c->addItem(ExShown(p.first));
    c->setCurrentIndex(select);
}

// Loads the members before the base call, so that an exchange into the controls finds them ready.
// The combos are filled by hand afterwards, and UpdateEnabling comes last because it reads the
// check boxes.
BOOL CExternPage::OnInitDialog()
{
    const std::string cfg = ExConnectCfg(), ini = ExUserIni();
    infoPath = ExRead("EXTERN", "INFOPATH", "*****", cfg);
    investPath = ExRead("Other", "INVESTPATH", "*****", ini);
    m_orderMode = ExternalOrderMode();
    m_shareMode = GetPrivateProfileIntA("Other", "ShareMode", 0, cfg.c_str()) != 0;
    programs.clear();
    // Outside order mode programs and mainOrderPath stay unloaded, and OnOK uses the same flag to
    // leave their keys alone.
    if (m_orderMode) {
        mainOrderPath = ExRead("EXTERN", "WTPATH", "*****", cfg);
        if (ExHas("EXTERN", "WTNAME1", cfg))
            for (int n = 1; n <= kMaxPrograms; ++n) {
                const std::string nameKey = "WTNAME" + std::to_string(n), pathKey = "WTPATH" + std::to_string(n);
                // Numbering starts at 1 and loading ends at the first absent name key: with
                // WTNAME1 and WTNAME3 but no WTNAME2, one program is loaded.
                if (!ExHas("EXTERN", nameKey.c_str(), cfg))
                    break;
                programs.emplace_back(ExRead("EXTERN", nameKey.c_str(), "", cfg), ExRead("EXTERN", pathKey.c_str(), "", cfg));
            }
    }
    links.clear();
    // Links come from the shell's list in memory, not from connect.cfg; entries past the tenth are
    // dropped.
    for (const WebPageLink& l : Shell().connect.webPages) {
        if (static_cast<int>(links.size()) >= kMaxLinks)
            break;
        links.emplace_back(l.name, l.url);
    }
    CPropertyPage::OnInitDialog();
    FillPrograms(programs.empty() ? -1 : 0);
    FillLinks(links.empty() ? -1 : 0);
    UpdateEnabling();
    return TRUE;
}

// The limit is tested before asking, so the user doesn't type an entry that can't be added. The
// new one goes to the end and is selected.
void CExternPage::OnAddProgram()
{
    if (static_cast<int>(programs.size()) >= kMaxPrograms) {
        AppMessageBox(nullptr, "最多只能加入10个委托程序!", MB_OK | MB_ICONWARNING);
        return;
    }
    Pair p;
    if (editProgram) {
        if (!editProgram("添加新委托", p))
            return;
    } else {
        COrderProgramDlg dlg(this);
        dlg.title = "添加新委托";
        if (dlg.DoModal() != IDOK)
            return;
        p = {dlg.description, dlg.path};
    }
    programs.push_back(p);
    FillPrograms(static_cast<int>(programs.size()) - 1);
}

void CExternPage::OnModifyProgram()
{
    const int at = static_cast<QComboBox*>(item(kExPrograms))->currentIndex();
    // An empty combo reports -1, which ends the call here.
    if (at < 0 || at >= static_cast<int>(programs.size()))
        return;
    // Editing works on a copy, so cancelling leaves the list entry unchanged.
    Pair p = programs[static_cast<size_t>(at)];
    if (editProgram) {
        if (!editProgram("修改委托", p))
            return;
    } else {
        COrderProgramDlg dlg(this);
        dlg.title = "修改委托";
        dlg.description = p.first;
        dlg.path = p.second;
        if (dlg.DoModal() != IDOK)
            return;
        p = {dlg.description, dlg.path};
    }
    programs[static_cast<size_t>(at)] = p;
    FillPrograms(at);
}

void CExternPage::OnDeleteProgram()
{
    const int at = static_cast<QComboBox*>(item(kExPrograms))->currentIndex();
    if (at < 0 || at >= static_cast<int>(programs.size()))
        return;
    if (AppMessageBox(GetSafeHwnd(), "您确定删除此外挂委托吗?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    programs.erase(programs.begin() + at);
    // Selects the entry that moved into the gap, or the new last one: deleting index 2 of 3 gives
    // min(2, 1) = 1. Deleting the sole entry gives min(0, -1) = -1, no selection.
    FillPrograms(std::min(at, static_cast<int>(programs.size()) - 1));
}

// The pair is changed by the dialog path only after IDOK. The editLink hook works on it in place,
// so both callers pass a local pair and store it only on true.
bool CExternPage::EditLinkPair(const char* title, Pair& pair)
{
    if (editLink)
        return editLink(title, pair);
    CWebLinkDlg dlg(this);
    dlg.caption = title;
    dlg.description = pair.first;
    dlg.address = pair.second;
    if (dlg.DoModal() != IDOK)
        return false;
    pair = {dlg.description, dlg.address};
    return true;
}

void CExternPage::OnAddLink()
{
    if (static_cast<int>(links.size()) >= kMaxLinks) {
        AppMessageBox(GetSafeHwnd(), "最多只能加入10个网页链接!", MB_OK | MB_ICONWARNING);
        return;
    }
    Pair p;
    if (!EditLinkPair("添加个股相关网站链接", p))
        return;
    links.push_back(p);
    FillLinks(static_cast<int>(links.size()) - 1);
}

void CExternPage::OnModifyLink()
{
    const int at = static_cast<QComboBox*>(item(kExLinks))->currentIndex();
    if (at < 0 || at >= static_cast<int>(links.size()))
        return;
    Pair p = links[static_cast<size_t>(at)];
    if (!EditLinkPair("修改个股相关网站链接", p))
        return;
    links[static_cast<size_t>(at)] = p;
    FillLinks(at);
}

void CExternPage::OnDeleteLink()
{
    const int at = static_cast<QComboBox*>(item(kExLinks))->currentIndex();
    if (at < 0 || at >= static_cast<int>(links.size()))
        return;
    if (AppMessageBox(GetSafeHwnd(), "您确定删除此个股相关网站链接?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    links.erase(links.begin() + at);
    FillLinks(std::min(at, static_cast<int>(links.size()) - 1));
}

// Stores the members, not the controls, so they must be up to date by now. The flags go both to
// the live record and to user.ini; the information path and the lists go to connect.cfg, the
// finance path to user.ini.
void CExternPage::OnOK()
{
    UserSettingsRecord& s = UserSettings();
    const std::string cfg = ExConnectCfg(), ini = ExUserIni();
    s.InsideOpenPage = InsideOpenPage;
    s.EXTERNINFO = EXTERNINFO;
    s.ExternInvest = ExternInvest;
    WritePrivateProfileStringA("Other", "InsideOpenPage", InsideOpenPage ? "1" : "0", ini.c_str());
    WritePrivateProfileStringA("Other", "EXTERNINFO", EXTERNINFO ? "1" : "0", ini.c_str());
    WritePrivateProfileStringA("Other", "ExternInvest", ExternInvest ? "1" : "0", ini.c_str());
    WritePrivateProfileStringA("EXTERN", "INFOPATH", infoPath.c_str(), cfg.c_str());
    WritePrivateProfileStringA("Other", "INVESTPATH", investPath.c_str(), ini.c_str());
    // Without this test, a page opened outside order mode would overwrite the stored programs with
    // its empty members.
    if (m_orderMode) {
        WritePrivateProfileStringA("EXTERN", "WTPATH", mainOrderPath.c_str(), cfg.c_str());
        // Writes all ten slots, so entries left over from a longer list are overwritten: with 3
        // programs, slots 4 to 10 get empty strings.
        for (int n = 1; n <= kMaxPrograms; ++n) {
            const bool have = n <= static_cast<int>(programs.size());
            const std::string nameKey = "WTNAME" + std::to_string(n), pathKey = "WTPATH" + std::to_string(n);
            WritePrivateProfileStringA("EXTERN", nameKey.c_str(), have ? programs[size_t(n - 1)].first.c_str() : "",
                                       cfg.c_str());
            WritePrivateProfileStringA("EXTERN", pathKey.c_str(), have ? programs[size_t(n - 1)].second.c_str() : "",
                                       cfg.c_str());
        }
    }
    // A reference to the shell's own list, so its links are replaced in memory as well as in the
    // file.
    std::vector<WebPageLink>& table = Shell().connect.webPages;
    table.clear();
    for (const Pair& l : links)
        table.push_back({l.second.substr(0, 259), l.first.substr(0, 63)});
    for (int n = 0; n < kMaxLinks; ++n) {
        const bool have = n < static_cast<int>(table.size());
        // Link keys count from 0 (WebPageName0 to WebPageName9), unlike the program keys, which
        // count from 1.
        const std::string nameKey = "WebPageName" + std::to_string(n), urlKey = "WebPageURL" + std::to_string(n);
        WritePrivateProfileStringA("EXTERN", nameKey.c_str(), have ? table[size_t(n)].name.c_str() : "", cfg.c_str());
        WritePrivateProfileStringA("EXTERN", urlKey.c_str(), have ? table[size_t(n)].url.c_str() : "", cfg.c_str());
    }
}

// ---------------------------------------------------------------- 交易

CJyPage::CJyPage(QWidget* parent) : CPropertyPage(ConvertText("交易"), parent)
{
    // Any non-zero setting becomes 1, since the value serves as an index into a group of two radio
    // buttons.
    DbClickPrice = UserSettings().DbClickPrice ? 1 : 0;
    TradeAllWtl = UserSettings().TradeAllWtl;
    auto* all = new QVBoxLayout(this);
    QRadioButton* menu = options::Radio(this, kJyMenu, u"單擊買賣盤價位時,彈出閃電下單菜單供選擇"_qs);
    QRadioButton* direct = options::Radio(this, kJyDirect, u"雙擊買賣盤價位直接下單(買盤價賣,賣盤價買)"_qs);
    options::Group({menu, direct});
    all->addWidget(menu);
    all->addWidget(direct);
    all->addWidget(options::Check(this, kJySweep, u"閃電下單的委托量采用掃單策略"_qs));
    all->addStretch();
    // clicked is sent for user clicks, not when code sets the button, which is why OnInitDialog
    // has to call UpdateEnabling itself.
    for (QRadioButton* r : {menu, direct})
        connect(r, &QRadioButton::clicked, this, [this] { UpdateEnabling(); });
}

void CJyPage::DoDataExchange(plat::DataExchange& dx)
{
    // The order of the ids gives the value its meaning: 0 is the menu on a single click, 1 the
    // direct order on a double click.
    plat::DDX_Radio(dx, {kJyMenu, kJyDirect}, DbClickPrice);
    plat::DDX_Check(dx, kJySweep, TradeAllWtl);
    // A negative index, no button chosen, is stored as the menu choice.
    if (dx.save && DbClickPrice < 0)
        DbClickPrice = 0;
}

// The sweep option applies to direct orders. Choosing the menu greys the box but doesn't clear
// TradeAllWtl, which OnOK stores either way.
void CJyPage::UpdateEnabling() { EnableItem(kJySweep, IsDlgButtonChecked(kJyDirect) == BST_CHECKED); }

BOOL CJyPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    UpdateEnabling();
    return TRUE;
}

// Updates the record in memory; this method writes no ini file.
void CJyPage::OnOK()
{
    UserSettings().DbClickPrice = DbClickPrice;
    UserSettings().TradeAllWtl = TradeAllWtl;
}

int RunTradeSettings(CMainFrame* frame)
{
    (void)frame;
    CMyPropertySheet sheet;
    sheet.SetTitle(ConvertText("交易设置"));
    // Declared after the sheet and so destroyed before it. With Qt ownership a child on the stack
    // has to go before its parent, which would otherwise delete it.
    CJyPage page;
    sheet.AddPage(&page);
    return sheet.DoModal();
}
