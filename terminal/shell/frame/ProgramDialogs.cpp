/*
 * Two dialogs that ask for a program and answer through public fields. The caller sets the fields,
 * runs the dialog and reads the result after IDOK. The constructors build the widgets,
 * OnInitDialog fills them from the fields, and OnOK writes the answer back just before EndDialog,
 * so a cancelled dialog leaves the fields as they were. Configured text is GBK and passes through
 * ConvertText before it is shown.
 */
#include "terminal/shell/frame/ProgramDialogs.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/sys/Process.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// ConvertText takes the GBK bytes to the display script, whose bytes are then decoded as code page
// 950. Decoding the GBK text directly with 950 would give wrong characters.
QString DlgShown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// The size includes the terminator, so the default keeps at most 255 bytes of a value. The buffer
// starts zeroed and is returned up to its first NUL.
std::string DlgCfgText(const char* section, const char* key, const char* def, const std::string& file,
                       size_t size = 256)
{
    std::vector<char> buf(size, '\0');
    GetPrivateProfileStringA(section, key, def, buf.data(), static_cast<DWORD>(size), file.c_str());
    return buf.data();
}

} // namespace

// ---- Dialog 424 ----

CProgramPathDlg::CProgramPathDlg(QWidget* parent) : plat::Dialog(parent)
{
    setWindowTitle(QString::fromUtf16(u"程序路徑"));
    auto* grid = new QGridLayout(this);
    auto* prompt = new QLabel(this);
    SetItemId(prompt, IDC_PROMPT);
    grid->addWidget(prompt, 0, 0, 1, 2);
    m_edit = new QLineEdit(this);
    // This limit counts characters, while path is limited in GBK bytes; OnOK applies the byte
    // limit.
    m_edit->setMaxLength(kPathMax);
    m_edit->setMinimumWidth(300);
    SetItemId(m_edit, IDC_PATH);
    grid->addWidget(m_edit, 1, 0);
    auto* browse = new QPushButton(QString::fromUtf16(u"瀏覽..."), this);
    // Keeps Enter with the OK button even while the browse button has the focus.
    browse->setAutoDefault(false);
    SetItemId(browse, IDC_BROWSE);
    grid->addWidget(browse, 1, 1);
    QObject::connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    auto* ok = new QPushButton(QString::fromUtf16(u"確定"), this);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    SetItemId(ok, IDOK);
    SetItemId(cancel, IDCANCEL);
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    grid->addLayout(row, 2, 0, 1, 2);
}

BOOL CProgramPathDlg::OnInitDialog()
{
    // Replaces the constructor's title, because caption is set only after construction.
    setWindowTitle(DlgShown(caption.empty() ? "程序路径" : caption.c_str()));
    SetDlgItemText(IDC_PROMPT, ConvertText(prompt.c_str()));
    // The path is decoded as GBK without ConvertText: it names a file, and changing its script
    // would name another one.
    m_edit->setText(plat::DecodeText(936, path.substr(0, kPathMax).c_str()));
    return TRUE;
}

void CProgramPathDlg::OnOK()
{
    path = plat::EncodeText(936, m_edit->text());
    // 100 Chinese characters pass the edit's limit and need 200 bytes, which fits; 200 of them
    // need 400 bytes and are cut to 255.
    if (path.size() > static_cast<size_t>(kPathMax))
        path.resize(kPathMax);
    EndDialog(IDOK);
}

void CProgramPathDlg::OnBrowse()
{
    std::string chosen;
    // A chooser set by the caller takes the place of the file dialog. Either way an empty answer
    // means the user gave up, and the typed path stays.
    if (chooseFile) {
        chosen = chooseFile();
    } else {
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          QString::fromUtf16(u"外挂程序(*.exe)") + u" (*.exe)"_qs);
        chosen = file.toStdString();
    }
    if (!chosen.empty())
        m_edit->setText(QString::fromStdString(chosen));
}

// ---- Dialog 637 ----

CWtChooseDlg::CWtChooseDlg(std::string connectCfg, QWidget* parent) : plat::Dialog(parent), m_cfg(std::move(connectCfg))
{
    setWindowTitle(QString::fromUtf16(u"委托程序選擇"));
    auto* box = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QString::fromUtf16(u"程序描述")});
    m_list->setColumnWidth(0, 240);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    SetItemId(m_list, IDC_LIST);
    box->addWidget(m_list);
    box->addWidget(new QLabel(QString::fromUtf16(u"鼠標雙擊某行即可運行"), this));
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QString::fromUtf16(u"確定"), this);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    SetItemId(ok, IDOK);
    SetItemId(cancel, IDCANCEL);
    row->addWidget(ok);
    row->addWidget(cancel);
    box->addLayout(row);
    // A double click takes the same way out as the OK button, so both report the choice through
    // the current row.
    QObject::connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { OnOK(); });
}

BOOL CWtChooseDlg::OnInitDialog()
{
    m_list->clear();
    // With no WTPATH key the default comes back, which is not empty, so the main program still
    // gets its row. A key that is present but empty leaves the whole list empty.
    const std::string main = DlgCfgText("EXTERN", "WTPATH", "*****", m_cfg);
    if (!main.empty()) {
        QFileIconProvider icons;
        for (int i = 0;; ++i) {
            // Row 0 uses the bare key names, later rows add their number: WTPATH, WTPATH1,
            // WTPATH2.
            const std::string pathKey = i == 0 ? std::string("WTPATH") : "WTPATH" + std::to_string(i);
            const std::string nameKey = i == 0 ? std::string("WTNAME") : "WTNAME" + std::to_string(i);
            const std::string path = DlgCfgText("EXTERN", pathKey.c_str(), i == 0 ? "*****" : "", m_cfg);
            // The first gap ends the list: with WTPATH1 and WTPATH3 but no WTPATH2, the third is
            // not reached. Rows therefore have no holes, and a row's position equals its index.
            if (i > 0 && path.empty())
                break;
            const std::string name = DlgCfgText("EXTERN", nameKey.c_str(), "", m_cfg, 64);
            // Constructing the item with the list as parent appends it and gives the list
            // ownership, so clear() above frees the rows of an earlier run.
            auto* item = new QTreeWidgetItem(m_list);
            item->setText(0, DlgShown((" " + (name.empty() ? std::string("主委托程序") : name)).c_str()));
            item->setData(0, Qt::UserRole, i);
            const QFileInfo file(QString::fromStdString(plat::ToNativePath(plat::ProgramFilePath(path))));
            // A program that is not on disk still gets its row, with the generic file icon.
            item->setIcon(0, file.exists() ? icons.icon(file) : icons.icon(QFileIconProvider::File));
            // Tested after the row is added, so the list ends at index 1000 however long the file
            // is.
            if (i >= 1000)
                break;
        }
    }
    const int n = m_list->topLevelItemCount();
    // A remembered choice may exceed a list that has shrunk: 5 with three rows selects row 2. The
    // test for n keeps the clamp's upper bound from falling below 0.
    if (n > 0)
        m_list->setCurrentItem(m_list->topLevelItem(std::clamp(selected, 0, n - 1)));
    return TRUE;
}

void CWtChooseDlg::OnOK()
{
    QTreeWidgetItem* item = m_list->currentItem();
    // Without a current row, as in an empty list, OK does nothing and the dialog stays open.
    if (!item)
        return;
    selected = item->data(0, Qt::UserRole).toInt();
    EndDialog(IDOK);
}
