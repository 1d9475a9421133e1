/*
 * Measures the quote hosts and lets the user pick one. OnInitDialog lists the hosts untested and
 * starts the test shortly after; OnStartTest runs it and FillResults replaces the rows. Each row
 * carries the host's index in the host list as item data, and OnUseSelected returns that index
 * through m_chosen with IDOK. The report exports the list as it stands, tested or not.
 */
#include "terminal/linkdlg/hosts/SpeedTestDlg.h"

#include "platform/fs/Path.h"
#include "platform/desktop/OpenUrl.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/view/ListExport.h"
#include "terminal/link/hosts/HostProbe.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

QString ShownSpeedTestDlg(const char* gbk)
{
    return plat::DecodeText(950, ConvertText(gbk));
}

// The list's two pictures: 1 a host that answered, 2 one not tested or
// not answering.
QIcon HostIcon(int which)
{
    // The circle is centred in the picture: 2.5 plus half of 11 is 8, the middle of 16.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(which == 1 ? QColor(0, 160, 60) : QColor(200, 40, 40));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pm);
}

std::string HostName(const HostList& l, int i)
{
    // The length is bounded by the slot size, so a name that fills its slot without a closing zero
    // is still read correctly.
    return std::string(l.name[i], strnlen(l.name[i], kHostTextSize));
}

} // namespace

CSpeedTestDlg::CSpeedTestDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"主站測速"_qs);
    auto* box = new QVBoxLayout(this);
    m_tab = new QTabBar(this);
    SetItemId(m_tab, IDC_TAB);
    box->addWidget(m_tab);
    m_list = plat::ReportList(this, IDC_LIST, true);
    m_list->setMinimumSize(470, 220);
    box->addWidget(m_list);
    m_status = new QLabel(this);
    SetItemId(m_status, IDC_STATUS);
    box->addWidget(m_status);
    auto* row = new QHBoxLayout;
    auto button = [&](int id, const char16_t* text) {
        auto* b = new QPushButton(QString::fromUtf16(text), this);
        SetItemId(b, id);
        row->addWidget(b);
        return b;
    };
    auto* start = button(IDC_START, u"開始測試");
    auto* report = button(IDC_REPORT, u"生成報告");
    row->addStretch(1);
    auto* use = button(IDC_USE, u"登錄");
    auto* back = button(IDC_BACK, u"返回");
    box->addLayout(row);
    connect(start, &QPushButton::clicked, this, [this] { OnStartTest(); });
    connect(report, &QPushButton::clicked, this, [this] { OnReport(); });
    connect(use, &QPushButton::clicked, this, [this] { OnUseSelected(); });
    connect(back, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnUseSelected(); });
}

// A list supplied by the opener takes precedence; otherwise the program's first quote host list is
// used. The untested rows, the test and the results all go through here, so their indexes refer to
// the same list.
const HostList& CSpeedTestDlg::Hosts() const
{
    return hosts ? *hosts : TheQuoteHostList(0);
}

BOOL CSpeedTestDlg::OnInitDialog()
{
    // Clears what an earlier run left, so a cancelled dialog does not report an old choice.
    m_chosen = -1;
    m_tested = false;
    m_results.clear();
    while (m_tab->count())
        m_tab->removeTab(0);
    m_tab->addTab(ShownSpeedTestDlg("行情主站测速"));
    m_tab->setCurrentIndex(0);
    const char* columns[] = {"主站名称", "权重", "网络延时(ms)", "主站负载(%)", "综合值"};
    const int widths[] = {155, 40, 85, 80, 90};
    QStringList labels;
    for (const char* c : columns)
        labels << ShownSpeedTestDlg(c);
    m_list->setColumnCount(5);
    m_list->setHeaderLabels(labels);
    for (int i = 0; i < 5; ++i)
        m_list->setColumnWidth(i, widths[i]);
    m_list->header()->setStretchLastSection(false);
    FillUntested();
    // Replaces the caption given in the constructor.
    SetDlgItemText(IDC_USE, ConvertText("使用所选"));
    // The test runs once the dialog is on the screen.
    QTimer::singleShot(100, this, [this] {
        // Not when it was closed before the first tick.
        if (!m_tested && isVisible())
            OnStartTest();
    });
    return TRUE;
}

void CSpeedTestDlg::FillUntested()
{
    m_list->clear();
    const HostList& l = Hosts();
    // Keeps the row count between 0 and the number of hosts a test can probe: a count of -1 gives
    // no rows, and one above kMaxHostProbes is cut to it.
    const int n = std::min<int>(std::max<int>(l.count, 0), kMaxHostProbes);
    for (int i = 0; i < n; ++i) {
        auto* it = new QTreeWidgetItem(m_list);
        it->setText(0, ShownSpeedTestDlg(HostName(l, i).c_str()));
        it->setIcon(0, HostIcon(2));
        it->setText(1, QString::number(l.weight[i]));
        for (int c = 2; c < 5; ++c)
            it->setText(c, u"...."_qs);
        // Here row and index agree, but readers must take the stored index, since FillResults
        // follows the order of the results.
        it->setData(0, Qt::UserRole, i);
    }
}

void CSpeedTestDlg::OnStartTest()
{
    // Set before the test, so the delayed start from OnInitDialog does nothing when the user has
    // already pressed the button.
    m_tested = true;
    EnableItem(IDC_START, false);
    m_tab->setEnabled(false);
    SetDlgItemText(IDC_START, ConvertText("测试中.."));
    SetDlgItemText(IDC_STATUS, ConvertText("请您耐心等待测试结果..."));
    // Draws the waiting texts at once. The test is called directly from this handler, so an
    // ordinary queued repaint could wait until it is over.
    repaint();

    m_results = RunSpeedTest(Hosts(), timings);
    FillResults();

    EnableItem(IDC_START, true);
    m_tab->setEnabled(true);
    SetDlgItemText(IDC_START, ConvertText("开始测试"));
    SetDlgItemText(IDC_STATUS, "");
    // Selects the first result, so that the use button and the Enter key have a row to act on; an
    // empty host list is left without a selection.
    if (m_list->topLevelItemCount() > 0) {
        m_list->setCurrentItem(m_list->topLevelItem(0));
        m_list->setFocus();
    }
}

void CSpeedTestDlg::FillResults()
{
    m_list->clear();
    const HostList& l = Hosts();
    // Rows follow m_results, whose order need not be that of the host list. Name, weight and reply
    // time are therefore looked up with e.host and not with the row number.
    for (const SpeedTestEntry& e : m_results) {
        auto* it = new QTreeWidgetItem(m_list);
        it->setData(0, Qt::UserRole, e.host);
        it->setText(0, ShownSpeedTestDlg(HostName(l, e.host).c_str()));
        it->setText(1, QString::number(l.weight[e.host]));
        // A host that did not answer keeps its name and weight but gets dashes and a failure text,
        // as it has no measured values to show.
        if (!e.answered()) {
            it->setIcon(0, HostIcon(2));
            it->setText(2, u"--"_qs);
            it->setText(3, u"--"_qs);
            it->setText(4, ShownSpeedTestDlg("连接失败"));
            continue;
        }
        it->setIcon(0, HostIcon(1));
        it->setText(2, QString::number(g_HostProbeResults[e.host].replyMs));
        it->setText(3, QString::number(e.load));
        char score[64];
        // The score is cut to a whole number and the rating text follows without a space; snprintf
        // keeps both within the buffer.
        std::snprintf(score, sizeof score, "%d%s", int(e.score), SpeedTestRating(e.score));
        it->setText(4, ShownSpeedTestDlg(score));
    }
}

void CSpeedTestDlg::OnUseSelected()
{
    QTreeWidgetItem* it = m_list->currentItem();
    // The current item may be unselected, so both are tested before a host is taken. An untested
    // or failed host is accepted too.
    if (!it || !it->isSelected()) {
        AppMessageBox(GetSafeHwnd(), "请在列表中选择合适的主站登录!", MB_ICONERROR);
        return;
    }
    m_chosen = it->data(0, Qt::UserRole).toInt();
    EndDialog(IDOK);
}

void CSpeedTestDlg::OnReport()
{
    std::string path;
    // When the opener supplies chooseReportFile it takes the place of the file dialog; openReport
    // does the same for opening the result.
    if (chooseReportFile) {
        path = chooseReportFile();
    } else {
        const QString filter = ShownSpeedTestDlg("文本文件(*.txt)") + u";;"_qs + ShownSpeedTestDlg("所有文件(*.*)");
        const QString chosen = QFileDialog::getSaveFileName(this, QString(), QString(), filter);
        if (!chosen.isEmpty()) {
            QString file = chosen;
            if (!file.contains(u'.'))
                file += u".txt"_qs;
            path = file.toStdString();
        }
    }
    // An empty path means the choice was cancelled, and nothing is written.
    if (path.empty())
        return;
    if (!ExportListCtrlToText(m_list->model(), plat::ToWinPath(path)))
        return;
    // Asked only after a successful export; any answer but OK keeps the file and leaves it
    // unopened.
    if (AppMessageBox(GetSafeHwnd(), "导出成功,是否打开此文件?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    if (openReport)
        openReport(path);
    else
        plat::OpenUrl(plat::ToWinPath(path));
}
