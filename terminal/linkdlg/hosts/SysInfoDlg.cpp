/*
 * Turns a snapshot of connection facts into label and value rows and shows them in a two-column
 * list. BuildSysInfoRows decides which rows exist and words their values without touching a
 * widget; OnInitDialog converts the finished rows for display and gives each its icon. The rows
 * are built once, so facts must be filled in before the dialog is initialised. The notice button
 * leaves through OnViewNotice, which hands the choice to a callback and closes the dialog.
 */
#include "terminal/linkdlg/hosts/SysInfoDlg.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/TextConvert.h"
#include "terminal/link/download/LocalDayRange.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdarg>
#include <cstdio>

namespace {

// The final decode reads code page 950, so the GBK text has to pass through ConvertText first;
// decoding the GBK bytes directly would show wrong characters.
QString ShownSysInfoDlg(const std::string& gbk)
{
    return plat::DecodeText(950, ConvertText(gbk.c_str()));
}

// The attribute lets the compiler check the arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // Longer results are cut to 511 bytes; vsnprintf still terminates them.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Connected(const SysInfoLink& l)
{
    return l.connected ? Format("连接%s[%d]", l.address.c_str(), l.port) : std::string("没有连接主站");
}

// Icon 1 gives a blue square, any other number a yellow one.
QIcon RowIcon(int which)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(which == 1 ? QColor(40, 110, 210) : QColor(230, 180, 40));
    p.drawRect(QRect(3, 3, 9, 9));
    return QIcon(pm);
}

} // namespace

// Returned by reference, so a change a caller makes to the table shows in the next
// BuildSysInfoRows.
std::vector<std::string>& OrderedItemNames()
{
    static std::vector<std::string> names = {"研究报告"};
    return names;
}

std::vector<SysInfoRow> BuildSysInfoRows(const SysInfoFacts& f)
{
    std::vector<SysInfoRow> rows;
    auto add = [&](const char* label, const std::string& value, int icon) { rows.push_back({label, value, icon}); };
    add("程序名", f.programTitle, 0);
    add("程序启动时间", Format("%08d %s", f.startDate, f.startTime.c_str()), 0);
    if (f.relayOn)
        add("绿色通道", "代理服务已开启", 1);
    if (f.quote.connected)
        add("行情主站", f.quote.name, 1);
    add("行情地址", Connected(f.quote), 1);
    if (f.quote.connected)
        add("行情连接时间", Format("%08d %s", f.quote.date, f.quote.time.c_str()), 1);
    // An enabled link gets its address row even while disconnected; the time row needs a
    // connection.
    if (f.info.enabled) {
        add("资讯系统", Connected(f.info), 1);
        if (f.info.connected)
            add("资讯连接时间", Format("%08d,%s", f.info.date, f.info.time.c_str()), 1);
    }
    if (f.ext.enabled) {
        add("扩展行情主站", Connected(f.ext), 0);
        if (f.ext.connected)
            add("扩展行情连接时间", Format("%08d,%s", f.ext.date, f.ext.time.c_str()), 0);
    }
    // The callback is tested as well, because calling an empty std::function throws.
    if (f.integratedTrading && f.tradingStatus) {
        std::string address;
        int port = 0;
        const int status = f.tradingStatus(&address, &port);
        std::string value = "交易未登录";
        // Locked is tested before logged in, so status 3 (both bits) shows as locked.
        if (status & 2)
            value = Format("已锁定 连接%s[%d]", address.c_str(), port);
        else if (status & 1)
            value = Format("已登录 连接%s[%d]", address.c_str(), port);
        add("交易系统", value, 1);
    }
    // The default level of -1 drops the branch and ordered-item rows too.
    if (f.integratedTrading && f.userLevel >= 0 && f.userLevel <= 9) {
        add("用户等级", Format("[%d]级 %s", f.userLevel, f.userLevelName.c_str()), 0);
        if (f.branchOption)
            add("营业部ID", f.branchId ? Format("[%04d]", f.branchId) : std::string("[未记录]"), 0);
        if (f.orderedItems) {
            const std::vector<std::string>& names = OrderedItemNames();
            std::string value;
            // i = 0 tests 0x80000000, i = 1 tests 0x40000000. The limit of 32 keeps the shift
            // defined if the table grows.
            for (size_t i = 0; i < 32 && i < names.size(); ++i)
                if (f.orderedItems & (0x80000000u >> i))
                    value += names[i] + " ";
            add("单独订购", value, 0);
        }
    }
    int32_t first = 0;
    const int32_t last = GetDayFileDateRange(1, "000001", &first);
    // A last date of zero means there is no local day data.
    add("本地完整日线数据", last ? Format("%ld-%ld", long(first), long(last)) : std::string("无本地日线"), 1);
    return rows;
}

CSysInfoDlg::CSysInfoDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"信息"_qs);
    auto* box = new QVBoxLayout(this);
    m_list = plat::ReportList(this, IDC_LIST, true);
    m_list->setMinimumSize(390, 260);
    box->addWidget(m_list);
    auto* row = new QHBoxLayout;
    auto* notice = new QPushButton(u"查看通告"_qs, this);
    SetItemId(notice, IDC_NOTICE);
    auto* close = new QPushButton(u"關閉"_qs, this);
    SetItemId(close, IDCANCEL);
    row->addWidget(notice);
    row->addStretch(1);
    row->addWidget(close);
    box->addLayout(row);
    connect(notice, &QPushButton::clicked, this, [this] { OnViewNotice(); });
}

BOOL CSysInfoDlg::OnInitDialog()
{
    ShowItem(IDC_NOTICE, facts.urgentNotice);
    // Clearing first keeps a repeated initialisation from doubling the rows.
    m_list->clear();
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({ShownSysInfoDlg("栏目"), ShownSysInfoDlg("状态")});
    m_list->setColumnWidth(0, 120);
    m_list->setColumnWidth(1, 250);
    m_list->header()->setStretchLastSection(false);
    for (const SysInfoRow& r : BuildSysInfoRows(facts)) {
        auto* it = new QTreeWidgetItem(m_list);
        it->setText(0, ShownSysInfoDlg(r.label));
        it->setText(1, ShownSysInfoDlg(r.value));
        it->setIcon(0, RowIcon(r.icon));
    }
    return TRUE;
}

// With 5 information items the callback receives kind 2 and "75". It runs while the dialog is
// still open, and the dialog closes even when no callback is set.
void CSysInfoDlg::OnViewNotice()
{
    if (runGenieChoice)
        runGenieChoice(2, std::to_string(infoItemCount + 70));
    EndDialog(IDCANCEL);
}
