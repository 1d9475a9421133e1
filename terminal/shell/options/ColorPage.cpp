/*
 * Edits a working copy of one colour scheme with a swatch palette, a colour dialog and a painted
 * preview. OnInitDialog loads the current scheme into m_working, ChooseScheme swaps in another,
 * and ChooseColour writes to it, moving to scheme 0 first when another is shown. Apply stores
 * scheme 0, makes the shown scheme current, refreshes the open views and saves. Save-as and delete
 * change the shared table at once, and fonts go directly into the user settings. m_shown,
 * m_working and m_presetShown describe the same scheme and must change together.
 */
#include "terminal/shell/options/ColorPage.h"

#include "terminal/charts/rank/ZhSortDlg.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "shared/controls/NewMenu.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/view/SchemeTable.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/lists/GridView.h"
#include "terminal/shell/app/StartupDialogs.h"
#include "terminal/shell/bigmenu/BigMenu.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/settings/ColorSchemes.h"
#include "terminal/shell/trees/TreePanel.h"

#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

enum : int { kCpList = 1625, kCpCombo = 1619, kCpPreview = 1612, kCpPalette = 1629, kCpOther = 1593,
             kCpSaveAs = 1232, kCpDelete = 1233, kCpFonts = 1644, kCpDefaultFonts = 1643, kCpFirstFont = 1635 };
constexpr int kCpSwatchW = 30, kCpSwatchH = 20;
constexpr UINT kCpMsgWarnRecolour = 137, kCpMsgComScheme = 2238;

std::string CpTrim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Cut to at most n bytes, never half a character.
std::string CpCut(const std::string& s, size_t n)
{
    // cut stays on a character boundary, because a character's length is added only when all of it
    // fits. With n = 5 and three two-byte characters it goes 0, 2, 4 and stops, as 6 would exceed
    // 5.
    size_t cut = 0;
    while (cut < s.size()) {
        const int k = plat::CharBytes(936, s.c_str() + cut, static_cast<int>(s.size() - cut));
        // A length of 0 or less also ends the loop, which would otherwise never advance.
        if (k <= 0 || cut + static_cast<size_t>(k) > n)
            break;
        cut += static_cast<size_t>(k);
    }
    return s.substr(0, cut);
}

// A placeholder whose area the page paints; clicks go through to the page.
QWidget* CpArea(QWidget* page, int id, int w, int h)
{
    auto* a = new QWidget(page);
    plat::Dialog::SetItemId(a, id);
    // The fixed size reserves room in the layout; PreviewRect and PaletteRect read the resulting
    // geometry back for painting and hit tests.
    a->setFixedSize(w, h);
    a->setAttribute(Qt::WA_TransparentForMouseEvents);
    return a;
}

} // namespace

// Pairs a list row with the one or two scheme slots it colours, -1 meaning no second slot. The
// second row, for example, sets slot 3, the rising candles, and slot 26, a rising price in the
// list. OnInitDialog adds the rows in this order, so m_item indexes the table directly.
const std::array<ColourItem, CColorPage::kItems>& CColorPage::Items()
{
    static const std::array<ColourItem, kItems> items = {{
        {"背景色", {0, 21}},
        {"阳线及上涨字", {3, 26}},
        {"阴线", {4, -1}},
        {"下跌字", {6, 27}},
        {"平线", {5, 28}},
        {"其它线", {8, -1}},
        {"坐标轴,框", {1, -1}},
        {"大标题", {7, -1}},
        {"坐标文字颜色", {2, -1}},
        {"成交量颜色", {18, 30}},
        {"图形文字", {9, -1}},
        {"高亮背景色", {10, -1}},
        {"画线工具画线", {11, -1}},
        {"指标输出1颜色", {12, -1}},
        {"指标输出2颜色", {13, -1}},
        {"指标输出3颜色", {14, -1}},
        {"指标输出4颜色", {15, -1}},
        {"指标输出5颜色", {16, -1}},
        {"指标输出6颜色", {17, -1}},
        {"行情表框线(与背景相同则隐去)", {22, -1}},
        {"行情表选中线", {23, -1}},
        {"行情表固定行列文本", {24, -1}},
        {"行情表固定行列排序箭头", {25, -1}},
        {"行情表股票代码和名称", {29, -1}},
        {"行情表其它颜色/自选股颜色", {31, -1}},
        {"资料和资讯文本", {32, -1}},
        {"功能树文本", {34, -1}},
        {"资料、资讯和功能树背景", {35, 33}},
    }};
    return items;
}

// COLORREF keeps red in the low byte, so 0x0000FF is red and 0xFF0000 is blue. The position in the
// array is the swatch number that SwatchAt returns.
const std::array<COLORREF, 25>& CColorPage::Palette()
{
    static const std::array<COLORREF, 25> palette = {
        0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF, 0x008080,
        0x808080, 0x800080, 0x808000, 0x800000, 0x008000, 0x000080, 0xC0C0C0, 0xFF0080, 0x8000FF,
        0xFF8000, 0x80FF00, 0x00FF80, 0x0080FF, 0xC08000, 0x80C000, 0x00C080};
    return palette;
}

CColorPage::CColorPage(QWidget* parent) : CPropertyPage(ConvertText("外觀"), parent)
{
    m_combo = new QComboBox(this);
    SetItemId(m_combo, kCpCombo);
    m_list = new QListWidget(this);
    SetItemId(m_list, kCpList);
    m_list->setFixedWidth(210);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(u"配色方案"_qs, this));
    left->addWidget(m_combo);
    left->addWidget(m_list, 1);
    // Room for five by five swatches at a pitch of 40 by 26: 206 by 142. The last swatch starts at
    // 166, 116 and ends at 196, 136, inside the area.
    left->addWidget(CpArea(this, kCpPalette, 6 + 40 * 5, 12 + 26 * 5));
    auto* other = new QPushButton(u"其它顏色"_qs, this);
    SetItemId(other, kCpOther);
    left->addWidget(other);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(u"方案預覽"_qs, this));
    right->addWidget(CpArea(this, kCpPreview, 260, 300));
    auto* buttons = new QGridLayout;
    const std::pair<int, QString> pushes[] = {{kCpSaveAs, u"另存為.."_qs},
                                              {kCpDelete, u"刪除方案"_qs},
                                              {kCpFonts, u"字體設置"_qs},
                                              {kCpDefaultFonts, u"缺省字體"_qs}};
    int i = 0;
    for (const auto& [id, text] : pushes) {
        auto* b = new QPushButton(text, this);
        SetItemId(b, id);
        // Otherwise Enter in the dialog could press one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b, i / 2, i % 2);
        ++i;
    }
    right->addLayout(buttons);
    right->addStretch();
    auto* all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(right);

    for (QPushButton* b : {other})
        b->setAutoDefault(false);
    connect(other, &QPushButton::clicked, this, [this] { OnOtherColour(); });
    // item finds the button by the id set above, so the buttons must exist before these
    // connections. The cast relies on these ids belonging to push buttons.
    connect(static_cast<QPushButton*>(item(kCpSaveAs)), &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(static_cast<QPushButton*>(item(kCpDelete)), &QPushButton::clicked, this, [this] { OnDeleteScheme(); });
    connect(static_cast<QPushButton*>(item(kCpDefaultFonts)), &QPushButton::clicked, this, [this] { OnDefaultFonts(); });
    connect(static_cast<QPushButton*>(item(kCpFonts)), &QPushButton::clicked, this, [this] {
        // The seven font items under the button; the choice comes back as a command.
        CNewMenu menu;
        menu.CreatePopupMenu();
        const char* names[7] = {"行情報表字體", "圖形文本字體", "資訊內容字體", "行情信息字體",
                                "圖形小字體",   "圖形中等字體", "大字報價字體"};
        // Gives the entries the ids 1635 to 1641, the range OnMessage turns back into font
        // numbers.
        for (int n = 0; n < 7; ++n)
            menu.AppendMenu(CNewMenu::MF_STRING, static_cast<UINT>(kCpFirstFont + n), ConvertText(names[n]));
        QWidget* b = item(kCpFonts);
        const QPoint at = b->mapToGlobal(QPoint(0, b->height()));
        menu.TrackPopupMenu(0, at.x(), at.y(), GetSafeHwnd());
    });
    // activated fires for the user's choice only, so the setCurrentIndex calls in this class do
    // not come back into ChooseScheme.
    connect(m_combo, qOverload<int>(&QComboBox::activated), this, [this](int index) { ChooseScheme(index); });
    // Clearing the list can report row -1; ChooseColour and OnOtherColour then do nothing.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { m_item = row; });
}

LRESULT CColorPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        const int id = static_cast<int>(LOWORD(wParam));
        // Command ids become font numbers from 1: 1637 - 1635 + 1 = 3. Other commands go on to the
        // base page.
        if (id >= kCpFirstFont && id < kCpFirstFont + 7) {
            OnChooseFont(id - kCpFirstFont + 1);
            return 0;
        }
    }
    return CPropertyPage::OnMessage(message, wParam, lParam);
}

void CColorPage::FillSchemes()
{
    const SchemeTable& t = Schemes();
    m_combo->clear();
    // The clamp keeps the index inside the name array even if the stored count is out of range.
    for (int i = 0; i < std::clamp(t.count, 0, kMaxSchemes); ++i)
        m_combo->addItem(plat::DecodeText(950, ConvertText(t.names[static_cast<size_t>(i)].c_str())));
    // clear dropped the selection, so it is set again from m_shown; callers must update m_shown
    // before calling this.
    m_combo->setCurrentIndex(m_shown);
}

// Index 0 is the custom scheme, the only one that can be saved under a new name. Indexes 1 to 5
// cannot be deleted, those from 6 up can. Must be called whenever m_shown changes, or ChooseColour
// would test an outdated m_presetShown.
void CColorPage::UpdateButtons()
{
    EnableItem(kCpDelete, m_shown >= 6);
    EnableItem(kCpSaveAs, m_shown == 0);
    m_presetShown = m_shown != 0;
}

BOOL CColorPage::OnInitDialog()
{
    const SchemeTable& t = Schemes();
    // Forces a stored index into the table; with an empty table it falls to 0.
    m_shown = std::clamp(t.current, 0, std::max(0, t.count - 1));
    m_working = t.schemes[static_cast<size_t>(m_shown)];
    FillSchemes();
    m_list->clear();
    for (const ColourItem& it : Items())
        m_list->addItem(plat::DecodeText(950, ConvertText(it.name)));
    UpdateButtons();
    // Selects the first row so that a swatch click has an item to colour at once.
    SelectItem(0);
    m_changed = false;
    return TRUE;
}

void CColorPage::SelectItem(int item)
{
    m_list->setCurrentRow(item);
    m_item = item;
}

void CColorPage::ChooseScheme(int index)
{
    SchemeTable& t = Schemes();
    // Choosing the shown scheme again must stop here, because reloading it from the table would
    // discard the edits in m_working.
    if (index < 0 || index >= t.count || index == m_shown)
        return;
    // Edits of the custom scheme survive a look at another one.
    if (m_shown == 0)
        t.schemes[0] = m_working;
    m_shown = index;
    m_working = t.schemes[static_cast<size_t>(index)];
    m_combo->setCurrentIndex(index);
    UpdateButtons();
    update();
}

void CColorPage::ChooseColour(COLORREF colour)
{
    if (m_item < 0 || m_item >= kItems)
        return;
    // m_working already holds the preset's colours, so only the index has to move to 0; the
    // preset's table entry stays as it was. UpdateButtons clears m_presetShown, and the next
    // colour is written without another switch.
    if (m_presetShown) {
        // The custom scheme starts from the preset's colours.
        m_shown = 0;
        m_combo->setCurrentIndex(0);
        UpdateButtons();
    }
    // An item with two slots gets the same colour in both: the first row sets slots 0 and 21.
    for (int slot : Items()[static_cast<size_t>(m_item)].schemeSlots)
        if (slot >= 0)
            m_working.slot[slot] = colour;
    m_changed = true;
    update();
}

void CColorPage::OnOtherColour()
{
    if (m_item < 0)
        return;
    // The dialog starts from the item's first slot; max keeps a -1 from becoming an index.
    COLORREF c = m_working.slot[std::max(0, Items()[static_cast<size_t>(m_item)].schemeSlots[0])];
    // A set askColour replaces the dialog, and false from it counts as cancel.
    if (askColour) {
        if (!askColour(c))
            return;
    } else {
        const QColor chosen = QColorDialog::getColor(plat::ToQColor(c), this);
        if (!chosen.isValid())
            return;
        c = RGB(chosen.red(), chosen.green(), chosen.blue());
    }
    // Uses the same path as a swatch click, including the move from a preset to the custom scheme.
    ChooseColour(c);
}

void CColorPage::OnSaveAs()
{
    SchemeTable& t = Schemes();
    // Checked before a name is asked for, so the append below has a free entry at t.count.
    if (t.count >= kMaxSchemes) {
        AppMessageBox(GetSafeHwnd(), "配色方案太多，不能再添加!", MB_OK | MB_ICONWARNING);
        return;
    }
    std::string name;
    if (askName) {
        if (!askName(name))
            return;
    } else {
        CInputTextDlg dlg(this);
        dlg.prompt = "将此配色方案另存为:";
        dlg.title = "保存方案";
        if (dlg.DoModal() != IDOK)
            return;
        name = dlg.result;
    }
    // Names are kept in 19 bytes (and a terminator): never half a character.
    name = CutSchemeName(CpTrim(name).c_str());
    if (name.empty())
        return;
    for (int i = 0; i < t.count; ++i)
        if (CpTrim(t.names[static_cast<size_t>(i)]) == name) {
            // A name already in the table has its colours replaced, without a second entry.
            t.schemes[static_cast<size_t>(i)] = m_working;
            return;
        }
    // Names and schemes are parallel arrays, so both are written at the old count before it grows.
    t.names[static_cast<size_t>(t.count)] = name;
    t.schemes[static_cast<size_t>(t.count)] = m_working;
    ++t.count;
    // Rebuilds the box with the new name, while m_shown and the selection stay on the scheme being
    // edited.
    FillSchemes();
}

void CColorPage::OnDeleteScheme()
{
    SchemeTable& t = Schemes();
    const int d = m_shown;
    // Repeats the button's limit, so a direct call cannot remove one of the first six schemes
    // either.
    if (d < 6 || d >= t.count)
        return;
    if (d == t.current) {
        AppMessageBox(GetSafeHwnd(), "不能删除当前正在使用的方案!", MB_OK | MB_ICONWARNING);
        return;
    }
    if (AppMessageBox(GetSafeHwnd(), "你确定删除此方案吗?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // Closes the gap in both arrays: with nine schemes and d = 6, entry 7 moves to 6 and entry 8
    // to 7, leaving eight.
    for (int i = d; i + 1 < t.count; ++i) {
        t.names[static_cast<size_t>(i)] = t.names[static_cast<size_t>(i + 1)];
        t.schemes[static_cast<size_t>(i)] = t.schemes[static_cast<size_t>(i + 1)];
    }
    // The current scheme moved down one place when it lay above the deleted one, so its index
    // follows; equality was refused above.
    if (d < t.current)
        --t.current;
    --t.count;
    // d is at least 6, so d - 1 is a valid index. No edits are lost by reloading m_working, since
    // colouring a preset would have moved the page to scheme 0.
    m_shown = d - 1;
    m_working = t.schemes[static_cast<size_t>(m_shown)];
    FillSchemes();
    UpdateButtons();
    update();
}

void CColorPage::OnChooseFont(int n)
{
    if (n < 1 || n > 7)
        return;
    UserSettingsRecord& s = UserSettings();
    // Fonts are numbered from 1, the settings arrays from 0.
    const size_t i = static_cast<size_t>(n - 1);
    std::string face = s.FONTNAME[i];
    int height = s.FONTSIZE[i], weight = s.FontWeigth[i];
    if (askFont) {
        if (!askFont(face, height, weight))
            return;
    } else {
        QFont initial(plat::DecodeText(936, face.c_str()));
        // The stored height may be negative, as Windows font heights can be, while Qt needs a
        // positive pixel size.
        initial.setPixelSize(std::max(1, std::abs(height)));
        // Rounds down to tens and limits the result to 100 to 900: 455 becomes 450, and 0 becomes
        // 100.
        initial.setWeight(static_cast<QFont::Weight>(std::clamp(weight / 10 * 10, 100, 900)));
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, initial, this);
        if (!ok)
            return;
        face = plat::EncodeText(936, chosen.family());
        // pixelSize is -1 for a font specified in points, so the point size is taken then.
        height = chosen.pixelSize() > 0 ? chosen.pixelSize() : chosen.pointSize();
        weight = static_cast<int>(chosen.weight());
    }
    // At most 38 bytes are kept, and CpCut ends them on a whole character.
    s.FONTNAME[i] = CpCut(face, 38);
    // A height or weight of 0 means no choice and leaves the stored value.
    if (height != 0)
        s.FONTSIZE[i] = height;
    if (weight != 0)
        s.FontWeigth[i] = weight;
    // Makes a later Apply go ahead even though the scheme itself is the same.
    m_changed = true;
}

void CColorPage::OnDefaultFonts()
{
    // The second button is the default, so a quick Enter answers no and keeps the fonts.
    if (AppMessageBox(GetSafeHwnd(), "你确定将字体都恢复到系统缺省设置吗?",
                      MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
        return;
    // A freshly constructed record supplies the defaults; only its three font fields are copied,
    // so the user's other settings remain.
    const UserSettingsRecord defaults;
    UserSettingsRecord& s = UserSettings();
    s.FONTNAME = defaults.FONTNAME;
    s.FONTSIZE = defaults.FONTSIZE;
    s.FontWeigth = defaults.FontWeigth;
    m_changed = true;
}

// In page coordinates; without the item the rectangle is empty and paintEvent draws no preview.
QRect CColorPage::PreviewRect() const { return item(kCpPreview) ? item(kCpPreview)->geometry() : QRect(); }
QRect CColorPage::PaletteRect() const { return item(kCpPalette) ? item(kCpPalette)->geometry() : QRect(); }

int CColorPage::SwatchAt(const QPoint& p) const
{
    const QRect frame = PaletteRect();
    for (int k = 0; k < 25; ++k) {
        // Column is k % 5 and row is k / 5: swatch 7 lies 86 right and 38 down from the area's
        // corner. paintEvent uses the same formula, and the two must change together. A click in a
        // gap between swatches gives -1.
        const QRect r(frame.left() + 6 + 40 * (k % 5), frame.top() + 12 + 26 * (k / 5), kCpSwatchW, kCpSwatchH);
        if (r.contains(p))
            return k;
    }
    return -1;
}

void CColorPage::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        const int k = SwatchAt(e->position().toPoint());
        if (k >= 0) {
            m_swatch = k;
            ChooseColour(Palette()[static_cast<size_t>(k)]);
            // Moves the highlight even when ChooseColour returned early because no item was
            // selected.
            update();
            return;
        }
    }
    CPropertyPage::mousePressEvent(e);
}

void CColorPage::PaintPreview(CDC& dc, int w, int h) const
{
    // Reads the working copy, not the table, so colours show before they are applied.
    const COLORREF* c = m_working.slot;
    dc.FillSolidRect(0, 0, w, h, c[0]);
    dc.SetBkMode(TRANSPARENT);
    // Until the drawing resources are built, the text uses the context's own font.
    if (CFont* f = GdiResources().IsBuilt() ? GdiResources().Font(1) : nullptr)
        dc.SelectObject(f);
    auto text = [&](int x, int y, COLORREF colour, const char* gbk) {
        dc.SetTextColor(colour);
        dc.TextOut(x, y, ConvertText(gbk));
    };
    auto line = [&](int x0, int y0, int x1, int y1, COLORREF colour, int width = 1) {
        CPen pen(PS_SOLID, width, colour);
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(x0, y0);
        dc.LineTo(x1, y1);
        // The pen is local to the lambda, so it must be out of the context before it is destroyed.
        dc.SelectObject(old);
    };
    // The chart: axes, titles and sample lines.
    const int chartH = h * 55 / 100;
    line(40, 4, 40, chartH, c[1]);
    line(40, chartH, w - 4, chartH, c[1]);
    text(4, 6, c[1], "坐标");
    text(44, chartH + 2, c[2], "99/01/01 12:12");
    text(46, 4, c[7], "大标题");
    text(110, 4, c[9], "图形文字");
    dc.FillSolidRect(46, 20, 80, 14, c[10]);
    text(48, 20, c[9], "高亮背景色");
    const char* outputs[6] = {"输出一:", "输出二:", "输出三:", "输出四:", "输出五:", "输出六:"};
    for (int i = 0; i < 6; ++i) {
        const int y = 38 + 14 * i;
        // The six indicator outputs occupy consecutive slots, 12 to 17.
        text(46, y, c[12 + i], outputs[i]);
        line(96, y + 7, 140, y + 7, c[12 + i]);
    }
    text(150, 20, c[18], "成交量:");
    line(196, 27, 240, 27, c[18]);
    text(150, 38, c[8], "其它线:");
    line(196, 45, 240, 45, c[8]);
    text(150, 56, c[11], "画线工具:");
    line(210, 63, 250, 63, c[11]);
    // Candles: two filled falling, two hollow rising, two level bars.
    const int base = chartH - 10;
    for (int i = 0; i < 2; ++i) {
        const int x = 150 + i * 16;
        // With base = 155 the first body spans 115 to 139 and its wick 109 to 145; the second is
        // drawn 6 pixels lower, as a falling step.
        dc.FillSolidRect(x, base - 40 + i * 6, 8, 24, c[4]);
        line(x + 4, base - 46 + i * 6, x + 4, base - 10 + i * 6, c[4]);
    }
    for (int i = 0; i < 2; ++i) {
        const int x = 190 + i * 16;
        CPen pen(PS_SOLID, 1, c[3]);
        CPen* old = dc.SelectObject(&pen);
        // Rectangle fills with the selected brush, so a null brush is needed for the candle to
        // stay hollow.
        dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(x, base - 36 - i * 8, x + 9, base - 12 - i * 8);
        dc.SelectObject(old);
    }
    for (int i = 0; i < 2; ++i)
        line(230 + i * 12, base - 20, 238 + i * 12, base - 20, c[5], 2);
    text(150, base - 4, c[4], "阴线");
    text(190, base - 4, c[3], "阳线");
    text(228, base - 4, c[5], "平线");

    // The quote list.
    const int top = chartH + 20;
    const int rowH = 16;
    const int cols[5] = {4, 24, 90, 140, 200};
    // Five lines bound four rows: the header and three sample quotes.
    for (int r = 0; r <= 4; ++r)
        line(4, top + r * rowH, w - 4, top + r * rowH, c[22]);
    for (int x : cols)
        line(x, top, x, top + 4 * rowH, c[22]);
    text(cols[1], top + 1, c[24], " 名称");
    text(cols[2], top + 1, c[24], " 现价");
    text(cols[3], top + 1, c[24], "  总量");
    text(cols[4], top + 1, c[24], " 其它");
    text(cols[2] + 40, top + 1, c[25], "↓");
    const char* names[3] = {"证券一", "证券二", "证券三"};
    const char* prices[3] = {"3.16", "6.83", "5.85"};
    // One price in each state: rising, falling and level.
    const COLORREF priceColours[3] = {c[26], c[27], c[28]};
    const char* volumes[3] = {"18414", " 12981", " 28291"};
    const char* others[3] = {"10.38", "10.30", "11.23"};
    const char* numbers[3] = {"1", "2", "3"};
    for (int r = 0; r < 3; ++r) {
        const int y = top + (r + 1) * rowH + 1;
        text(cols[0] + 4, y, c[28], numbers[r]);
        text(cols[1], y, c[29], names[r]);
        text(cols[2], y, priceColours[r], prices[r]);
        text(cols[3], y, c[30], volumes[r]);
        text(cols[4], y, c[31], others[r]);
    }
    // The selection line, XORed so it shows on any background.
    {
        // The pen colour is XORed with the background in advance, so drawing over the background
        // cancels it: c[23] ^ c[0] ^ c[0] = c[23].
        CPen pen(PS_SOLID, 2, c[23] ^ c[0]);
        CPen* old = dc.SelectObject(&pen);
        const int was = dc.SetROP2(R2_XORPEN);
        dc.MoveTo(4, top + 2 * rowH - 1);
        dc.LineTo(w - 4, top + 2 * rowH - 1);
        // The drawing mode has to be put back, or the later drawing in this context would also be
        // XORed.
        dc.SetROP2(was);
        dc.SelectObject(old);
    }
    // Information and tree texts on their backgrounds.
    const int bottom = top + 4 * rowH + 8;
    // Slot 33 lies behind the information text and slot 35 behind the tree text; the last item of
    // the list sets both.
    dc.FillSolidRect(4, bottom, w / 2 - 6, 18, c[33]);
    text(8, bottom + 2, c[32], "资料和资讯文本");
    dc.FillSolidRect(w / 2 + 2, bottom, w / 2 - 6, 18, c[35]);
    text(w / 2 + 6, bottom + 2, c[34], "功能树文本");
}

void CColorPage::paintEvent(QPaintEvent* e)
{
    CPropertyPage::paintEvent(e);
    QPainter p(this);
    const QRect preview = PreviewRect();
    if (preview.width() > 0 && preview.height() > 0) {
        QImage image(preview.size(), QImage::Format_RGB32);
        {
            // The inner block destroys the context, ending the drawing on the image before the
            // page paints it.
            CDC dc(&image);
            PaintPreview(dc, preview.width(), preview.height());
        }
        p.drawImage(preview.topLeft(), image);
    }
    const QRect frame = PaletteRect();
    for (int k = 0; k < 25; ++k) {
        const QRect r(frame.left() + 6 + 40 * (k % 5), frame.top() + 12 + 26 * (k / 5), kCpSwatchW, kCpSwatchH);
        // Fills the full swatch with white when picked and grey otherwise; the colour laid over it
        // leaves a two-pixel frame.
        p.fillRect(r, plat::ToQColor(k == m_swatch ? 0xFFFFFF : 0xC0C0C0));
        p.fillRect(r.adjusted(2, 2, -2, -2), plat::ToQColor(Palette()[static_cast<size_t>(k)]));
    }
}

void CColorPage::Apply(CMainFrame* frame, bool force)
{
    SchemeTable& t = Schemes();
    // Nothing to do when no colour or font was changed and the shown scheme is already current;
    // force skips this test.
    if (!force && !m_changed && m_shown == t.current)
        return;
    // Only scheme 0 can hold edits, and they must be in the table before ApplyCurrentScheme runs.
    if (m_shown == 0)
        t.schemes[0] = m_working;
    if (m_shown >= 0 && m_shown < t.count)
        t.current = m_shown;
    // Current colours, their copies and the drawing objects.
    ApplyCurrentScheme();
    CViewRegistry& views = ViewRegistry();
    // Closing is left until after the loop, because a view that leaves the registry would shift
    // the indexes still being walked.
    bool closeTexts = false;
    for (int i = 0; i < views.GetCount(); ++i) {
        CTerminalView* v = views.GetView(i);
        if (!v)
            continue;
        switch (views.GetViewClassAt(i)) {
        case ViewClass::Grid:
            // The cast is checked because a placeholder view may be registered under the Grid
            // class.
            if (auto* grid = dynamic_cast<CGridView*>(v))
                grid->OnSchemeChanged(1);
            break;
        case ViewClass::Com:
        // SendMessage returns only after the view has handled the message, so these views are done
        // before the method goes on.
        case ViewClass::Com2: SendMessage(v->GetViewWindow(), kCpMsgComScheme, 0, 0); break;
        case ViewClass::BigMenu: SendMessage(v->GetViewWindow(), kMsgBigMenuRepaint, 0, 0); break;
        case ViewClass::Txt:
        case ViewClass::News: closeTexts = true; break;
        default:
            // Other views only need a repaint; a handle without a live widget is passed over.
            if (plat::Wnd* w = plat::FromHandle(v->GetViewWindow()); w && w->widget())
                w->widget()->update();
            break;
        }
    }
    if (closeTexts) {
        CloseViewByKind("Txt");
        CloseViewByKind("News");
    }
    if (frame) {
        const ColorScheme& s = CurrentColorScheme();
        CMyTabControlBar& trees = frame->TreeBar();
        // Tabs holding some other kind of page fail the cast and are left alone. Slot 35 is the
        // tree background and slot 34 its text.
        for (int i = 0; i < trees.GetTabCount(); ++i)
            if (auto* panel = dynamic_cast<CTreePanel*>(trees.GetTabWnd(i)))
                panel->ApplyTreeColors(s.slot[35], s.slot[34]);
        if (QWidget* ranking = frame->ModelessSlot(kSlotRanking))
            ranking->update();
    }
    SaveSchemes();
}
