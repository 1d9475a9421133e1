/*
 * Manages the certificate files kept in CertFolder(): shows the selected one's details and lets
 * the customer export, import, delete or change a password. Refresh rebuilds the combo box and
 * m_names together, so one index serves both, and ShowFields then reads the selected file. Export,
 * import and delete get their names from the list dialog and report success and failure counts;
 * import and delete also refresh. The selection is written to the settings file on leaving and
 * read back when no names are loaded.
 */
#include "trading/shell/certs/CertManagerDlg.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "platform/fs/FileFinder.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "trading/link/certs/CertStore.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/shell/certs/CertDialogs.h"
#include "trading/shell/certs/CertListDlg.h"
#include "trading/shell/certs/CertPasswordDlg.h"
#include "trading/shell/controls/DlgButton.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"

namespace {

// Drives both the creation of the detail rows and their clearing in Refresh. A new entry also
// needs a set call in ShowFields, or its value stays blank.
const struct {
    int id;
    const char* label;
} kFields[] = {
    {CCertManagerDlg::IDC_BROKER, "券    商:"}, {CCertManagerDlg::IDC_BRANCH, "营业部ID:"},
    {CCertManagerDlg::IDC_USER, "用 户 名:"},  {CCertManagerDlg::IDC_START, "起始日期:"},
    {CCertManagerDlg::IDC_END, "终止日期:"},   {CCertManagerDlg::IDC_ISSUER, "颁 发 者:"},
    {CCertManagerDlg::IDC_BITS, "RSA位 数:"},
};

std::string JoinedCertManagerDlg(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '\\')
        return folder + name;
    return folder + "\\" + name;
}

} // namespace

// A configured path wins; otherwise the file below the program folder is used. Reads and writes of
// the remembered certificate both come through here, so they agree on the file.
std::string CCertManagerDlg::SettingsFile()
{
    return g_clientConfig.newmodemIni.empty() ? plat::GetProgramFolder() + "V0002\\newmodem.ini"
                                              : g_clientConfig.newmodemIni;
}

CCertManagerDlg::CCertManagerDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(wtshell::DisplayText("证书管理"));
    setFixedSize(400, 330);
    m_list = PlaceDlgItem(new QComboBox(this), IDC_LIST, 20, 15, 360, 22);
    int y = 50;
    for (const auto& f : kFields) {
        auto* label = new QLabel(wtshell::DisplayText(f.label), this);
        label->setGeometry(20, y, 80, 20);
        auto* value = new QLabel(this);
        PlaceDlgItem(value, f.id, 105, y, 275, 20);
        // Seven rows start at 50, 76 and so on to 206, and the last ends at 226, above the status
        // line at 240. An eighth would run from 232 to 252 and overlap it.
        y += 26;
    }
    m_status = PlaceDlgItem(new CLinkStatic(this, 0, CLinkStatic::Kind::Link), IDC_STATUS, 20, 240, 360, 20);
    m_status->SetTextColour(RGB(0, 0, 255));
    auto button = [this](int id, const char* gbk, int x, int row) {
        auto* b = new CDlgButton(this);
        b->setText(wtshell::DisplayText(gbk));
        PlaceDlgItem(b, id, x, 265 + 30 * row, 85, 25);
        // Keeps Enter from pressing one of these buttons merely because it has the focus.
        b->setAutoDefault(false);
        return b;
    };
    QObject::connect(button(IDC_EXPORT, "导出证书", 20, 0), &QPushButton::clicked, this, [this] { OnExport(); });
    QObject::connect(button(IDC_IMPORT, "导入证书", 110, 0), &QPushButton::clicked, this, [this] { OnImport(); });
    QObject::connect(button(IDC_DELETE, "删除证书", 200, 0), &QPushButton::clicked, this, [this] { OnDelete(); });
    QObject::connect(button(IDC_CHANGE, "修改密码", 290, 0), &QPushButton::clicked, this,
                     [this] { OnChangePassword(); });
    button(IDCANCEL, "返  回", 290, 1);
    // activated fires for a choice by the user, not for setCurrentIndex, which is why Refresh
    // calls ShowFields itself.
    QObject::connect(m_list, &QComboBox::activated, this, [this](int) { ShowFields(); });
}

BOOL CCertManagerDlg::OnInitDialog()
{
    // The folder is created before Refresh searches it, so a first run starts with an empty list.
    plat::CreateDirectories(CertFolder());
    Refresh();
    m_status->SetWindowTextFromString(ConvertToBig5Text("就绪."));
    return TRUE;
}

// Gives the file name with its ".p12", unlike the names from the list dialog, or an empty string
// when nothing is selected.
std::string CCertManagerDlg::Selected() const
{
    const int i = m_list->currentIndex();
    return i >= 0 && i < int(m_names.size()) ? m_names[size_t(i)] : std::string();
}

QString CCertManagerDlg::FieldText(int id) const
{
    const auto* l = qobject_cast<QLabel*>(item(id));
    return l ? l->text() : QString();
}

// Rebuilds the list and picks the entry to show. The old selection has to be read before the
// clearing, because Selected depends on both the combo box and m_names. With no names loaded, the
// one saved in the settings is used instead.
void CCertManagerDlg::Refresh()
{
    std::string remembered;
    if (!m_names.empty()) {
        remembered = Selected();
    } else {
        char v[260] = {};
        GetPrivateProfileStringA("OTHER", "CERTI", "", v, sizeof(v), SettingsFile().c_str());
        remembered = v;
    }
    m_list->clear();
    m_names.clear();
    int chosen = -1;
    plat::FileFinder finder;
    bool more = finder.FindFile(CertFolder() + "*.p12");
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDirectory())
            continue;
        const std::string name = finder.GetFileName();
        const int r = FindCertificates(name, accountText.c_str(), nullptr);
        m_names.push_back(name);
        m_list->addItem(wtshell::DisplayText(name));
        // A result of 2 from FindCertificates for the account overrides the remembered name, and
        // the last such file wins. With a, b and c on disk, a remembered and 2 returned for b,
        // chosen goes from 0 to 1. A remembered name counts only while nothing is chosen.
        if (r == 2 || (chosen < 0 && name == remembered))
            chosen = int(m_names.size()) - 1;
    }
    if (m_names.empty()) {
        for (const auto& f : kFields)
            if (auto* l = qobject_cast<QLabel*>(item(f.id)))
                l->clear();
        return;
    }
    // With no match the first certificate is selected, so a list that is not empty always has a
    // selection.
    m_list->setCurrentIndex(chosen < 0 ? 0 : chosen);
    ShowFields();
}

void CCertManagerDlg::ShowFields()
{
    CertificateInfo info;
    if (!ReadCertificateFile(CertFolder() + Selected(), &info, nullptr, nullptr))
        return;
    auto set = [this](int id, const std::string& gbk) {
        if (auto* l = qobject_cast<QLabel*>(item(id)))
            l->setText(wtshell::DisplayText(gbk));
    };
    set(IDC_BROKER, info.brokerCode);
    set(IDC_BRANCH, info.branchId);
    set(IDC_USER, info.userName);
    set(IDC_START, CCertListDlg::DateText(info.startDate));
    set(IDC_END, CCertListDlg::DateText(info.endDate));
    set(IDC_ISSUER, info.issuer);
    set(IDC_BITS, std::to_string(info.keyBits));
}

void CCertManagerDlg::OnChangePassword()
{
    if (m_names.empty())
        return;
    RunRoutedDialog(CertDialogsOrTrace("change password"), &CertDialogs::ChangePassword, this,
                    [&](CChangeCertPwdDlg& dlg) { dlg.preselect = Selected(); });
}

std::string CCertManagerDlg::ChooseFolder(const char* title)
{
    CertDialogs* dialogs = CertDialogsOrTrace("folder");
    return dialogs ? dialogs->ChooseFolder(title, this) : std::string();
}

// The first format must take one %d and the second two, successes before failures; neither is
// checked against its arguments. Text beyond 159 bytes is cut off.
void CCertManagerDlg::Summary(const char* all, const char* some, int done, int failed)
{
    char text[160];
    if (failed == 0)
        std::snprintf(text, sizeof(text), all, done);
    else
        std::snprintf(text, sizeof(text), some, done, failed);
    ShowTradeMessageBox(text, "提示", 0, 64, 0);
}

void CCertManagerDlg::OnDelete()
{
    const std::vector<std::string> names = ChooseCerts(CCertListDlg::kDelete);
    if (names.empty())
        return;
    std::string question = "确实要删除证书:";
    // Names are joined by the enumeration mark and the last is followed by the question ending, so
    // a and b read "a、b吗?".
    for (size_t i = 0; i < names.size(); ++i) {
        question += names[i];
        question += i + 1 < names.size() ? "、" : "吗?";
    }
    if (ShowTradeMessageBox(question.c_str(), "删除证书", 1, 32, 0) != IDOK)
        return;
    char remembered[260] = {};
    GetPrivateProfileStringA("OTHER", "CERTI", "", remembered, sizeof(remembered), SettingsFile().c_str());
    int done = 0, failed = 0;
    for (const std::string& name : names) {
        // The name is checked before it becomes part of a path, and a refused name counts as a
        // failure like a failed deletion. The loop goes on with the remaining names.
        if (!IsSafeCertificateName(name) || !DeleteFileA((CertFolder() + name + ".p12").c_str())) {
            ++failed;
            continue;
        }
        ++done;
        // The setting stores the name with its extension, so ".p12" is added for the comparison.
        // Clearing it keeps the settings from pointing to a deleted file.
        if (name + ".p12" == remembered)
            WritePrivateProfileStringA("OTHER", "CERTI", "", SettingsFile().c_str());
    }
    // Runs before the summary, so the list is already up to date behind the message box. If the
    // selected certificate was deleted, its old name matches nothing and the choice falls to an
    // account match or the first entry.
    Refresh();
    Summary("成功删除%d个证书!", "删除过程有异常，成功%d次，失败%d次", done, failed);
}

void CCertManagerDlg::OnExport()
{
    const std::vector<std::string> names = ChooseCerts(CCertListDlg::kExport);
    if (names.empty())
        return;
    const std::string folder = ChooseFolder("请选择证书导出目录");
    if (folder.empty())
        return;
    CopyCerts(names, folder, true, "成功导出%d个证书!", "导出过程有异常，成功%d次，失败%d次");
}

void CCertManagerDlg::OnImport()
{
    // The folder comes first here, the reverse of OnExport, because the list dialog shows the
    // files of that folder.
    const std::string folder = ChooseFolder("请选择欲导入证书所在的目录");
    if (folder.empty())
        return;
    const std::vector<std::string> names = ChooseCerts(CCertListDlg::kImport, folder);
    if (names.empty())
        return;
    plat::CreateDirectories(CertFolder());
    CopyCerts(names, folder, false, "成功导入%d个证书!", "导入过程有异常，成功%d次，失败%d次");
    Refresh();
}

std::vector<std::string> CCertManagerDlg::ChooseCerts(int mode, const std::string& folder)
{
    // Only an import works with no certificate kept.
    if (mode != CCertListDlg::kImport && m_names.empty())
        return {};
    CCertListDlg list(this);
    list.mode = mode;
    list.folder = folder;
    if (RunCertList(list) != IDOK)
        return {};
    return list.chosenNames;
}

// Copies each certificate between the kept folder and the chosen one; outward selects the
// direction. One failure does not stop the rest: three names with one refused give done 2 and
// failed 1.
void CCertManagerDlg::CopyCerts(const std::vector<std::string>& names, const std::string& folder, bool outward,
                                const char* all, const char* some)
{
    int done = 0, failed = 0;
    for (const std::string& name : names) {
        const std::string kept = CertFolder() + name + ".p12";
        const std::string there = JoinedCertManagerDlg(folder, name + ".p12");
        const bool ok = IsSafeCertificateName(name) &&
                        CopyFileA((outward ? kept : there).c_str(), (outward ? there : kept).c_str(), FALSE);
        ok ? ++done : ++failed;
    }
    Summary(all, some, done, failed);
}

void CCertManagerDlg::OnCancel()
{
    if (!m_names.empty()) {
        // Keeps the path up to and including its last backslash, which is the folder of the
        // settings file. It must exist first, because writing a profile string does not create
        // folders.
        plat::CreateDirectories(SettingsFile().substr(0, SettingsFile().rfind('\\') + 1));
        // Saved with the extension, the form in which Refresh and OnDelete compare it. With no
        // certificates the earlier setting is left alone.
        WritePrivateProfileStringA("OTHER", "CERTI", Selected().c_str(), SettingsFile().c_str());
    }
    EndDialog(IDCANCEL);
}

void CCertManagerDlg::keyPressEvent(QKeyEvent* event)
{
    if (!ShowHelpForKey(event->key()))
        plat::Dialog::keyPressEvent(event);
}
