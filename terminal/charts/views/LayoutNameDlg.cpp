/*
 * Asks for the name, short file name and shortcut under which a screen layout is saved, and checks
 * them against the layouts already stored. OnInitDialog fills the boxes from the name and fileName
 * members, so these must be set beforehand. While the user types a name, the file name is derived
 * from it again. OnOK reads the boxes back into the members and either closes the dialog or shows
 * an error and leaves it open. Texts are held as GBK bytes and converted only at the edit boxes.
 */
#include "terminal/charts/views/LayoutNameDlg.h"

#include "shared/controls/FilterEdit.h"
#include "shared/controls/LinkStatic.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/market/StockDataStore.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/TextConvert.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <strings.h>

namespace {

// Cuts a GBK text to at most n bytes without splitting a character.
std::string LayoutNameCut(const std::string& s, size_t n)
{
    size_t i = 0;
    while (i < s.size()) {
        // A byte from 0x81 up starts a two-byte character unless it is the last byte. With n = 5,
        // three such characters (6 bytes) are cut to 4 bytes, not 5.
        const size_t w = static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size() ? 2 : 1;
        if (i + w > n)
            break;
        i += w;
    }
    return s.substr(0, i);
}

std::string LayoutNameTrim(std::string s)
{
    const size_t a = s.find_first_not_of(" \t");
    // Text made only of blanks becomes empty, so OnOK reports it as missing.
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

} // namespace

CLayoutNameDlg::CLayoutNameDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"保存版面"_qs);
    auto* box = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    m_name = new QLineEdit(this);
    SetItemId(m_name, IDC_NAME);
    // This limit counts characters, while ReadEdits applies the same number to GBK bytes, so a
    // long Chinese name can still be shortened there.
    m_name->setMaxLength(kMaxName);
    m_file = new CFilterEdit(this, IDC_FILE);
    m_file->m_nMode = 4;
    m_file->setMaxLength(kMaxFile);
    m_shortcut = new QLineEdit(this);
    SetItemId(m_shortcut, IDC_SHORTCUT);
    m_shortcut->setMaxLength(kMaxShortcut);
    form->addRow(u"中文名稱"_qs, m_name);
    form->addRow(u"存盤簡稱"_qs, m_file);
    form->addRow(u"快捷鍵"_qs, m_shortcut);
    box->addLayout(form);
    m_message = new CLinkStatic(this, IDC_MESSAGE);
    m_message->EnableLink(FALSE);
    m_message->setMinimumHeight(20);
    box->addWidget(m_message);
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs).row);
    connect(m_name, &QLineEdit::textChanged, this, [this] { OnNameChange(); });
    resize(300, 170);
}

BOOL CLayoutNameDlg::OnInitDialog()
{
    const std::vector<CustomLayoutEntry>& list = CustomLayoutList();
    const int free = list.empty() ? 1 : GetFreeLayoutNumber();
    // When no number is free the shortcut starts empty, and OnOK refuses it until the user enters
    // one.
    shortcut = free > 0 ? "." + FormatThreeDigitNumber(free) : std::string();
    // A layout saved before under this name and file keeps its shortcut. Its index is remembered
    // so that the later duplicate checks skip it. If several match, the last one wins.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name && (list[i].title == fileName || list[i].fileTitle == fileName)) {
            shortcut = list[i].shortcut;
            index = static_cast<int>(i);
        }
    // setText also fires textChanged. Without this flag, filling in the name would replace
    // fileName before it reaches its own box.
    m_filling = true;
    m_name->setText(plat::DecodeText(CP_GBK, name.c_str()));
    m_file->setText(plat::DecodeText(CP_GBK, fileName.c_str()));
    m_shortcut->setText(QString::fromLatin1(shortcut.c_str()));
    m_filling = false;
    return TRUE;
}

void CLayoutNameDlg::OnNameChange()
{
    if (m_filling)
        return;
    const std::string typed = plat::EncodeText(CP_GBK, m_name->text());
    // Every change of the name overwrites the file box, including anything typed there by hand.
    fileName = GetPinyinInitials(typed.c_str(), 5);
    m_file->setText(plat::DecodeText(CP_GBK, fileName.c_str()));
}

void CLayoutNameDlg::ReadEdits()
{
    // Trimming comes before cutting, so leading blanks do not use up the byte limit.
    name = LayoutNameCut(LayoutNameTrim(plat::EncodeText(CP_GBK, m_name->text())), kMaxName);
    fileName = LayoutNameCut(LayoutNameTrim(plat::EncodeText(CP_GBK, m_file->text())), kMaxFile);
    shortcut = LayoutNameTrim(m_shortcut->text().toLatin1().toStdString());
}

void CLayoutNameDlg::ShowError(const char* gbk)
{
    message = gbk;
    m_message->SetTextColour(RGB(255, 0, 0));
    m_message->SetWindowText(ConvertText(gbk));
    m_message->update();
}

// Returns an empty string on success and the error text otherwise. The number member is set only
// on success.
std::string CLayoutNameDlg::CheckShortcut()
{
    if (shortcut.size() != 4)
        return "快捷命令长度不匹配!格式为.0??";
    if (shortcut[0] != '.')
        return "快捷命令格式错误!格式为.0??";
    int value = 0;
    for (size_t i = 1; i < 4 && shortcut[i] >= '0' && shortcut[i] <= '9'; ++i)
        value = value * 10 + (shortcut[i] - '0');
    // For example, ".012" gives 12 and passes, while ".000" and ".100" fall outside the range.
    if (value < 1 || value > 99)
        return "快捷命令数字范围不对!格式为.0??";
    const std::vector<CustomLayoutEntry>& list = CustomLayoutList();
    for (size_t i = 0; i < list.size(); ++i)
        if (static_cast<int>(i) != index && list[i].number == value)
            return "已有版面用此快捷命令!";
    number = value;
    return std::string();
}

void CLayoutNameDlg::OnOK()
{
    ReadEdits();
    if (shortcut.empty()) {
        ShowError("快捷命令为空，请重新输入！");
        return;
    }
    const std::vector<CustomLayoutEntry>& list = CustomLayoutList();
    for (size_t i = 0; i < list.size(); ++i) {
        if (static_cast<int>(i) == index)
            continue;
        // Entries without a fileTitle are compared by title. Case is ignored, so "ABC" clashes
        // with "abc".
        const std::string& other = list[i].fileTitle.empty() ? list[i].title : list[i].fileTitle;
        if (!fileName.empty() && strcasecmp(other.c_str(), fileName.c_str()) == 0) {
            ShowError("名字有重复，请重新输入！");
            return;
        }
    }
    // An empty file name is passed over by the duplicate loop and gets its own message here.
    if (fileName.empty() || name.empty()) {
        ShowError("名字为空，请重新输入！");
        return;
    }
    const std::string failure = CheckShortcut();
    if (!failure.empty()) {
        ShowError(failure.c_str());
        // Only the shortcut is cleared, in both the member and the box; the two names stay for the
        // next try.
        shortcut.clear();
        m_shortcut->clear();
        return;
    }
    message.clear();
    EndDialog(IDOK);
}
