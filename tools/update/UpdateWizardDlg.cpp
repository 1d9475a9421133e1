/*
 * Shows the update in a dialog while a worker thread runs it. The first press of Next asks the
 * clients to close and starts the worker; the second releases its downloads. The worker's reports
 * arrive as window messages in OnMessage, which draws each step from the shared UpdateState. The
 * pause event holds the worker while a question is open. Ending a run needs an order: the cancel
 * flag is set, the pending send given up, the events released, and then the worker waited for,
 * since a late flag would let it carry on.
 */
#include "tools/update/UpdateWizardDlg.h"

#include "platform/wnd/ProgramWindows.h"
#include "platform/sys/SystemInfo.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "shared/files/FileUtil.h"
#include "tools/update/KelvamorApp.h"
#include "tools/update/UpdateHqHost.h"
#include "tools/update/UpdateHttp.h"
#include "tools/update/UpdateRun.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kClientWidth = 396;
constexpr int kClientHeight = 271;
// QRgb is red, green, blue while the platform's value is blue, green, red: FF E1 CC reversed gives
// CC E1 FF.
constexpr QRgb kWelcomeTextColour = 0xCCE1FF; // the platform's 0xFFE1CC
constexpr QRgb kFinishTextColour = 0xCCE0FF;  // the platform's 0xFFE0CC

// Fixed, status, detail and notes texts are converted before they show.
QString Shown(const std::string& gbk) { return plat::DecodeText(CP_BIG5, ConvertText(gbk.c_str())); }
// The list's paths and sizes show as they are. Its descriptions are the
// update list's GBK text like the release notes and are converted as they
// are (read as Big5 they showed undecoded).
QString AsListed(const std::string& bytes) { return plat::DecodeText(CP_ACP, bytes.c_str()); }

QFont HeadingFont()
{
    QFont f(QString::fromUtf16(u"細明體"));
    // A size in pixels, not points, keeps the text fitting the fixed pixel rectangles at other
    // screen resolutions.
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

// The wizard's pictures, drawn rather than shipped.
QPixmap SidePicture(int w, int h)
{
    QPixmap p(w, h);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(18, 52, 110));
    sky.setColorAt(1, QColor(84, 150, 214));
    g.fillRect(p.rect(), sky);
    // A screen with a download arrow above it.
    const QRectF screen(w * 0.18, h * 0.52, w * 0.64, w * 0.44);
    g.setPen(QPen(QColor(230, 240, 255), 2));
    g.setBrush(QColor(40, 80, 140));
    g.drawRoundedRect(screen, 4, 4);
    g.drawLine(QPointF(w * 0.5, screen.bottom()), QPointF(w * 0.5, screen.bottom() + 10));
    g.drawLine(QPointF(w * 0.35, screen.bottom() + 10), QPointF(w * 0.65, screen.bottom() + 10));
    QPainterPath arrow;
    // Positions are shares of the picture. At 120 by 244 the arrow starts near y 39, widens at 78
    // and ends at 112, above the screen's top edge near 127.
    const double cx = w * 0.5, top = h * 0.16, shaft = w * 0.12;
    arrow.moveTo(cx - shaft, top);
    arrow.lineTo(cx + shaft, top);
    arrow.lineTo(cx + shaft, top + h * 0.16);
    arrow.lineTo(cx + shaft * 2.2, top + h * 0.16);
    arrow.lineTo(cx, top + h * 0.30);
    arrow.lineTo(cx - shaft * 2.2, top + h * 0.16);
    arrow.lineTo(cx - shaft, top + h * 0.16);
    arrow.closeSubpath();
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(90, 200, 90));
    g.drawPath(arrow);
    return p;
}

QPixmap ArrowIcon(int size, QColor back)
{
    QPixmap p(size, size);
    // The corners outside the disc must be cleared, as a new pixmap's pixels are undefined.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(back);
    g.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    QPainterPath arrow;
    // The outline is given in fractions of the side, so the 16, 30, 32 and 34 pixel icons have the
    // same shape.
    const double s = size;
    arrow.moveTo(s * 0.40, s * 0.20);
    arrow.lineTo(s * 0.60, s * 0.20);
    arrow.lineTo(s * 0.60, s * 0.50);
    arrow.lineTo(s * 0.76, s * 0.50);
    arrow.lineTo(s * 0.50, s * 0.80);
    arrow.lineTo(s * 0.24, s * 0.50);
    arrow.lineTo(s * 0.40, s * 0.50);
    arrow.closeSubpath();
    g.setBrush(Qt::white);
    g.drawPath(arrow);
    return p;
}

QPixmap TitlePicture()
{
    QPixmap p(254, 30);
    p.fill(Qt::white);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 254, 0);
    band.setColorAt(0, QColor(40, 90, 170));
    band.setColorAt(1, QColor(255, 255, 255));
    g.fillRect(QRect(0, 12, 254, 6), band);
    g.drawPixmap(0, 0, ArrowIcon(30, QColor(40, 90, 170)));
    return p;
}

// Images of the file list and the caption's mark: 0 blank, 1 fetching,
// 2 finished, 3 failed.
std::vector<QPixmap> MarkImages()
{
    std::vector<QPixmap> images;
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    // An image's place in the vector is the number the worker sends, so the order must follow the
    // UPDATE_MARK values: UPDATE_MARK_DONE is 2 and must be the third image.
    images.push_back(blank);
    images.push_back(ArrowIcon(16, QColor(40, 110, 210)));
    QPixmap done(16, 16);
    done.fill(Qt::transparent);
    {
        QPainter g(&done);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(30, 150, 50), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
    }
    images.push_back(done);
    QPixmap failed(16, 16);
    failed.fill(Qt::transparent);
    {
        QPainter g(&failed);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        g.drawLine(4, 4, 12, 12);
        g.drawLine(12, 4, 4, 12);
    }
    images.push_back(failed);
    return images;
}

class PictureLabel : public QLabel {
public:
    PictureLabel(const QPixmap& pixmap, QWidget* parent) : QLabel(parent)
    {
        setPixmap(pixmap);
        setFixedSize(pixmap.size());
    }
};

// A white page that paints one heading in the bold font.
class WizardPage : public QWidget {
public:
    explicit WizardPage(QWidget* parent) : QWidget(parent)
    {
        // A child widget is not filled by default; without this, controls lying beneath a page
        // would show through it.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }
    void SetHeading(const QString& text, const QRect& where)
    {
        m_heading = text;
        m_where = where;
        update();
    }
    const QString& Heading() const { return m_heading; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_heading.isEmpty())
            return;
        QPainter g(this);
        g.setFont(HeadingFont());
        g.setPen(Qt::black);
        g.drawText(m_where, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_heading);
    }

private:
    QString m_heading;
    QRect m_where;
};

QPlainTextEdit* ReadOnlyText(QWidget* parent, const QRect& where, QRgb colour)
{
    auto* text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
    text->setGeometry(where);
    text->setFrameShape(QFrame::NoFrame);
    QPalette pal = text->palette();
    // A QColor built from a QRgb ignores the alpha byte, so these constants without one still
    // paint opaque.
    pal.setColor(QPalette::Base, QColor(colour));
    text->setPalette(pal);
    return text;
}

// "\r\n" of the texts as the edit's line breaks.
QString Lines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

std::string WelcomeText(const UpdateState& state)
{
    std::string text = std::string("\r\n   这个向导将指引你完成程序的升级。\r\n\r\n\r\n") + "   单击[下一步]将退出主程序,请手动关闭\r\n\r\n"
                       + " 同目录下其它正在运行的程序,这将使升级程\r\n\r\n" + " 序能够对相关文件进行升级操作。\r\n\r\n\r\n";
    // The program folder and the quote-host switch come from PrepareUpdateRun, which must have
    // run.
    if (state.fromQuoteHost) {
        UpdaterHostList hosts;
        ReadConnectCfg(nullptr, &hosts, (state.programFolder + "connect.cfg").c_str());
        // A primary index outside the list falls back to the first host; with no hosts the line
        // reads "[:0]".
        const int i = hosts.primary >= 0 && hosts.primary < hosts.count ? hosts.primary : 0;
        char where[128];
        std::snprintf(where, sizeof where, "   [%s:%d]\r\n\r\n", hosts.count > 0 ? hosts.addresses[i] : "",
                      hosts.count > 0 ? int(hosts.ports[i]) : 0);
        text += std::string("   从行情主站上进行升级。\r\n\r\n") + where;
    } else {
        text += "   从Web服务器上进行升级。\r\n\r\n\r\n\r\n";
    }
    return text;
}

std::string SizeInKb(int64_t bytes)
{
    char text[64];
    // 1536 bytes show as "1.5", and 51 bytes or fewer as "0.0".
    std::snprintf(text, sizeof text, "%.1f", double(bytes) / 1024.0);
    return text;
}

// The question a 401 or 407 brings to the dialog's thread.
struct CredentialsRequest {
    bool proxy = false;
    std::string where;
    std::string user;
    std::string password;
    bool answered = false;
};

// Runs on the worker's thread, where no widget may be made, so the question goes to the dialog as
// a message carrying a pointer to the request. The caller's name and password change only when the
// message was delivered and answered; a cancel or a declined question leaves them as they were.
bool AskFromWorker(UpdateState& state, bool proxy, const std::string& where, std::string& user, std::string& password)
{
    if (!state.dialog || !state.Wait())
        return false;
    CredentialsRequest request;
    request.proxy = proxy;
    request.where = where;
    bool delivered = false;
    plat::SendMessageCancellable(state.dialog, WM_UPDATE_CREDENTIALS, 0, reinterpret_cast<LPARAM>(&request),
                                 &state.sendCancel, &delivered);
    if (!delivered || !request.answered)
        return false;
    user = std::move(request.user);
    password = std::move(request.password);
    return true;
}

} // namespace

CUpdateWizardDlg::CUpdateWizardDlg(UpdateState& state, QWidget* parent) : plat::Dialog(parent), m_state(state)
{
    setWindowTitle(QString::fromUtf16(u"自動升級程序V1.02"));
    setWindowIcon(QIcon(ArrowIcon(32, QColor(40, 90, 170))));
    setFixedSize(kClientWidth, kClientHeight);
    // Pixmaps need the running GUI application, so they are made with the dialog and not as
    // statics.
    m_images = MarkImages();

    m_step = new QLabel(this);
    SetItemId(m_step, IDC_STEP);
    m_status = new QLabel(this);
    SetItemId(m_status, IDC_STATUS);
    m_fileBar = new QProgressBar(this);
    SetItemId(m_fileBar, IDC_FILE_PROGRESS);
    m_allBar = new QProgressBar(this);
    SetItemId(m_allBar, IDC_ALL_PROGRESS);
    for (QProgressBar* bar : {m_fileBar, m_allBar})
        bar->setTextVisible(false);
    m_list = new QTreeWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(16, 16));
    m_next = new QPushButton(Shown("下一步>"), this);
    SetItemId(m_next, IDC_NEXT);
    m_retry = new QPushButton(Shown("重試"), this);
    SetItemId(m_retry, IDC_RETRY);
    m_cancel = new QPushButton(Shown("取消"), this);
    SetItemId(m_cancel, IDCANCEL);
    // Return presses an auto-default button of a Qt dialog; this keeps a stray key from moving the
    // wizard on.
    for (QPushButton* b : {m_next, m_retry, m_cancel})
        b->setAutoDefault(false);
    m_line = new QFrame(this);
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    SetItemId(m_line, IDC_LINE);
    connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(m_retry, &QPushButton::clicked, this, [this] { OnRetry(); });

    // The pages, in the order they were made: finish, welcome, header band.
    auto* finish = new WizardPage(this);
    // The pages stop at y 244 and the buttons start at 247, so the button row stays visible under
    // them.
    finish->setGeometry(0, 0, 399, 244);
    new PictureLabel(SidePicture(120, 244), finish);
    auto* finishText = ReadOnlyText(finish, QRect(133, 47, 244, 187), kFinishTextColour);
    SetItemId(finishText, IDC_FINISH_TEXT);
    m_finish = finish;

    auto* welcome = new WizardPage(this);
    welcome->setGeometry(0, 0, 396, 244);
    new PictureLabel(SidePicture(120, 244), welcome);
    auto* title = new PictureLabel(TitlePicture(), welcome);
    title->move(125, 12);
    auto* welcomeText = ReadOnlyText(welcome, QRect(125, 46, 254, 187), kWelcomeTextColour);
    SetItemId(welcomeText, IDC_WELCOME_TEXT);
    m_welcome = welcome;

    auto* header = new WizardPage(this);
    header->setGeometry(0, 0, 396, 40);
    auto* headerPicture = new PictureLabel(ArrowIcon(34, QColor(40, 90, 170)), header);
    headerPicture->move(328, 3);
    header->SetHeading(Shown("下载升级文件"), QRect(QPoint(19, 13), QPoint(123, 27)));
    m_header = header;
}

CUpdateWizardDlg::~CUpdateWizardDlg()
{
    // A dialog destroyed without its close still lets its worker go.
    if (m_worker.joinable()) {
        // Destroying a std::thread that is still joinable ends the process, so the worker is
        // joined or detached here. The flag goes first: a worker woken by the events must already
        // see the cancel.
        m_state.cancelRequested = 1;
        m_state.sendCancel.Cancel();
        m_state.pause.Set();
        m_state.retry.Set();
        m_state.startDownload.Set();
        EndWorker();
    }
    if (m_state.dialog == GetSafeHwnd())
        m_state.dialog = nullptr;
}

BOOL CUpdateWizardDlg::OnInitDialog()
{
    raise();
    m_next->setGeometry(210, 247, 80, 21);
    m_retry->setGeometry(126, 247, 80, 21);
    m_cancel->setGeometry(297, 247, 80, 21);
    m_line->setGeometry(9, 241, kClientWidth - 18, 2);
    m_list->setGeometry(19, 63, 356, 123);
    // Set before the worker can start, since reports without a window go nowhere.
    m_state.dialog = GetSafeHwnd();

    for (QProgressBar* bar : {m_fileBar, m_allBar}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    if (!PrepareUpdateRun(m_state))
        OutputDebugStringA("Kelvamor: no private temporary folder; the update will fail");
    static_cast<QPlainTextEdit*>(item(IDC_WELCOME_TEXT))->setPlainText(Lines(Shown(WelcomeText(m_state))));
    m_stateMark = -1;
    m_state.startDownload.Reset();
    // With no worker yet this event must be set, or closing the welcome page would sit out the
    // waits in EndWorker.
    m_state.workerEnded.Set();

    m_list->setColumnCount(3);
    m_list->setHeaderLabels({Shown("下载文件"), Shown("大小(KB)"), Shown("文件说明")});
    m_list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    m_list->setColumnWidth(0, 130);
    m_list->setColumnWidth(1, 65);
    m_list->setColumnWidth(2, 140);
    m_list->clear();

    for (QWidget* w : {static_cast<QWidget*>(m_step), static_cast<QWidget*>(m_status), static_cast<QWidget*>(m_fileBar),
                       static_cast<QWidget*>(m_allBar), static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_retry),
                       static_cast<QWidget*>(m_line), m_finish, m_header})
        w->hide();
    m_welcome->show();
    m_welcome->raise();
    return TRUE;
}

void CUpdateWizardDlg::OnNext()
{
    // m_nextClicks is the wizard's position: 0 on the welcome page, 1 once the worker runs, 2 once
    // the downloads are released.
    if (m_nextClicks == 0) {
        // The clients close themselves, so their files can be replaced.
        plat::BroadcastRegisteredMessage(m_state.closeMessage, 0, 0);
        plat::BroadcastRegisteredMessage(m_state.tradingCloseMessage, 0, 0);
        m_welcome->hide();
        for (QWidget* w : {m_header, static_cast<QWidget*>(m_step), static_cast<QWidget*>(m_status),
                           static_cast<QWidget*>(m_fileBar), static_cast<QWidget*>(m_line)})
            w->show();
        m_header->raise();
        m_worker = std::thread([this] { UpdateWorkerThread(m_state); });
        // Step 2 enables the button again once the file list stands, so the downloads are not
        // released before it.
        m_next->setEnabled(false);
        m_nextClicks = 1;
    } else if (m_nextClicks == 1) {
        m_status->show();
        m_next->setEnabled(false);
        // The event keeps its signal until one wait takes it, so it does not matter whether the
        // worker is waiting yet.
        m_state.startDownload.Set();
        m_nextClicks = 2;
    } else {
        // The worker has no second download; this only releases a waiting one.
        m_state.downloadAllowed = 0;
        m_state.retry.Set();
    }
}

void CUpdateWizardDlg::OnRetry()
{
    m_retry->setEnabled(false);
    // Set before the event, so the worker that wakes finds the download allowed.
    m_state.downloadAllowed = 1;
    m_state.retry.Set();
}

void CUpdateWizardDlg::Step(int step)
{
    if (step == 1) {
        m_step->setText(Shown("下载并分析升级信息:"));
        m_step->adjustSize();
        m_step->move(39, 104);
        m_status->setText(Shown("正在下载升级信息文件,请稍候..."));
        m_status->adjustSize();
        m_status->move(11, 224);
        m_fileBar->setGeometry(40, 130, 322, 15);
    } else if (step == 2) {
        m_step->setText(Shown("需要更新的文件列表:"));
        m_step->adjustSize();
        m_step->move(20, 47);
        m_status->setText(Shown("正在下载升级文件，请稍侯..."));
        m_status->adjustSize();
        m_status->move(19, 227);
        m_status->hide();
        FillList();
        m_list->show();
        m_retry->show();
        m_retry->setEnabled(false);
        const QRect list = m_list->geometry();
        // QRect::bottom is the last row inside, hence the 1: the list ends at row 185, the file
        // bar starts at 190 and the all-files bar at 207.
        m_fileBar->setGeometry(list.left(), list.bottom() + 1 + 4, list.width(), 10);
        m_allBar->setGeometry(list.left(), m_fileBar->geometry().top() + 17, list.width(), 10);
        for (QProgressBar* bar : {m_fileBar, m_allBar}) {
            bar->setValue(0);
            bar->show();
        }
        m_next->setEnabled(true);
    }
    update();
}

void CUpdateWizardDlg::FillList()
{
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    if (m_state.perFileMode) {
        const std::string& folder = m_state.programFolder;
        // Rows follow the queue's order, because Mark takes an item's index in the queue as its
        // row.
        for (const UpdateItem& it : m_state.queue) {
            std::string path = it.localPath;
            // With the folder "C:\App\" the path "C:\App\bin\a.dll" is shown as "bin\a.dll"; a
            // path outside the folder is shown whole.
            if (!folder.empty() && path.compare(0, folder.size(), folder) == 0)
                path.erase(0, folder.size());
            auto* row = new QTreeWidgetItem(m_list, {AsListed(path), AsListed(SizeInKb(it.size)), Shown(it.description)});
            row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        }
    } else {
        const std::string description = m_state.queue.empty() ? std::string() : m_state.queue.front().description;
        auto* row = new QTreeWidgetItem(m_list, {AsListed(m_state.packageName), QString(), Shown(description)});
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_list->setUpdatesEnabled(true);
}

void CUpdateWizardDlg::Progress(int all, int current)
{
    // The -1 that means keep is tested before clamping, which would turn it into 0. A hidden bar
    // is left alone, so during step 1 only the file bar moves.
    if (all != -1 && m_allBar->isVisible())
        m_allBar->setValue(std::clamp(all, 0, 100));
    if (current != -1 && m_fileBar->isVisible())
        m_fileBar->setValue(std::clamp(current, 0, 100));
    // A package's size is not known when the list is filled, so each progress report writes the
    // current total into its single row.
    if (!m_state.perFileMode && m_list->topLevelItemCount() > 0)
        m_list->topLevelItem(0)->setText(1, AsListed(SizeInKb(m_state.totalSize)));
}

// The row selects the target: -1 the mark beside the caption, -2 the status line, -3 the buttons,
// 0 and up a row of the list. A number with no image removes the caption's mark but leaves a list
// row as it is.
void CUpdateWizardDlg::Mark(int image, int row)
{
    if (row == -1) {
        m_stateMark = image >= 0 && size_t(image) < m_images.size() ? image : -1;
        update();
    } else if (row == -2) {
        m_status->setText(Shown(m_state.statusText));
        m_status->adjustSize();
    } else if (row == -3) {
        // Image 0 means incomplete: Retry and Cancel work and Next does not. Another value turns
        // this round and hides Retry.
        const bool incomplete = image == 0;
        m_retry->setVisible(incomplete);
        m_retry->setEnabled(incomplete);
        m_next->setEnabled(!incomplete);
        m_cancel->setEnabled(incomplete);
    } else if (row >= 0 && row < m_list->topLevelItemCount() && image >= 0 && size_t(image) < m_images.size()) {
        m_list->topLevelItem(row)->setIcon(0, QIcon(m_images[size_t(image)]));
    }
}

void CUpdateWizardDlg::Finish()
{
    for (QWidget* w : {m_welcome, m_header, static_cast<QWidget*>(m_step), static_cast<QWidget*>(m_status),
                       static_cast<QWidget*>(m_retry), static_cast<QWidget*>(m_line), static_cast<QWidget*>(m_list),
                       static_cast<QWidget*>(m_fileBar), static_cast<QWidget*>(m_allBar)})
        w->hide();
    // The same button now confirms; OnCancel finds the run finished and asks nothing.
    m_cancel->setText(Shown("确定"));
    m_cancel->setEnabled(true);
    m_next->hide();
    auto* page = static_cast<WizardPage*>(m_finish);
    page->SetHeading(Shown(m_state.statusText), QRect(146, 15, 240, 20));
    const std::string detail = m_state.detailText.empty()
                                   ? std::string("升级成功!\r\n\r\n请点击[确定]重新启动客户端\r\n\r\n谢谢使用\r\n")
                                   : m_state.detailText;
    static_cast<QPlainTextEdit*>(item(IDC_FINISH_TEXT))->setPlainText(Lines(Shown(detail)));
    m_finish->show();
    m_finish->raise();
    m_stateMark = -1;
    update();
}

QString CUpdateWizardDlg::FinishHeading() const { return static_cast<WizardPage*>(m_finish)->Heading(); }

bool CUpdateWizardDlg::AskCredentials(LPARAM lParam)
{
    auto* request = reinterpret_cast<CredentialsRequest*>(lParam);
    // Holds the worker's next report while the question is open. Both answers pass the Set at the
    // end; without it the worker would wait for good.
    m_state.pause.Reset();
    QDialog ask(this);
    ask.setWindowTitle(Shown(request->proxy ? "代理服务器身份验证" : "服务器身份验证"));
    auto* layout = new QVBoxLayout(&ask);
    // This text is read as UTF-8, unlike the GBK texts that go through Shown.
    auto* where = new QLabel(QString::fromStdString(request->where), &ask);
    where->setWordWrap(true);
    layout->addWidget(where);
    auto* form = new QFormLayout;
    auto* user = new QLineEdit(&ask);
    auto* password = new QLineEdit(&ask);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(Shown("用户名:"), user);
    form->addRow(Shown("密码:"), password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    layout->addWidget(buttons);
    // The hook gets the box and its fields before the modal loop starts, since exec returns only
    // once the box is closed.
    if (onCredentialsAsked)
        onCredentialsAsked(ask, *user, *password);
    const bool ok = ask.exec() == QDialog::Accepted;
    if (ok) {
        // The entries live only in the request; they are never stored.
        request->user = user->text().toStdString();
        request->password = password->text().toStdString();
        // Marks an accepted box even when both fields are empty; AskFromWorker tests this and not
        // the texts.
        request->answered = true;
    }
    password->clear();
    m_state.pause.Set();
    return ok;
}

LRESULT CUpdateWizardDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_UPDATE_STEP:
        Step(int(wParam));
        return 0;
    case WM_UPDATE_PROGRESS:
        // The casts bring WPARAM(-1) back to the int -1 that Progress and Mark test for.
        Progress(int(wParam), int(lParam));
        return 0;
    case WM_UPDATE_NOTICE:
        // The box runs its own message loop inside this handler, so the worker is paused until it
        // is closed.
        m_state.pause.Reset();
        AppMessageBox(GetSafeHwnd(), m_state.statusText.c_str(), MB_ICONINFORMATION | MB_OK);
        m_state.pause.Set();
        return 0;
    case WM_UPDATE_MARK:
        Mark(int(wParam), int(lParam));
        return 0;
    case WM_UPDATE_FINISH:
        Finish();
        return 0;
    case WM_UPDATE_CREDENTIALS:
        return AskCredentials(lParam) ? 1 : 0;
    default:
        return plat::Dialog::OnMessage(message, wParam, lParam);
    }
}

void CUpdateWizardDlg::paintEvent(QPaintEvent* event)
{
    plat::Dialog::paintEvent(event);
    // The mark is painted on the dialog, not held by a widget, so a hidden caption must suppress
    // it as well.
    if (m_stateMark < 0 || size_t(m_stateMark) >= m_images.size() || !m_step->isVisible())
        return;
    QPainter g(this);
    const QRect caption = m_step->geometry();
    // right() is the caption's last column, so the mark starts after a gap of 40 pixels.
    g.drawPixmap(caption.right() + 1 + 40, caption.top() - 3, m_images[size_t(m_stateMark)]);
}

void CUpdateWizardDlg::EndWorker()
{
    // The worker runs on unless it is inside the install: that one is left
    // to finish or roll back, so the folder is never half replaced.
    bool ended = m_state.workerEnded.Wait(4000);
    // No limit here: as long as the install runs, the wait repeats every 100 ms. Outside the
    // install a worker gets 4 s and then 1 s more.
    while (!ended && m_state.installing)
        ended = m_state.workerEnded.Wait(100);
    if (!ended)
        ended = m_state.workerEnded.Wait(1000);
    if (!m_worker.joinable())
        return;
    if (ended) {
        m_worker.join();
    } else {
        // A detached worker may still use the state, so m_detached keeps the staged files and
        // makes RunUpdateWizard end the process.
        m_worker.detach();
        m_detached = true;
    }
}

void CUpdateWizardDlg::OnCancel()
{
    if (m_state.finished) {
        EndWorker();
    } else {
        // The worker is held while the question stands, and a No lets it go on where it was.
        m_state.pause.Reset();
        if (AppMessageBox(GetSafeHwnd(), "升级尚未完成,确认退出吗?", MB_ICONQUESTION | MB_YESNO) != IDYES) {
            m_state.pause.Set();
            return;
        }
        // Both flags are set before an event releases the worker, which tests for a cancel as soon
        // as it wakes.
        m_state.cancelRequested = 1;
        m_state.downloadAllowed = 0;
        // A report on its way gives up, so the worker cannot wait on us.
        m_state.sendCancel.Cancel();
        m_state.pause.Set();
        m_state.retry.Set();
        m_state.startDownload.Set();
        EndWorker();
    }
    // Staged files go once no worker reads them any more.
    if (!m_state.tempFolder.empty() && !m_detached)
        CFileUtil::DeleteTree(UpdateStagingFolder(m_state));
    // Read only after EndWorker, because the worker sets it near its end.
    if (m_state.restartClient)
        RestartClient(m_state);
    EndDialog(IDCANCEL);
}

int UpdateWorkerThread(UpdateState& state)
{
    state.finished = 0;
    state.result = 1;
    // OnInitDialog left this event set; uncleared, it would let EndWorker take a running worker
    // for an ended one.
    state.workerEnded.Reset();
    const int r = RunUpdate(state);
    state.result = r;
    // RunUpdateSteps leaves finished at 0 on some cancel paths, so it is set here for all of them.
    // The signal comes last, because the waiting dialog takes it as leave to join and clean up.
    state.finished = 1;
    state.workerEnded.Set();
    return r;
}

int RunUpdate(UpdateState& state) { return RunUpdateSteps(state, true); }

int RunUpdateWizard(UpdateState& state)
{
    bool detached = false;
    {
        CUpdateWizardDlg dlg(state);
        dlg.DoModal();
        detached = dlg.WorkerDetached();
    }
    // A cancel counts as 0 even when the worker had already stored a 1.
    const int r = state.cancelRequested ? 0 : state.result.load();
    if (detached) {
        // A worker that did not stop still uses the run's state: end the
        // process here rather than free what it holds.
        std::fflush(nullptr);
        // _Exit runs no destructors and need not flush streams, hence the flush before it. The
        // result is turned into an exit code: 1 becomes 0.
        std::_Exit(r ? 0 : 1);
    }
    return r;
}

int CUpdateWizardDialogs::RunWizard(UpdateState& state)
{
    return RunUpdateWizard(state);
}

bool CUpdateWizardDialogs::AskCredentials(UpdateState& state, bool proxy, const std::string& where,
                                          std::string& user, std::string& password)
{
    return AskFromWorker(state, proxy, where, user, password);
}
