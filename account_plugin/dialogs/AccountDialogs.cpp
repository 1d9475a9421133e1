/*
 * Builds and runs the account dialogs: account details, a new customer, the backup target, the
 * parameters and a waiting notice. Constructors lay out the widgets, OnInitDialog loads the texts
 * where there are some, and the OnOK handlers settle the result before they end the dialog. Labels
 * are UTF-16 literals, while edit contents are converted to and from GBK, the encoding of the
 * records. Calls into the stores run under the module lock, which is released before a message box
 * opens. RegisterAccountDialogs ties three of the dialogs to their command numbers.
 */
#include "account_plugin/dialogs/AccountDialogs.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/dialogs/FileDialogEx.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/HoverTextButton.h"
#include "account_plugin/ui/PaneBase.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include "shared/TextConvert.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstring>

namespace moxavel {

namespace {

QString AccountText(const char16_t* text) { return QString::fromUtf16(text); }

// SetWindowText takes bytes here, so the caption is encoded as Big5 first; keep captions to
// characters Big5 has. The id is what tells the buttons apart, not the text.
CHoverTextButton* AccountButton(QWidget* parent, int id, const char16_t* text)
{
    auto* b = new CHoverTextButton(parent, id);
    b->SetWindowText(plat::EncodeText(CP_BIG5, AccountText(text)).c_str());
    b->setFixedSize(72, 24);
    return b;
}

CFlatEdit* AccountEdit(QWidget* parent, int id, bool readOnly, bool password = false)
{
    auto* e = new CFlatEdit(parent, id, WS_EX_CLIENTEDGE, readOnly ? ES_READONLY : 0);
    plat::Dialog::SetItemId(e, id);
    // The read-only state is given twice: as a style to the outer control and as a flag to the
    // inner Qt edit, which takes the typing.
    e->edit()->setReadOnly(readOnly);
    if (password)
        e->edit()->setEchoMode(QLineEdit::Password);
    e->setMinimumSize(200, 22);
    return e;
}

// GBK text of an edit as typed.
std::string AccountTyped(const CFlatEdit* e) { return plat::EncodeText(CP_GBK, e->edit()->text()); }

void AccountShow(CFlatEdit* e, const std::string& gbk) { e->edit()->setText(plat::DecodeText(CP_GBK, gbk.c_str())); }

// A field filled to its last byte has no terminator, so the length is bounded by size.
std::string AccountField(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void AccountButtons(QVBoxLayout* outer, QWidget* parent, const char16_t* ok, const char16_t* cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(AccountButton(parent, IDOK, ok));
    row->addWidget(AccountButton(parent, IDCANCEL, cancel));
    outer->addLayout(row);
}

} // namespace

std::string BackupFileName(const std::string& name)
{
    // The extension belongs to the file name: a "." in a folder is none.
    const size_t slash = name.find_last_of("\\/");
    // "D:\a.b\save" has the file part "save" and becomes "D:\a.b\save.his", while "save.txt" stays
    // as it is. An empty name would become ".his", so callers put in a default first.
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    return file.find('.') == std::string::npos ? name + ".his" : name;
}

// The account information.

CAccountInfoDlg::CAccountInfoDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(AccountText(u"個人帳戶管理"));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // The order of these rows must match the texts array in OnInitDialog, which fills the edits by
    // index.
    const struct {
        int id;
        const char16_t* label;
    } rows[5] = {{IDC_NAME, u"帳戶名："},
                 {IDC_RELAY, u"中繼名："},
                 {IDC_BRANCH, u"營業部描述："},
                 {IDC_ACCOUNT, u"資金賬號："},
                 {IDC_PATH, u"當前使用數據："}};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(AccountText(rows[i].label), this), i, 0);
        edits[i] = AccountEdit(this, rows[i].id, true);
        edits[i]->setMinimumWidth(300);
        grid->addWidget(edits[i], i, 1);
    }
    outer->addLayout(grid);
    AccountButtons(outer, this, u"確定", u"取消");
}

void CAccountInfoDlg::Fill()
{
    // Cleared first, so that each early return below leaves blanks and not the texts of an earlier
    // fill.
    accountName.clear();
    relayName.clear();
    branch.clear();
    capitalAccount.clear();
    journalPath.clear();
    CBrokerData* data = Module().data;
    if (!data || data->currentUser < 0)
        return;
    plat::CsLock lock(ModuleSync().sync);
    // The index is read again under the lock, since the check above ran without it.
    const int u = data->currentUser;
    const UserRecord* user = data->UserAt(u);
    if (!user)
        return;
    // The texts are copied out as strings, so the dialog can show them after the lock is released
    // without touching the records.
    accountName = AccountField(user->nickname, sizeof user->nickname);
    // Broker mode keeps no paths: the path stays empty there.
    if (const UserPathSet* paths = data->UserPathsAt(u))
        journalPath = paths->journal;
    CAccountStore* store = data->AccountStore();
    const std::vector<AccountRecord>* rows = store ? store->Accounts(user->id) : nullptr;
    // With two account rows only the indexes 0 and 1 pass. Otherwise the name and the path stay
    // filled, and the three account texts remain empty.
    if (!rows || user->currentAccount < 0 || user->currentAccount >= int(rows->size()))
        return;
    const AccountRecord& r = (*rows)[size_t(user->currentAccount)];
    relayName = AccountField(r.relay, sizeof r.relay);
    branch = AccountField(r.branch, sizeof r.branch);
    capitalAccount = AccountField(r.account, sizeof r.account);
}

BOOL CAccountInfoDlg::OnInitDialog()
{
    plat::Dialog::OnInitDialog();
    // Full opacity is set at the start because closing fades the window down to 0.
    SetWindowAlpha(GetSafeHwnd(), 0, 255, LWA_ALPHA);
    Fill();
    const std::string* texts[5] = {&accountName, &relayName, &branch, &capitalAccount, &journalPath};
    for (int i = 0; i < 5; ++i)
        AccountShow(edits[i], *texts[i]);
    return TRUE;
}

void CAccountInfoDlg::OnOK()
{
    // The fade must come before EndDialog, while the window still exists. Its first step sets
    // alpha 76 of 255, about 30 percent, and the last sets 0.
    FadeOutWindow(GetSafeHwnd());
    EndDialog(IDOK);
}

void CAccountInfoDlg::OnCancel()
{
    FadeOutWindow(GetSafeHwnd());
    EndDialog(IDCANCEL);
}

// Adding a customer.

CAddUserDlg::CAddUserDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(AccountText(u"用戶名稱："), this), 0, 0);
    grid->addWidget(userEdit = AccountEdit(this, IDC_USER, false), 0, 1);
    grid->addWidget(new QLabel(AccountText(u"密碼："), this), 1, 0);
    grid->addWidget(passwordEdit = AccountEdit(this, IDC_PASSWORD, false, true), 1, 1);
    grid->addWidget(new QLabel(AccountText(u"確認密碼："), this), 2, 0);
    grid->addWidget(confirmEdit = AccountEdit(this, IDC_CONFIRM, false, true), 2, 1);
    userEdit->edit()->setMaxLength(19);
    outer->addLayout(grid);
    AccountButtons(outer, this, u"增加", u"返回");
}

void CAddUserDlg::OnOK()
{
    const std::string name = AccountTyped(userEdit);
    const std::string password = AccountTyped(passwordEdit);
    const std::string confirm = AccountTyped(confirmEdit);
    // The passwords are compared before the store is touched. On a mismatch the dialog stays open,
    // with the entries kept for correction.
    if (password != confirm) {
        MessageBoxA(GetSafeHwnd(), ConvertText("密码不对!"), "QorW", MB_OK);
        return;
    }
    CBrokerData* data = Module().data;
    if (!data)
        return;
    // Declared outside the block so that the lock ends with AddUser. A message box runs until the
    // user answers, and holding the lock that long would block the other threads that need it.
    int added;
    {
        plat::CsLock lock(ModuleSync().sync);
        added = data->AddUser(name.c_str(), password.c_str());
    }
    // Only the answer 1 closes the dialog; after any other the user can change the name and try
    // again.
    if (added == 1) {
        EndDialog(IDOK);
        return;
    }
    MessageBoxA(GetSafeHwnd(), ConvertText("用户名重复!"), "QorW", MB_OK);
}

// The backup target.

CBackupDlg::CBackupDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(AccountText(u"備份數據"));
    auto* outer = new QVBoxLayout(this);
    defaultTarget = new QRadioButton(AccountText(u"備份到默認文件backup.his、backup.now"), this);
    SetItemId(defaultTarget, IDC_DEFAULT);
    chosenTarget = new QRadioButton(AccountText(u"備份到指定文件"), this);
    SetItemId(chosenTarget, IDC_CHOSEN);
    outer->addWidget(defaultTarget);
    outer->addWidget(chosenTarget);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(AccountText(u"文件名："), this));
    fileEdit = AccountEdit(this, IDC_FILE, false);
    fileRow->addWidget(fileEdit, 1);
    browse = new QPushButton(QStringLiteral("..."), this);
    SetItemId(browse, IDC_BROWSE);
    browse->setFixedWidth(28);
    fileRow->addWidget(browse);
    outer->addLayout(fileRow);
    encryptBox = new QCheckBox(AccountText(u"加密數據"), this);
    SetItemId(encryptBox, IDC_ENCRYPT);
    outer->addWidget(encryptBox);
    AccountButtons(outer, this, u"確定", u"取消");
    // The clicked signal comes from the user's action and not from setChecked. OnInitDialog can
    // therefore preset the default button without running OnTarget, which would overwrite fileName
    // with the edit's old content.
    QObject::connect(defaultTarget, &QRadioButton::clicked, this, [this] { OnTarget(); });
    QObject::connect(chosenTarget, &QRadioButton::clicked, this, [this] { OnTarget(); });
    QObject::connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

BOOL CBackupDlg::OnInitDialog()
{
    plat::Dialog::OnInitDialog();
    SetWindowAlpha(GetSafeHwnd(), 0, 255, LWA_ALPHA);
    // Nothing encrypts a backup: the box says so.
    encrypt = 0;
    encryptBox->setChecked(false);
    encryptBox->setEnabled(false);
    // The dialog starts on the default target, so the name field and the browse button stay
    // disabled until the other choice is clicked. A fileName set beforehand is still shown.
    target = 0;
    defaultTarget->setChecked(true);
    AccountShow(fileEdit, fileName);
    fileEdit->setEnabled(false);
    browse->setEnabled(false);
    return TRUE;
}

void CBackupDlg::TakeName() { fileName = AccountTyped(fileEdit); }

void CBackupDlg::OnTarget()
{
    // Both radio buttons lead here, so the state is read from the button and not from which one
    // was clicked.
    target = chosenTarget->isChecked() ? 1 : 0;
    TakeName();
    fileEdit->setEnabled(target == 1);
    browse->setEnabled(target == 1);
}

void CBackupDlg::OnBrowse()
{
    CFileDialogEx dialog(false, nullptr, "backup.his", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         "历史流水 (*.his)|*.his||", this);
    // A cancelled file dialog gives an empty path, and the name then becomes "backup.his" whatever
    // the edit held.
    const std::string path = dialog.DoModal() == IDOK ? dialog.GetPathName() : std::string();
    fileName = BackupFileName(path.empty() ? std::string("backup.his") : path);
    AccountShow(fileEdit, fileName);
}

void CBackupDlg::OnOK()
{
    // The choice and the name are read from the widgets once more, which catches text typed since
    // the last click.
    target = chosenTarget->isChecked() ? 1 : 0;
    TakeName();
    // The default has to be set before BackupFileName adds an extension. The name is completed for
    // either target, so the caller must look at target to know whether it was chosen.
    if (fileName.empty())
        fileName = "backup.his";
    fileName = BackupFileName(fileName);
    EndDialog(IDOK);
}

// The parameters.

CParamDlg::CParamDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(AccountText(u"參數設置"));
    auto* outer = new QVBoxLayout(this);
    // These two buttons are the whole content; the class adds no fields to the layout.
    AccountButtons(outer, this, u"OK", u"Cancel");
}

// Has a title above an empty strip and no buttons, so the layout offers the user nothing to
// answer.
CWaitDlg::CWaitDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(AccountText(u"重新導入數據，等待中..."));
    setFixedSize(280, 24);
}

void RegisterAccountDialogs()
{
    // The handlers capture this by value because they can run after this function has returned.
    // Each one builds its dialog on the stack, so it is destroyed as soon as DoModal has given its
    // result.
    auto parentOf = [](HWND owner) -> QWidget* { return HostWidget(owner); };
    RegisterPluginDialog(32794, [parentOf](HWND owner) {
        CAccountInfoDlg dialog(parentOf(owner));
        return dialog.DoModal();
    });
    RegisterPluginDialog(32799, [parentOf](HWND owner) {
        CAddUserDlg dialog(parentOf(owner));
        return dialog.DoModal();
    });
    RegisterPluginDialog(32800, [parentOf](HWND owner) {
        CParamDlg dialog(parentOf(owner));
        return dialog.DoModal();
    });
}

} // namespace moxavel
