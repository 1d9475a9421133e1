/*
 * Decides which buttons the main bar and the drawing-tools bar hold, builds the menus behind their
 * drop-down arrows, and lays the bars out in the frame. BuildToolBarSet or DrawToolButtons yields
 * a list of entries, SetButtons turns it into child widgets, ApplyColumns sets the wrap flags and
 * Relayout places the widgets. sizeHint reads those placed rectangles back, so it must follow a
 * layout, and SizeParent uses it to cut a strip from the frame. A click goes to the target window
 * as a WM_COMMAND, while an arrow press calls the drop-down handler. DropDownPopupOf, PopupItems
 * and the registered menu share one numbering of pop-ups and must change together.
 */
#include "terminal/shell/frame/MyToolBar.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/controls/NewMenu.h"
#include "terminal/charts/panel/HqUnit.h"
#include "terminal/shell/trees/TreePanel.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <algorithm>
#include <iterator>

namespace {

struct Tip {
    UINT id;
    const char16_t* text;
};

// Tips of every button of the bars (what the commands' string resources
// hold after the line break).
constexpr Tip kTips[] = {
    {641, u"初始版面"}, {33039, u"報價分析"}, {33040, u"即時分析"}, {33041, u"技術分析"}, {33068, u"報表分析"},
    {622, u"基本資料"}, {605, u"財經資訊樹"}, {624, u"個人理財"}, {33029, u"交易委托"}, {33031, u"公式管理器"},
    {33188, u"選股器"}, {33563, u"ETF基金分析"}, {31701, u"分類股票"}, {31702, u"股票排名"},
    {31703, u"綜合排名"}, {32795, u"加入到板塊股"}, {33235, u"多股同列"}, {33186, u"切換走勢模式"},
    {5069, u"多日分時圖"}, {33234, u"漲跌停坐標"}, {4021, u"顯隱行情信息"}, {6001, u"向前翻頁"},
    {6002, u"向后翻頁"}, {33274, u"選擇指標"}, {33292, u"分析周期"}, {33295, u"窗口個數"},
    {33293, u"復權處理"}, {33182, u"歷史同步回憶"}, {4104, u"畫線工具"}, {33263, u"平移畫面"},
    {33081, u"熱門板塊報表"}, {33082, u"歷史行情報表"}, {33083, u"強弱分析報表"}, {33199, u"區間分析報表"},
    {33069, u"選擇交易日"}, {33071, u"前交易日"}, {33070, u"后交易日"}, {33078, u"更改排序指標"},
    {33077, u"選擇基準股票"}, {33072, u"選擇區間"}, {31700, u"基本資料"}, {33687, u"權息資料"},
    {33228, u"資料檢索"}, {33229, u"檢索結果"}, {32963, u"全窗口顯示"}, {33329, u"后退"}, {33330, u"前進"},
    {33331, u"停止"}, {33332, u"刷新"}, {9490, u"解除/啟用組間聯動"}, {33539, u"設置版面"},
    {4105, u"請選定"}, {4106, u"兩點線段"}, {4107, u"兩點直線"}, {4123, u"價格通道線"}, {4124, u"平行直線"},
    {4120, u"圓弧形"}, {4108, u"黃金分割"}, {4109, u"百分比線"}, {4110, u"波段線"}, {4119, u"矩形"},
    {4111, u"線形回歸帶"}, {4112, u"延長線形回歸帶"}, {4113, u"線形回歸線"}, {4114, u"周期線"},
    {4115, u"費波拉契線"}, {4116, u"阻速線"}, {4117, u"江恩角度線"}, {4121, u"漲標記"}, {4122, u"跌標記"},
    {4118, u"文字注釋"}, {4125, u"刪除畫線"},
};

// The closing 0 is a separator, so these are twelve buttons and a divider before the buttons of
// the set.
constexpr UINT kCommon[kCommonButtonCount] = {641,   33039, 33040, 33041, 33068, 622, 605,
                                              624,   33029, 33031, 33188, 33563, 0};

// The count is needed because a 0 among the ids is a separator and so cannot mark the end of the
// list.
struct SetDef {
    int count;
    UINT ids[12];
};
// The position in this table is the set number that BuildToolBarSet takes. The last set adds just
// one more separator to the common buttons.
constexpr SetDef kSets[kToolBarSetCount] = {
    {4, {31701, 31702, 31703, 32795}},
    {7, {33235, 33186, 5069, 33234, 4021, 6001, 6002}},
    {11, {33235, 33274, 33292, 33295, 33293, 33182, 4021, 4104, 33263, 6001, 6002}},
    {4, {33235, 33234, 6001, 6002}},
    {2, {6001, 6002}},
    {4, {33081, 33082, 33083, 33199}},
    {10, {33081, 33082, 33083, 33199, 0, 31701, 33069, 33071, 33070, 33078}},
    {7, {33081, 33082, 33083, 33199, 0, 31701, 33077}},
    {7, {33081, 33082, 33083, 33199, 0, 31701, 33072}},
    {4, {31700, 33687, 33228, 33229}},
    {3, {32963, 33228, 33229}},
    {4, {33329, 33330, 33331, 33332}},
    {2, {9490, 33539}},
    {1, {0}},
};

// A button's position here is its image number, counted from the end of the common images. Moving
// an id changes the image number of the ids around it.
constexpr UINT kImageOrder[40] = {33235, 4104,  33186, 4021,  33234, 6001,  6002,  33081, 33082, 33083,
                                  33199, 32963, 31700, 33687, 33069, 33071, 33070, 33072, 33078, 33077,
                                  31701, 31702, 31703, 32795, 33228, 33229, 5069,  33274, 33263, 33292,
                                  33293, 33182, 33295, 33329, 33330, 33331, 33332, 9490,  33539, 641};

// Buttons with a permanent arrow. 31700 is left out because its arrow depends on the number of
// sources, and 33188 because it belongs to the common buttons.
constexpr UINT kSetDropDowns[] = {33199, 31701, 31702, 31703, 33292, 33293, 33295, 5069};

// The order ties each command to its picture: the index becomes the image number that DrawToolIcon
// switches on. For example 4123 stands at index 3 and gets the price channel drawing.
constexpr UINT kDrawButtons[21] = {4105, 4106, 4107, 4123, 4124, 4120, 4108, 4109, 4110, 4119, 4111,
                                   4112, 4113, 4114, 4115, 4116, 4117, 4121, 4122, 4118, 4125};

// The text of a separator is null, so the id has to be tested before the text is used.
struct PopupItem {
    UINT id; // 0: separator
    const char16_t* text;
};

// The drop-down pop-ups of menu 455.
const std::vector<PopupItem>& PopupItems(int popup)
{
    // The lists are static because the function returns references to them; they are built on the
    // first call and stay valid afterwards.
    static const std::vector<PopupItem> kEmpty;
    static const std::vector<PopupItem> k0 = {{33030, u"條件選股"}, {33114, u"定制選股"}, {33175, u"智能選股"},
                                              {9100, u"插件選股"},  {0, nullptr},        {9002, u"綜合選股"}};
    static const std::vector<PopupItem> k1 = {
        {33084, u"漲跌幅度"}, {33085, u"換手率排名"}, {33086, u"量變幅度"}, {33087, u"振蕩幅度"}};
    // This one item serves the registered menu. BuildDropDownMenu handles pop-up 2 itself, from
    // the source titles.
    static const std::vector<PopupItem> k2 = {{kFirstSourceCommand, u"基本資料"}};
    static const std::vector<PopupItem> k3 = {
        {32845, u"上證Ａ股"}, {32846, u"上證Ｂ股"}, {32847, u"深證Ａ股"}, {32848, u"深證Ｂ股"},
        {32849, u"上證債券"}, {32850, u"深證債券"}, {32851, u"滬深Ａ股"}, {32852, u"滬深Ｂ股"},
        {32853, u"滬深債券"}, {32854, u"滬深基金"}, {32855, u"所有商品"}, {32856, u"所有指數"},
        {32857, u"中小企業"},   {32858, u"深滬權證"}, {32861, u"三板證券"}, {32862, u"特色品種"},
        {0, nullptr},         {32859, u"自 選 股"}, {32860, u"條 件 股"}};
    // The commands run on from 31977 in the order of the names, up to 32002 for the 26th, so a
    // name inserted in the middle shifts the commands after it.
    static const std::vector<PopupItem> k4 = [] {
        static const char16_t* const names[26] = {
            u"分類行情顯示", u"振幅排名",     u"漲幅排名",     u"跌幅排名",     u"量比排名",
            u"換手率排名",   u"成交量排名",   u"成交額排名",   u"現價排名",     u"今開排名",
            u"最高排名",     u"最低排名",     u"委比排名",     u"委差排名",     u"內盤排名",
            u"外盤排名",     u"總股本排名",   u"流通股本排名", u"總市值排名",   u"流通市值排名",
            u"每股收益排名", u"每股凈資產排名", u"凈資產收益率排名", u"市盈率排名", u"漲速排名",
            u"市凈率排名"};
        std::vector<PopupItem> v;
        for (int i = 0; i < 26; ++i)
            v.push_back({static_cast<UINT>(31977 + i), names[i]});
        return v;
    }();
    static const std::vector<PopupItem> k5 = {
        {33103, u"上證Ａ股"}, {33104, u"上證Ｂ股"}, {33105, u"深證Ａ股"}, {33106, u"深證Ｂ股"},
        {33107, u"上證債券"}, {33108, u"深證債券"}, {33109, u"滬深Ａ股"}, {33110, u"滬深Ｂ股"},
        {33111, u"滬深債券"}, {33112, u"滬深基金"}, {33113, u"深滬權證"}};
    static const std::vector<PopupItem> k12 = {
        {4200, u"1分鐘"},   {4201, u"5分鐘"},    {4202, u"15分鐘"},   {4203, u"30分鐘"},   {4204, u"60分鐘"},
        {4205, u"多分鐘"},  {0, nullptr},        {4206, u"日線"},     {4207, u"周線"},     {4208, u"月線"},
        {4209, u"多日線"},  {4210, u"季線"},     {4211, u"年線"},     {0, nullptr},        {4220, u"常規周期圖"},
        {4221, u"漲跌周期圖"}, {4222, u"圈叉圖"}};
    static const std::vector<PopupItem> k13 = {
        {33097, u"前復權"}, {33096, u"后復權"}, {33098, u"定點復權"}, {0, nullptr}, {33095, u"不復權"}};
    // Ten consecutive commands, 4061 for one window up to 4070 for ten.
    static const std::vector<PopupItem> k14 = [] {
        static const char16_t* const names[10] = {u"一個窗口", u"二個窗口", u"三個窗口", u"四個窗口", u"五個窗口",
                                                  u"六個窗口", u"七個窗口", u"八個窗口", u"九個窗口", u"十個窗口"};
        std::vector<PopupItem> v;
        for (int i = 0; i < 10; ++i)
            v.push_back({static_cast<UINT>(4061 + i), names[i]});
        return v;
    }();
    // The current day (5070) stands apart above a separator; then 5071 means the last 2 days and
    // 5079 the last 10, so the command is 5069 plus the number of days.
    static const std::vector<PopupItem> k18 = [] {
        static const char16_t* const names[9] = {u"最近2日", u"最近3日", u"最近4日", u"最近5日", u"最近6日",
                                                 u"最近7日", u"最近8日", u"最近9日", u"最近10日"};
        std::vector<PopupItem> v = {{5070, u"當日分時圖"}, {0, nullptr}};
        for (int i = 0; i < 9; ++i)
            v.push_back({static_cast<UINT>(5071 + i), names[i]});
        return v;
    }();
    switch (popup) {
    case 0: return k0;
    case 1: return k1;
    case 2: return k2;
    case 3: return k3;
    case 4: return k4;
    case 5: return k5;
    case 12: return k12;
    case 13: return k13;
    case 14: return k14;
    case 18: return k18;
    // Numbers without a list here, such as 6 to 11 or 15 to 17, give an empty list, so appending
    // them adds nothing.
    default: return kEmpty;
    }
}

// Appends pop-up `popup` of menu 455 (the traditional texts) to a menu.
void AppendPopupItems(CNewMenu& menu, int popup)
{
    for (const PopupItem& item : PopupItems(popup)) {
        if (item.id == 0)
            menu.AppendMenu(CNewMenu::MF_SEPARATOR);
        else
            menu.AppendMenu(CNewMenu::MF_STRING, item.id, plat::EncodeText(950, QString::fromUtf16(item.text)).c_str());
    }
}

// An id missing from the table gives 0, which is also the index of its first entry, 33235. The
// result alone therefore does not tell whether the id was found.
int ImageIndexOf(UINT id)
{
    const auto* at = std::find(std::begin(kImageOrder), std::end(kImageOrder), id);
    return at == std::end(kImageOrder) ? 0 : static_cast<int>(at - std::begin(kImageOrder));
}

// The 21 images of the drawing-tools bar (bitmap 468), 16 x 16, in the
// order of its buttons.
QIcon DrawToolIcon(int image)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined contents, so it is cleared before drawing; the transparent
    // ground lets the button show through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QPen ink(QColor(0, 0, 128), 1);
    p.setPen(ink);
    // Marks an anchor point with a 3 x 3 red square centred on (x, y).
    auto dot = [&p](int x, int y) { p.fillRect(x - 1, y - 1, 3, 3, QColor(192, 0, 0)); };
    switch (image) {
    case 0: { // choose: the arrow cursor
        const QPoint arrow[7] = {{4, 1}, {4, 13}, {7, 10}, {9, 15}, {11, 14}, {9, 9}, {13, 9}};
        p.setBrush(Qt::white);
        p.setPen(QPen(Qt::black, 1));
        p.drawPolygon(arrow, 7);
        break;
    }
    case 1: // segment through two points
        p.drawLine(3, 12, 12, 3);
        dot(3, 12);
        dot(12, 3);
        break;
    case 2: // line through two points
        p.drawLine(0, 15, 15, 0);
        dot(4, 11);
        dot(11, 4);
        break;
    case 3: // price channel
        p.drawLine(0, 11, 11, 0);
        p.drawLine(4, 15, 15, 4);
        dot(9, 10);
        break;
    case 4: // parallel lines
        p.drawLine(0, 9, 9, 0);
        p.drawLine(6, 15, 15, 6);
        break;
    case 5: // arc
        // Qt counts arc angles in sixteenths of a degree, so this is the upper half of an ellipse
        // 20 high. Only that half fits in the 16 pixel image.
        p.drawArc(1, 3, 14, 20, 0, 180 * 16);
        break;
    case 6: // golden section
        for (int y : {2, 6, 9, 13})
            p.drawLine(1, y, 14, y);
        p.setPen(QPen(QColor(192, 0, 0), 1));
        p.drawLine(1, 13, 14, 2);
        break;
    case 7: // percentage lines
        for (int y = 2; y <= 14; y += 3)
            p.drawLine(1, y, 14, y);
        break;
    case 8: { // wave
        const QPoint wave[5] = {{0, 12}, {4, 4}, {8, 10}, {12, 2}, {15, 8}};
        p.drawPolyline(wave, 5);
        break;
    }
    case 9: // rectangle
        p.drawRect(2, 4, 11, 8);
        break;
    case 10: // linear regression band
    // Both bands share the three solid lines. Image 11 then carries the middle and lower ones on
    // to the right edge, dotted in red; the upper one already ends at y = 1, next to the top of
    // the image.
    case 11: // extended regression band
        p.drawLine(1, 10, 10, 5);
        p.drawLine(1, 14, 10, 9);
        p.drawLine(1, 6, 10, 1);
        if (image == 11) {
            p.setPen(QPen(QColor(192, 0, 0), 1, Qt::DotLine));
            p.drawLine(10, 5, 15, 2);
            p.drawLine(10, 9, 15, 6);
        }
        break;
    case 12: // linear regression line
        p.drawLine(1, 13, 14, 3);
        for (const QPoint& q : {QPoint(3, 9), QPoint(7, 11), QPoint(9, 5), QPoint(12, 7)})
            dot(q.x(), q.y());
        break;
    case 13: // cycle lines
        for (int x = 2; x <= 14; x += 4)
            p.drawLine(x, 1, x, 14);
        break;
    case 14: // Fibonacci lines
        // The gaps between the lines are 1, 2, 3 and 5, growing like the Fibonacci numbers.
        for (int x : {1, 2, 4, 7, 12})
            p.drawLine(x, 1, x, 14);
        break;
    case 15: // speed resistance lines
        for (int y : {1, 6, 10})
            p.drawLine(1, 14, 14, y);
        break;
    case 16: // Gann angles
        for (const QPoint& q : {QPoint(3, 0), QPoint(7, 0), QPoint(15, 0), QPoint(15, 7), QPoint(15, 11)})
            p.drawLine(1, 14, q.x(), q.y());
        break;
    case 17: { // rise mark
        const QPoint up[3] = {{8, 2}, {13, 10}, {3, 10}};
        // Without a pen the triangle and the stem below it merge into one shape with no outline
        // between them.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(224, 0, 0));
        p.drawPolygon(up, 3);
        p.fillRect(6, 10, 4, 4, QColor(224, 0, 0));
        break;
    }
    case 18: { // fall mark
        const QPoint down[3] = {{8, 14}, {13, 6}, {3, 6}};
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 160, 0));
        p.drawPolygon(down, 3);
        p.fillRect(6, 2, 4, 4, QColor(0, 160, 0));
        break;
    }
    case 19: { // text note
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case 20: // delete the lines
        p.setPen(QPen(QColor(192, 0, 0), 2));
        p.drawLine(3, 3, 12, 12);
        p.drawLine(12, 3, 3, 12);
        break;
    // An unknown image number leaves the picture fully transparent.
    default: break;
    }
    return QIcon(pixmap);
}

// A tool button whose arrow part (drop-down style) reports separately.
class CBarButton : public QToolButton {
public:
    CBarButton(QWidget* parent, std::function<void()> arrow) : QToolButton(parent), m_arrow(std::move(arrow)) {}
    // Set right after construction, before the bar measures the button, since it changes the size
    // hint.
    bool dropDown = false;
    // Width of the arrow strip at the right edge. The hit test, the painting and the size hint all
    // use it, so what is drawn matches what reacts.
    static constexpr int kArrow = 11;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // On a button 80 wide the arrow takes a left press from x = 69 on. That press is not
        // passed to QToolButton, so the button does not go down and emits no clicked signal; the
        // arrow therefore does not also send the command.
        if (dropDown && e->button() == Qt::LeftButton && e->position().x() >= width() - kArrow) {
            if (m_arrow)
                m_arrow();
            return;
        }
        QToolButton::mousePressEvent(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        // The base class paints first, so that the divider and the triangle lie on top of the
        // button's own face.
        QToolButton::paintEvent(e);
        if (!dropDown)
            return;
        QPainter p(this);
        const int x = width() - kArrow;
        p.setPen(QColor(128, 128, 128));
        p.drawLine(x, 3, x, height() - 4);
        const int cx = x + kArrow / 2, cy = height() / 2;
        const QPoint tri[3] = {QPoint(cx - 3, cy - 1), QPoint(cx + 3, cy - 1), QPoint(cx, cy + 2)};
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawPolygon(tri, 3);
    }
    QSize sizeHint() const override
    {
        QSize s = QToolButton::sizeHint();
        // Room for the arrow is added to the width, so it does not cover the text.
        if (dropDown)
            s.rwidth() += kArrow;
        return s;
    }

private:
    std::function<void()> m_arrow;
};

constexpr int kSeparatorWidth = 8;
// A button of the drawing-tools bar: its 16 x 16 image with a frame.
constexpr int kDrawIconSize = 16;
// Leaves 7 pixels beside the 16 pixel image for the button's frame.
constexpr int kDrawButtonWidth = 23;

} // namespace

std::vector<ToolButtonEntry> BuildToolBarSet(int set, int sourceCount)
{
    std::vector<ToolButtonEntry> out;
    // The check also protects the index into kSets below.
    if (set < 0 || set >= kToolBarSetCount)
        return out;
    // Separators take an entry but no image, so they are subtracted from the position. 641 gets
    // image 0 and 33563, the last common button, image 11.
    int separators = 0;
    for (int i = 0; i < kCommonButtonCount; ++i) {
        ToolButtonEntry b;
        b.id = kCommon[i];
        if (b.id == 0) {
            ++separators;
        } else {
            b.dropDown = b.id == 33188;
            b.image = i - separators;
        }
        out.push_back(b);
    }
    const SetDef& def = kSets[set];
    for (int j = 0; j < def.count; ++j) {
        ToolButtonEntry b;
        b.id = def.ids[j];
        if (b.id != 0) {
            // The images of the sets follow the twelve common ones: 13 - 1 = 12 is the base, and
            // 31701 at index 20 of kImageOrder gets image 32.
            b.image = kCommonButtonCount - separators + ImageIndexOf(b.id);
            b.dropDown = std::find(std::begin(kSetDropDowns), std::end(kSetDropDowns), b.id) != std::end(kSetDropDowns) ||
                         (b.id == 31700 && sourceCount > 1);
        }
        out.push_back(b);
    }
    return out;
}

std::vector<ToolButtonEntry> DrawToolButtons()
{
    std::vector<ToolButtonEntry> out;
    for (int i = 0; i < 21; ++i) {
        ToolButtonEntry b;
        b.id = kDrawButtons[i];
        b.image = i;
        out.push_back(b);
    }
    return out;
}

// SetButtons uses the result both as tip and as button text, so a command added to a set without
// an entry in kTips shows a blank button.
QString ToolTipOf(UINT id)
{
    for (const Tip& t : kTips)
        if (t.id == id)
            return QString::fromUtf16(t.text);
    return {};
}

// Every button that BuildToolBarSet can mark as a drop-down has a case here. A new one needs a
// case as well as a list in PopupItems, or its menu stays empty.
int DropDownPopupOf(UINT id)
{
    switch (id) {
    case 33188: return 0;
    case 33199: return 1;
    case 31700: return 2;
    case 31701: return 3;
    case 31702: return 4;
    case 31703: return 5;
    case 33292: return 12;
    case 33293: return 13;
    case 33295: return 14;
    case 5069: return 18;
    default: return -1;
    }
}

void BuildDropDownMenu(CNewMenu& menu, UINT id, const std::vector<std::string>& sourceTitles)
{
    // Created before the lookup, so an id without a pop-up still leaves the caller with a valid,
    // empty menu.
    menu.CreatePopupMenu();
    const int popup = DropDownPopupOf(id);
    if (popup < 0)
        return;
    if (popup == 2) {
        // The sources the server named, as commands 33688 and up.
        const size_t n = std::min<size_t>(sourceTitles.size(), 3);
        // With no named source the menu still offers one item, under the same command as the first
        // source.
        if (n == 0) {
            menu.AppendMenu(CNewMenu::MF_STRING, kFirstSourceCommand, plat::EncodeText(950, QString::fromUtf16(u"基本資料")).c_str());
            return;
        }
        for (size_t i = 0; i < n; ++i)
            menu.AppendMenu(CNewMenu::MF_STRING, kFirstSourceCommand + static_cast<UINT>(i),
                            ConvertText(sourceTitles[i].c_str()));
        return;
    }
    AppendPopupItems(menu, popup);
}

void RegisterToolBarMenu()
{
    CNewMenu::RegisterMenuResource(kToolBarMenuResource, [](CNewMenu& menu) {
        // A menu is appended for each number from 0 to 18, including those without items, because
        // pop-ups are found by position. Skipping the empty ones would move 12 to 18 down.
        for (int popup = 0; popup <= 18; ++popup) {
            CNewMenu& sub = menu.AppendPopup("");
            if (popup == 15) {
                AppendHqSecurityItems(sub); // the quote panel's security pop-up
                continue;
            }
            if (popup == 16 || popup == 17) {
                // Regions take commands 9123 to 9154 and industries 9201 to 9252. The two name
                // tables must hold at least 32 and 52 names.
                const bool regions = popup == 16;
                const int n = regions ? 32 : 52;
                for (int i = 0; i < n; ++i)
                    sub.AppendMenu(CNewMenu::MF_STRING, (regions ? 9123u : 9201u) + static_cast<UINT>(i),
                                   ConvertText(regions ? kRegionBlockNames[i] : kIndustryBlockNames[i]));
                continue;
            }
            AppendPopupItems(sub, popup);
        }
    });
}

CMyToolBar::CMyToolBar(QWidget* parent) : QWidget(parent) {}

CMyToolBar::~CMyToolBar() = default;

BOOL CMyToolBar::Create(QWidget* parent, UINT id, const char* caption)
{
    if (!parent)
        return FALSE;
    // Qt hides a widget when its parent changes, so the bar has to be shown after this call.
    setParent(parent);
    setObjectName(QString::number(id));
    // The caption is converted first and the result decoded as code page 950, the page the menu
    // texts are encoded in.
    setWindowTitle(plat::DecodeText(950, ConvertText(caption)));
    return TRUE;
}

void CMyToolBar::SetButtons(const std::vector<ToolButtonEntry>& buttons)
{
    // The old widgets are deleted at once, not later through the event loop, so pointers obtained
    // from Button are invalid after this call.
    for (QWidget* w : m_items)
        delete w;
    m_items.clear();
    // m_items gets one widget per entry in the same order. Relayout, Button and ApplyColumns rely
    // on equal indexes, so the two lists must change together.
    m_entries = buttons;
    for (const ToolButtonEntry& entry : m_entries) {
        if (entry.id == 0) {
            auto* sep = new QFrame(this);
            sep->setFrameShape(QFrame::VLine);
            sep->setFrameShadow(QFrame::Sunken);
            m_items.push_back(sep);
            // Qt does not show a child added to a parent that is already visible, so each new item
            // is shown explicitly.
            sep->show();
            continue;
        }
        // Copied so that the handlers below hold the value and do not refer to the entry, which is
        // replaced with the next list.
        const UINT id = entry.id;
        auto* b = new CBarButton(this, [this, id] { PressArrow(id); });
        b->dropDown = entry.dropDown;
        b->setObjectName(QString::number(id));
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        const QString tip = ToolTipOf(id);
        b->setText(tip);
        b->setToolTip(tip);
        QFont f = b->font();
        f.setPixelSize(12);
        b->setFont(f);
        QObject::connect(b, &QToolButton::clicked, this, [this, id] { Press(id); });
        m_items.push_back(b);
        b->show();
    }
    // The new entries carry no wrap flags yet, and in a bar with columns the new buttons still
    // show text; this call sets both and then lays out.
    ApplyColumns();
}

void CMyToolBar::SetColumns(int n)
{
    m_nColumns = n;
    // Nothing resets this flag, so once columns are set the bar keeps its icon buttons and fixed
    // cells. An n of 0 or less gives a single row of them.
    m_inColumns = true;
    ApplyColumns();
}

void CMyToolBar::ApplyColumns()
{
    const int n = m_nColumns;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // The test n > 0 comes first to avoid a division by zero. With n = 2 the entries 1, 3, 5
        // and so on end a row; separators count as places too. The main bar gets these flags as
        // well, from the default of 2, but Relayout ignores them there.
        m_entries[i].wrapped = n > 0 && (static_cast<int>(i) + 1) % n == 0;
        // The bar in columns (the drawing tools) shows its images alone.
        if (m_inColumns && m_entries[i].id != 0 && i < m_items.size()) {
            // The cast holds because an entry with a non-zero id has a CBarButton at the same
            // index.
            auto* b = static_cast<QToolButton*>(m_items[i]);
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
            b->setIconSize(QSize(kDrawIconSize, kDrawIconSize));
            b->setIcon(DrawToolIcon(m_entries[i].image));
        }
    }
    // The layout comes before updateGeometry, because the size hint the parent then asks for is
    // measured from the placed items.
    Relayout();
    updateGeometry();
    update();
}

void CMyToolBar::SetVertical(bool vertical)
{
    // Has no effect on a bar laid out in columns, since Relayout gives rows precedence.
    m_vertical = vertical;
    Relayout();
    updateGeometry();
}

QRect CMyToolBar::GetItemRect(UINT id) const
{
    // Separators also carry id 0, but their widgets are frames, not buttons, so the search must
    // not run for it.
    if (id == 0)
        return {};
    QToolButton* b = Button(id);
    return b ? b->geometry() : QRect();
}

// If an id occurs twice, the first entry wins; an id that is not in the bar gives null.
QToolButton* CMyToolBar::Button(UINT id) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id)
            return static_cast<QToolButton*>(m_items[i]);
    return nullptr;
}

void CMyToolBar::Press(UINT id)
{
    // The message is posted, not sent, so the command runs after the click has been handled, and
    // its handler may rebuild the bar. Without a target the press is dropped.
    if (m_target)
        PostMessage(m_target, WM_COMMAND, id, 0);
}

void CMyToolBar::PressArrow(UINT id)
{
    // Unlike Press, this calls the handler directly, within the button's mouse press. The handler
    // must not delete the button, for instance through SetButtons, before it returns.
    if (m_dropDown)
        m_dropDown(id);
}

// Rows follow the wrap flags only where the bar lays out in columns (the
// drawing-tools bar); the main bar is one row, or one column when docked at
// a side.
void CMyToolBar::Relayout()
{
    const bool rows = m_inColumns;
    // Placement starts inside the border. With two columns, entry 0 goes to (3, 3), entry 1 to
    // (26, 3) and, after the wrap, entry 2 to (3, 25).
    int x = kBorder, y = kBorder, lineExtent = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        QWidget* w = m_items[i];
        const bool sep = m_entries[i].id == 0;
        // Drawing tools get equal cells so that their columns line up; buttons of the main bar are
        // as wide as their text and arrow need.
        QSize s = sep ? QSize(kSeparatorWidth, 22) : rows ? QSize(kDrawButtonWidth, 22) : w->sizeHint();
        s.setHeight(22);
        // Set on each pass because the bar can change between a row and a column; a line across
        // the bar divides stacked buttons.
        if (sep)
            static_cast<QFrame*>(w)->setFrameShape(m_vertical && !rows ? QFrame::HLine : QFrame::VLine);
        // At a side of the frame, items are stacked at their own width but at least 60, and
        // separators shrink to 6 high.
        if (m_vertical && !rows) {
            if (sep)
                s = QSize(60, 6);
            w->setGeometry(x, y, std::max(s.width(), 60), s.height());
            y += s.height();
            continue;
        }
        w->setGeometry(x, y, s.width(), s.height());
        x += s.width();
        lineExtent = std::max(lineExtent, s.height());
        if (rows && m_entries[i].wrapped) {
            x = kBorder;
            y += lineExtent;
            lineExtent = 0;
        }
    }
}

QSize CMyToolBar::sizeHint() const
{
    int w = 0, h = 0;
    for (QWidget* item : m_items) {
        const QRect g = item->geometry();
        // QRect::right() is x + width - 1, hence the added 1. The 21 drawing tools in two columns
        // reach 49 across and 245 down, which with the border gives 52 x 248.
        w = std::max(w, g.right() + 1);
        h = std::max(h, g.bottom() + 1);
    }
    // An empty bar still asks for 6 x 28, the height of one row of buttons with its borders.
    return QSize(std::max(w + kBorder, 2 * kBorder), std::max(h + kBorder, 22 + 2 * kBorder));
}

void CMyToolBar::resizeEvent(QResizeEvent* e)
{
    // Nothing is laid out again here, since Relayout places the items by their own sizes and not
    // by the size of the bar.
    QWidget::resizeEvent(e);
}

void CMyToolBar::paintEvent(QPaintEvent* e)
{
    (void)e;
    QPainter p(this);
    p.fillRect(rect(), QColor(0xEC, 0xE9, 0xD8));
    p.setPen(QColor(160, 160, 160));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

void CMyDockBar::SizeParent(QRect& layout, bool autoHide) const
{
    // isHidden is true only for a bar that is itself hidden, not for one whose frame is not shown
    // yet, so the layout can be worked out before the frame appears. Without a shown bar the
    // rectangle stays as it was.
    if (!m_bar || m_bar->isHidden()) {
        return;
    }
    // Kept because the switch narrows layout in place and the auto-hide case has to restore it.
    const QRect incoming = layout;
    const QSize s = m_bar->sizeHint();
    switch (m_side) {
    case Top:
        // In an area 800 x 600 from (0, 0), a bar 28 high takes y 0 to 27 and leaves a top of 28.
        // setTop moves just that edge, so the height drops to 572.
        m_bar->setGeometry(layout.left(), layout.top(), layout.width(), s.height());
        layout.setTop(layout.top() + s.height());
        break;
    case Bottom:
        // bottom() is the last row inside the rectangle, so the bar starts at 599 + 1 - 28 = 572
        // and the rest ends at 571. The Right case works the same way with right().
        m_bar->setGeometry(layout.left(), layout.bottom() + 1 - s.height(), layout.width(), s.height());
        layout.setBottom(layout.bottom() - s.height());
        break;
    case Left:
        m_bar->setGeometry(layout.left(), layout.top(), s.width(), layout.height());
        layout.setLeft(layout.left() + s.width());
        break;
    case Right:
        m_bar->setGeometry(layout.right() + 1 - s.width(), layout.top(), s.width(), layout.height());
        layout.setRight(layout.right() - s.width());
        break;
    }
    // The auto-hiding bar keeps its place, but the views get the whole area.
    if (m_custom && autoHide)
        layout = incoming;
}
