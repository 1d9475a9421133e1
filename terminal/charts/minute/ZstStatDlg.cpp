// The interval statistics window: its controls, the three tabs, the texts,
// the pie, the big-trade list and the price-volume chart.

#include "terminal/charts/minute/ZstStatDlg.h"

#include "terminal/charts/minute/ZstUnit.h"
#include "shared/controls/PaintHelper.h"
#include "terminal/view/Format.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockRecord.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqLink.h"

#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Shows the figures of a ZstStatModel as a fixed-size window with three tabs: statistics with a
// pie, a list of big trades and a chart of volume by price. OnInitDialog builds the controls, then
// sets m_inited and starts the model. From then on each reply goes to the model, whose onChanged
// callback leads back to ShowStatistics. Tab changes pass through ApplyTab, which shows or hides
// the controls and then calls ShowStatistics as well. The chart has no widget of its own:
// paintEvent draws it on the dialog where the hidden list lies.
constexpr int kStatTab = 1855;
constexpr int kStatThresholdEdit = 1890;
constexpr int kStatThresholdButton = 1891;
constexpr int kStatStartEdit = 1354;
constexpr int kStatEndEdit = 1812;
constexpr int kStatList = 1856;
constexpr int kStatPie = 572;
// These ids tie BuildControls to ShowStatistics: a figure reaches its edit only if the edit was
// placed under the id that SetText is given.
constexpr int kStatMinutes = 1367, kStatStartPrice = 1356, kStatHigh = 1357, kStatLow = 1358, kStatEndPrice = 1359,
              kStatAverage = 1815, kStatVolume = 1360, kStatPerTick = 1284, kStatRise = 1362, kStatSwing = 1363,
              kStatInner = 1810, kStatOuter = 1811, kStatTicks = 1366, kStatBig = 1287, kStatBigBuy = 1288,
              kStatBigSell = 1289;

// For literals already written in the traditional script, which need only decoding. StatShownText
// is for simplified ones, which ConvertText first turns into the display code page.
QString StatResourceText(const char* gbk) { return plat::DecodeText(936, gbk); }
QString StatShownText(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// The three direction images of the list (bitmap 716): buy, sell, neutral.
QIcon StatDirectionIcon(int kind)
{
    QPixmap p(16, 16);
    // A new pixmap has undefined contents, so it is cleared before the shape is drawn. The shapes
    // are a red triangle pointing up, a green one pointing down and a grey dot, the red and green
    // matching the buy and sell bars of the chart.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (kind == 0) {
        painter.setBrush(QColor(220, 0, 0));
        painter.drawPolygon(QPolygon({QPoint(8, 2), QPoint(14, 13), QPoint(2, 13)}));
    } else if (kind == 1) {
        painter.setBrush(QColor(0, 170, 0));
        painter.drawPolygon(QPolygon({QPoint(2, 3), QPoint(14, 3), QPoint(8, 14)}));
    } else {
        painter.setBrush(QColor(128, 128, 128));
        painter.drawEllipse(QPoint(8, 8), 4, 4);
    }
    return QIcon(p);
}

// A bar's rectangle: at least one pixel, at most 20 about its middle.
RECT ClampBarHeight(RECT r)
{
    // A row thinner than a pixel can round to equal edges and would vanish, so it gets one pixel.
    if (r.bottom <= r.top)
        r.bottom = r.top + 1;
    if (r.bottom - r.top > 20) {
        // With few prices the rows are tall: a row from 100 to 160 has its middle at 130 and is
        // drawn from 120 to 140.
        const int middle = (r.top + r.bottom) / 2;
        r.top = middle - 10;
        r.bottom = middle + 10;
    }
    return r;
}

} // namespace

// ---- list order -----------------------------------------------------------

int CompareBigTradeItems(const std::string& a, const std::string& b, int column, bool ascending)
{
    int result;
    if (column == 1 || column == 2) {
        // The list pads prices with trailing blanks; strtod stops at the blank, so "9.50 "
        // compares as 9.5 and sorts before 10.00, which a byte comparison would reverse.
        const double x = std::strtod(a.c_str(), nullptr), y = std::strtod(b.c_str(), nullptr);
        result = x < y ? -1 : x > y ? 1 : 0;
    } else {
        // Date and time texts are zero-padded, so byte order is also their order: "09:35" comes
        // before "13:05".
        const int c = std::strcmp(a.c_str(), b.c_str());
        result = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Negating keeps equal rows at 0 in both directions, which the stable sort in OnColumnClick
    // relies on.
    return ascending ? result : -result;
}

// ---- price-volume chart ---------------------------------------------------

void DrawPriceVolumeChart(CDC* dc, int width, int height, const ZstStatModel& model)
{
    const auto& map = model.PriceVolumes();
    StockRecord* stock = model.Stock();
    // An empty map must end here, since its size divides the plot height below.
    if (!dc || !stock || map.empty() || width <= 0 || height <= 0)
        return;
    const int decimals = model.Decimals();
    const bool index = model.IsIndex();
    // 1.
    double highest = 0, lowest = 0;
    // The entries are 32-bit; the wider type keeps maxBuy + maxSell from overflowing.
    int64_t largest = 0, maxBuy = 0, maxSell = 0;
    const int n = static_cast<int>(map.size());
    bool first = true;
    for (const auto& [price, e] : map) {
        // Prices go through PriceFromInt, so the range and the labels below are in displayed
        // units, not in the integers that key the map.
        const double real = PriceFromInt(stock, static_cast<uint32_t>(price), decimals);
        if (first) {
            highest = lowest = real;
            first = false;
        }
        highest = std::max(highest, real);
        lowest = std::min(lowest, real);
        largest = std::max<int64_t>(largest, e.total);
        maxBuy = std::max<int64_t>(maxBuy, e.buy);
        maxSell = std::max<int64_t>(maxSell, e.sell);
    }
    // 2.
    dc->FillSolidRect(0, 0, width, height, RGB(240, 240, 240));
    CFont font;
    font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "細明體");
    CFont* oldFont = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    // 3.
    RECT plot{48, 4, width - 10, height - 4};
    {
        CBrush frame(RGB(200, 200, 200));
        dc->FrameRect(&plot, &frame);
    }
    // The bars stay inside the frame's one-pixel border. For the dialog's 378 x 338 area the inner
    // plot runs from 49 to 367 and from 5 to 333, so it is 318 wide and 328 high.
    plot = RECT{plot.left + 1, plot.top + 1, plot.right - 1, plot.bottom - 1};
    const int plotWidth = plot.right - plot.left, plotHeight = plot.bottom - plot.top;
    if (plotWidth > 0 && plotHeight > 0) {
        // Rows are placed by rank, not by price distance: each price in the map gets the same
        // height, whatever the gap to its neighbour.
        const double pitch = static_cast<double>(plotHeight) / n;
        // 4. With only neutral trades neither side has volume: no bars.
        const int64_t across = index ? largest : maxBuy + maxSell;
        // The largest buy and the largest sell may belong to different prices, yet together they
        // fill the width. With 600 and 400 on a width of 318 the scale is 0.318, the axis lies
        // 190.8 from the left edge, and the longest bar of each side just reaches its border.
        const double scale = across > 0 ? plotWidth / static_cast<double>(across) : 0.0;
        const double axis = plot.left + (index ? 0.0 : maxBuy * scale);
        // 5.
        double lastRow = plot.bottom + 1.0;
        int i = 0;
        for (const auto& [price, e] : map) {
            // The map ascends and i counts from the bottom, so the lowest price is the lowest row.
            const double top = plot.bottom - (i + 1) * pitch, bottom = plot.bottom - i * pitch;
            ++i;
            if (pitch < 1) {
                // With more prices than pixel rows, about one price per pixel is drawn. At a pitch
                // of 0.25 and a bottom of 333, the tops 332.75 and 332.5 are drawn, the next three
                // are skipped and 331.5 is drawn. A drawn bar shows its own price's volume, not a
                // sum over the skipped ones.
                if (top > lastRow - 0.5)
                    continue;
                lastRow -= 1;
            }
            if (scale <= 0)
                continue;
            auto bar = [&](double l, double r, COLORREF from, COLORREF to) {
                RECT b{static_cast<int>(std::lround(l)), static_cast<int>(std::lround(top)),
                       static_cast<int>(std::lround(r)), static_cast<int>(std::lround(bottom))};
                // This test comes before the height is clamped, so a side without volume leaves no
                // mark at all.
                if (b.right <= b.left)
                    return;
                b = ClampBarHeight(b);
                CPaintHelper::GradientFill(dc, b, from, to, FALSE);
            };
            if (index) {
                bar(plot.left, plot.left + e.total * scale, RGB(0, 0, 255), RGB(0, 0, 180));
            } else {
                // Buys grow leftwards from the axis and sells rightwards. Neutral volume is in
                // neither, so the two lengths need not add up to the entry's total.
                bar(axis - e.buy * scale, axis, RGB(255, 40, 40), RGB(210, 0, 0));
                bar(axis, axis + e.sell * scale, RGB(0, 255, 0), RGB(0, 180, 0));
            }
        }
        // 6.
        const double range = highest - lowest;
        // A single price has no range and gets no labels.
        if (range > 0) {
            int labels = plotHeight / 10;
            // The 0.001 keeps the divisor from being zero when there is one label, and is too
            // small to shift the last label visibly away from the lowest price.
            double step = range / (labels - 1 + 0.001);
            // Labels closer than one price unit would repeat the same text. A range of 0.05 over
            // 32 labels gives a step of about 0.0016, so the step becomes 0.01 and the count int(5
            // + 1.5) = 6, both ends included.
            if (decimals == 2 && step < 0.01) {
                step = 0.01;
                labels = static_cast<int>(range * 100 + 1.5);
            } else if (decimals != 2 && step < 0.001) {
                step = 0.001;
                labels = static_cast<int>(range * 1000 + 1.5);
            }
            // There are never more labels than prices; the step is widened again so that they
            // still span the whole range.
            if (labels > n) {
                labels = n;
                step = range / (labels - 1 + 0.001);
            }
            labels = std::max(labels, 1);
            // The space left over by labels 10 pixels high is shared between them: six labels on
            // 328 pixels leave gaps of about 53.6, and the last one ends at the bottom of the
            // plot.
            const double gap = (plotHeight - 10.0 * labels) / (labels - 1 + 0.001);
            for (int k = 0; k < labels; ++k) {
                char text[32];
                std::snprintf(text, sizeof text, decimals == 2 ? "%5.2f" : "%5.3f", highest - k * step);
                const int y = plot.top + static_cast<int>(k * (10 + gap));
                RECT r{3, y, 44, y + 10};
                dc->DrawText(text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
            }
        }
    }
    // The font is local and is destroyed on return, so the DC must not keep it selected.
    dc->SelectObject(oldFont);
}

// ---- the window -----------------------------------------------------------


CZstStatDlg::CZstStatDlg(CZstUnit* owner, QWidget* parent) : plat::Dialog(parent), m_model(owner)
{
    setWindowTitle(StatResourceText("分時區間統計"));
    // Changes reported before the controls exist are dropped; OnInitDialog makes up for them with
    // its own ShowStatistics call.
    m_model.onChanged = [this](int done) {
        if (!m_inited)
            return;
        if (done && m_tab != 0)
            FillBigTradeList();
        ShowStatistics();
    };
}

CZstStatDlg::~CZstStatDlg() = default;

void CZstStatDlg::BuildControls()
{
    setFixedSize(396, 424);
    auto place = [this](QWidget* w, int id, int x, int y, int cx, int cy) {
        // Id 0 stands for a control that is never looked up, as with the threshold label.
        if (id)
            SetItemId(w, id);
        w->setGeometry(x, y, cx, cy);
        return w;
    };
    m_tabs = new QTabBar(this);
    place(m_tabs, kStatTab, 4, 4, 388, 24);
    for (const char* t : {"统计信息", "大单成交", "价量分布"})
        m_tabs->addTab(StatShownText(t));
    // Choosing the remembered tab in OnInitDialog can fire this signal while m_inited is still
    // false. It is ignored then, because OnInitDialog calls ApplyTab itself at the end.
    QObject::connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (m_inited)
            OnTabChange(i);
    });
    auto label = [&](const char* gbk, int id, int x, int y, int cx) {
        auto* l = new QLabel(StatResourceText(gbk), this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        place(l, id, x, y, cx, 20);
        return l;
    };
    auto edit = [&](int id, int x, int y, int cx, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setReadOnly(readOnly);
        place(e, id, x, y, cx, 20);
        return e;
    };
    // The span edits, the threshold edit and its button are left out of m_statControls, so they
    // stay visible on all three tabs.
    label("起始時間", 1352, 4, 32, 56);
    edit(kStatStartEdit, 64, 32, 110, true);
    label("終止時間", 1353, 4, 54, 56);
    edit(kStatEndEdit, 64, 54, 110, true);
    label("大單門限值:", 0, 190, 32, 80);
    edit(kStatThresholdEdit, 274, 32, 64, false);
    auto* change = new QPushButton(StatResourceText("修改"), this);
    place(change, kStatThresholdButton, 342, 32, 48, 22);
    QObject::connect(change, &QPushButton::clicked, this, [this] { OnChangeThreshold(); });

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    place(line, 1858, 4, 79, 388, 2);
    // Whatever goes into m_statControls is shown on the first tab only. A new control for that tab
    // must be added here too, or it will overlap the list and the chart.
    m_statControls.push_back(line);
    struct Row {
        const char* caption;
        int labelId;
        int editId;
    };
    // Thirteen rows 25 apart start at 88, so the last edit ends at 408, inside the window height
    // of 424.
    static const Row left[] = {{"分鐘數目", 1200, kStatMinutes}, {"起始價", 1201, kStatStartPrice},
                               {"最高價", 1202, kStatHigh},      {"最低價", 1203, kStatLow},
                               {"終止價", 1204, kStatEndPrice},  {"區間均價", 1205, kStatAverage},
                               {"總成交量", 1206, kStatVolume},  {"每筆均量", 1207, kStatPerTick},
                               {"區間漲幅", 1208, kStatRise},    {"區間振幅", 1209, kStatSwing},
                               {"區間內盤", 1210, kStatInner},   {"區間外盤", 5030, kStatOuter},
                               {"分筆數目", 5031, kStatTicks}};
    int y = 88;
    for (const Row& r : left) {
        m_statControls.push_back(label(r.caption, r.labelId, 4, y, 64));
        m_statControls.push_back(edit(r.editId, 72, y, 118, true));
        y += 25;
    }
    static const Row right[] = {{"大單成交", 5024, kStatBig}, {"主買大單", 5026, kStatBigBuy}, {"主賣大單", 1857, kStatBigSell}};
    y = 88;
    for (const Row& r : right) {
        m_statControls.push_back(label(r.caption, r.labelId, 196, y, 60));
        m_statControls.push_back(edit(r.editId, 260, y, 130, true));
        y += 25;
    }
    m_pie = new CPieChartCtrl(this, kStatPie);
    place(m_pie, kStatPie, 206, 166, 182, 250);
    m_statControls.push_back(m_pie);

    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setIconSize(QSize(16, 16));
    m_list->header()->setSectionsClickable(true);
    // The tree does no sorting of its own; OnColumnClick reorders the rows.
    m_list->header()->setSortIndicatorShown(false);
    place(m_list, kStatList, 9, 78, 378, 338);
    QObject::connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int c) { OnColumnClick(c); });
    // The chart takes the list's area. As child widgets cover what the dialog paints, both the
    // list and the statistics controls must be hidden for it to be seen.
    m_chartRect = m_list->geometry();
}

// The order matters: the controls must exist before texts are set, and m_inited must be set before
// the model starts, or the changes it reports would be ignored.
BOOL CZstStatDlg::OnInitDialog()
{
    if (!m_model.Owner()) {
        EndDialog(IDCANCEL);
        return FALSE;
    }
    BuildControls();
    char text[16];
    std::snprintf(text, sizeof text, "%d", UserSettings().BigVol);
    SetText(kStatThresholdEdit, text);
    m_pie->SetTitle(ConvertText("龙虎统计:"));
    m_pie->RemoveAllSlices();
    m_pie->hide();
    // The remembered tab outlives the window, so it is brought into range before it is used as an
    // index.
    m_tab = std::clamp(ZstStatLastTab(), 0, 2);
    m_tabs->setCurrentIndex(m_tab);
    m_list->hide();
    m_inited = true;
    m_model.Start();
    ShowStatistics();
    ApplyTab();
    return TRUE;
}

// The model is released before the base class closes the window, and the tab is stored for the
// next opening.
void CZstStatDlg::OnCancel()
{
    m_model.Release();
    ZstStatLastTab() = m_tab;
    plat::Dialog::OnCancel();
}

void CZstStatDlg::OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length)
{
    (void)header;
    (void)body;
    (void)length;
    // Only the link number is passed on, because the model fetches the reply itself and rejects
    // those with another tag. The window is refreshed through onChanged, so the result is not
    // needed here.
    m_model.OnReply(link);
}

void CZstStatDlg::SetText(int id, const std::string& gbk) { SetDlgItemText(id, ConvertText(gbk.c_str())); }

std::string CZstStatDlg::EditText(int id) const
{
    // The edits hold display text; the figures are digits and the marks
    // that both scripts share, so the bytes read back as written.
    return GetDlgItemText(id);
}

void CZstStatDlg::ShowStatControls(bool show)
{
    for (QWidget* w : m_statControls)
        w->setVisible(show);
    // The loop above has just shown the pie along with the rest; an index, or a span without
    // volume, has nothing to put in it.
    if (show && (m_model.IsIndex() || m_model.Figures().volume <= 0))
        m_pie->hide();
}

void CZstStatDlg::ApplyTab()
{
    // Repainting is held back while controls are swapped, so no half-changed tab is seen.
    setUpdatesEnabled(false);
    if (m_tab == 0) {
        ShowStatControls(true);
        m_list->hide();
    } else if (m_tab == 1) {
        ShowStatControls(false);
        m_list->show();
        FillBigTradeList();
    } else {
        ShowStatControls(false);
        m_list->hide();
    }
    setUpdatesEnabled(true);
    ShowStatistics();
    update();
}

void CZstStatDlg::OnTabChange(int tab)
{
    m_tab = std::clamp(tab, 0, 2);
    ApplyTab();
}

// Caption, span texts and list are refreshed on every tab. The price-volume tab then only asks for
// a repaint, the list tab stops, and the edits and the pie are filled on the first tab alone.
void CZstStatDlg::ShowStatistics()
{
    StockRecord* stock = m_model.Stock();
    if (!stock || !m_inited)
        return;
    // 1.
    char name[16] = {};
    // At most 15 bytes go into the zeroed buffer, so the text is terminated even if the record's
    // name fills its field.
    std::memcpy(name, stock->name, std::min(sizeof name - 1, sizeof stock->name));
    // The record's name is in the display script already.
    std::string caption = std::string(name) + ConvertText(" 分时区间统计");
    setWindowTitle(plat::DecodeText(950, caption.c_str()));
    // 2.
    SetText(kStatStartEdit, m_model.SpanText(false));
    SetText(kStatEndEdit, m_model.SpanText(true));
    // 3.
    FillBigTradeList();
    // 4.
    if (m_tab == 2) {
        update(m_chartRect);
        return;
    }
    if (m_tab == 1)
        return;
    // 5.
    const ZstStatFigures& f = m_model.Figures();
    const bool three = GetPriceDecimals(stock) == 3;
    const char* priceFormat = three ? "%9.3f" : "%9.2f";
    char buf[96];
    // Prices arrive in thousandths: 12340 is shown as 12.34, or as 12.340 for a stock with three
    // decimals.
    auto price = [&](int id, double thousandths) {
        std::snprintf(buf, sizeof buf, priceFormat, thousandths * 0.001);
        SetText(id, buf);
    };
    std::snprintf(buf, sizeof buf, "%d个", m_model.GetMinuteCount());
    SetText(kStatMinutes, buf);
    price(kStatHigh, f.high);
    price(kStatStartPrice, f.start);
    price(kStatLow, f.low);
    price(kStatEndPrice, f.end);
    // For example, 300 at 10000 and 100 at 10200 give an amount of 4020000, and 4020000 * 0.001 /
    // 400 = 10.05. An index, or a span without volume, leaves the edit blank.
    if (f.amount > 0.0001 && !m_model.IsIndex() && f.volume > 0) {
        // The amount is in thousandths times volume: this is the price itself.
        std::snprintf(buf, sizeof buf, priceFormat, f.amount * 0.001 / f.volume);
        SetText(kStatAverage, buf);
    } else
        SetText(kStatAverage, "");
    // The sums are doubles and can exceed an int, where the conversion would be undefined, so they
    // are capped at the largest int first.
    auto volume = [](double v) { return std::string(FormatVolume(static_cast<int>(std::min(v, 2147483647.0)))); };
    SetText(kStatVolume, volume(f.volume));
    // The start price is the divisor, so without one the edit is cleared. A start of 10000 and an
    // end of 10250 give "0.25(2.50%)".
    if (f.start > 1) {
        std::snprintf(buf, sizeof buf, three ? "%.3f(%.2f%%)" : "%.2f(%.2f%%)", (f.end - f.start) * 0.001,
                      (f.end - f.start) * 100.0 / f.start);
        SetText(kStatRise, buf);
    } else {
        SetText(kStatRise, "");
    }
    if (f.low > 1) {
        // The swing is measured against the low, not the start: 10500 over 10000 gives 5.00.
        std::snprintf(buf, sizeof buf, "%.2f", (f.high - f.low) * 100.0 / f.low);
        SetText(kStatSwing, buf);
    } else {
        SetText(kStatSwing, "");
    }
    // The average is cut to a whole number: 1000 in 3 ticks shows 333.
    SetText(kStatPerTick, f.ticks > 0 ? FormatIntCString(static_cast<int>(f.volume / f.ticks), 0) : std::string());
    SetText(kStatInner, volume(f.sellVolume));
    SetText(kStatOuter, volume(f.buyVolume));
    std::snprintf(buf, sizeof buf, "%d个", f.ticks);
    SetText(kStatTicks, buf);
    auto big = [&](int id, double v, int count) {
        SetText(id, volume(v) + "[" + std::to_string(count) + "个]");
    };
    big(kStatBig, f.bigVolume, f.bigCount);
    big(kStatBigBuy, f.bigBuyVolume, f.bigBuyCount);
    big(kStatBigSell, f.bigSellVolume, f.bigSellCount);
    // 6.
    const std::vector<ZstPieSlice> slices = m_model.PieSlices();
    if (slices.empty()) {
        m_pie->hide();
    } else {
        // This runs on every refresh, so the old slices must go first or they would pile up. Only
        // the first tab gets this far, so show() cannot bring the pie up over the list or the
        // chart.
        m_pie->RemoveAllSlices();
        m_pie->show();
        for (const ZstPieSlice& s : slices)
            m_pie->AddSlice(s.fill, RGB(255, 255, 255), s.degrees, ConvertText(s.text.c_str()));
    }
}

// Rebuilds the whole list in the order the model gives, so an order chosen by a column click lasts
// only until the next refill.
void CZstStatDlg::FillBigTradeList()
{
    StockRecord* stock = m_model.Stock();
    if (!stock || !m_list)
        return;
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    m_list->setColumnCount(5);
    m_list->setHeaderLabels({StatShownText("方向"), StatShownText("成交价"), StatShownText("成交量"),
                             StatShownText("日期"), StatShownText("时间")});
    const int widths[5] = {60, 50, 70, 50, 60};
    // The widths are scaled by 5/4 in whole numbers to 75, 62, 87, 62 and 75, which is 361 of the
    // list's 378 pixels.
    for (int c = 0; c < 5; ++c)
        m_list->setColumnWidth(c, widths[c] * 5 / 4);
    const int decimals = m_model.Decimals();
    const auto& trades = m_model.BigTrades();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<int>(trades.size()));
    for (size_t i = 0; i < trades.size(); ++i) {
        const ZstBigTrade& b = trades[i];
        auto* item = new QTreeWidgetItem;
        // Flag 0 is an active buy and 1 an active sell; any other value counts as neutral.
        const int kind = b.tick.flag == 0 ? 0 : b.tick.flag == 1 ? 1 : 2;
        item->setText(0, StatShownText(kind == 0 ? "主买" : kind == 1 ? "主卖" : "中性"));
        item->setIcon(0, StatDirectionIcon(kind));
        // Holds the row's position; OnColumnClick writes it anew after sorting.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        char buf[32];
        std::snprintf(buf, sizeof buf, decimals == 2 ? "%-5.2f" : "%-5.3f",
                      static_cast<double>(PriceFromInt(stock, static_cast<uint32_t>(b.tick.price), decimals)));
        item->setText(1, QString::fromLatin1(buf));
        std::snprintf(buf, sizeof buf, "%d", b.tick.volume);
        item->setText(2, QString::fromLatin1(buf));
        // The date's last four digits are month and day: a number ending in 0315 gives "03/15".
        std::snprintf(buf, sizeof buf, "%02d/%02d", b.date / 100 % 100, b.date % 100);
        item->setText(3, QString::fromLatin1(buf));
        // The tick's time is in minutes of the day: 575 gives "09:35".
        std::snprintf(buf, sizeof buf, "%02d:%02d", b.tick.time / 60, b.tick.time % 60);
        item->setText(4, QString::fromLatin1(buf));
        rows.push_back(item);
    }
    // The items have no parent until now; here the tree takes ownership, and its next clear()
    // deletes them.
    m_list->addTopLevelItems(rows);
    m_list->setUpdatesEnabled(true);
}

void CZstStatDlg::OnColumnClick(int column)
{
    if (!m_list || column < 0 || column > 4)
        return;
    // Column 4 ascending is the initial state, so a first click on the time column already turns
    // it to descending.
    if (column == m_sortColumn) {
        m_ascending = !m_ascending;
    } else {
        m_sortColumn = column;
        m_ascending = true;
    }
    struct Row {
        // The key is encoded once per row rather than in each comparison.
        std::string key; // GBK for the text columns
        QTreeWidgetItem* item;
    };
    std::vector<Row> rows;
    while (m_list->topLevelItemCount() > 0) {
        // Taking an item hands its ownership to this function until it is added back below. Taking
        // from the front keeps the current order for the stable sort.
        QTreeWidgetItem* item = m_list->takeTopLevelItem(0);
        rows.push_back(Row{plat::EncodeText(936, item->text(column)), item});
    }
    // Equal keys keep their previous order, so sorting by time and then by date leaves the rows of
    // each date in time order.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return CompareBigTradeItems(a.key, b.key, m_sortColumn, m_ascending) < 0;
    });
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].item->setData(0, Qt::UserRole, static_cast<int>(i));
        m_list->addTopLevelItem(rows[i].item);
    }
}

void CZstStatDlg::OnChangeThreshold()
{
    BOOL ok = FALSE;
    const int value = GetDlgItemInt(kStatThresholdEdit, &ok);
    // Text that is not a number is passed as 0, which the model refuses like any value below 10,
    // so both cases end in the same message.
    const int result = m_model.ChangeThreshold(ok ? value : 0);
    if (result == 1) {
        AppMessageBox(GetSafeHwnd(), "门限值必须大于10!", MB_OK | MB_ICONERROR);
        // This changes only the edit; the model hears of the 10 when the button is pressed again.
        SetText(kStatThresholdEdit, "10");
    }
}

void CZstStatDlg::paintEvent(QPaintEvent* e)
{
    plat::Dialog::paintEvent(e);
    if (m_tab != 2 || !m_inited || m_chartRect.isEmpty())
        return;
    // The chart is drawn into an image with its origin at 0,0 and copied in one step, which avoids
    // flicker and spares the drawing code the dialog's offsets.
    QImage image(m_chartRect.size(), QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    {
        // The inner block ends the DC's life before the image is copied to the window.
        CDC dc(&image);
        DrawPriceVolumeChart(&dc, image.width(), image.height(), m_model);
    }
    QPainter p(this);
    p.drawImage(m_chartRect.topLeft(), image);
}
