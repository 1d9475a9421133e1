/*
 * Shows one client's securities in a three-column list and returns the index of the row the user
 * picks. RegisterSecurityPicker installs the entry point: its hook fills in the client number and
 * the starting index, runs the dialog and hands back the index or -1. OnInitDialog copies the
 * client's entries under the module lock and builds one row per entry, and each row remembers its
 * position in that copy. Typing a code only moves the selection; OnOK is what turns the selected
 * row into selectedIndex, so the result is read after DoModal returns.
 */
#include "account_plugin/dialogs/ClientInfoListDlg.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/panes/StockChartPane.h"
#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/HoverTextButton.h"

#include "platform/text/CodePage.h"

#include "shared/TextConvert.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

namespace moxavel {

namespace {

// The caption is encoded to Big5 because SetWindowText takes bytes, not a QString. The id doubles
// as the dialog command, so IDOK and IDCANCEL need no connection of their own in the constructor.
CHoverTextButton* PickerButton(QWidget* parent, int id, const char16_t* text)
{
    auto* b = new CHoverTextButton(parent, id);
    b->SetWindowText(plat::EncodeText(CP_BIG5, QString::fromUtf16(text)).c_str());
    b->setFixedSize(75, 24);
    return b;
}

} // namespace

CClientInfoListDlg::CClientInfoListDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"當前用戶持有股票列表："));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QString::fromUtf16(u"請雙擊下列股票或手工輸入代碼:"), this));
    codeEdit = new CFlatEdit(this, IDC_CODE);
    SetItemId(codeEdit, IDC_CODE);
    codeEdit->setFixedSize(80, 22);
    top->addWidget(codeEdit);
    outer->addLayout(top);
    list = new QTreeWidget(this);
    SetItemId(list, IDC_LIST);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setColumnCount(3);
    list->setHeaderLabels({QString::fromUtf16(u"客戶信息"), QString::fromUtf16(u"股票名稱"),
                           QString::fromUtf16(u"股票代碼")});
    for (int c = 0; c < 3; ++c) {
        list->setColumnWidth(c, 80);
        list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    }
    list->setMinimumSize(250, 260);
    outer->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(PickerButton(this, IDOK, u"確認"));
    buttons->addWidget(PickerButton(this, IDCANCEL, u"取消"));
    outer->addLayout(buttons);
    QObject::connect(codeEdit->edit(), &QLineEdit::textChanged, this, [this] { OnCodeChanged(); });
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
}

BOOL CClientInfoListDlg::OnInitDialog()
{
    plat::Dialog::OnInitDialog();
    SetWindowAlpha(GetSafeHwnd(), 0, 255, LWA_ALPHA);
    CBrokerData* data = Module().data;
    // The sign test must come before the casts to uint32_t below: the default of -1 would
    // otherwise look up client 4294967295.
    if (!data || clientNumber < 0)
        return TRUE;
    std::vector<SecurityEntry> entries;
    std::string nickname;
    {
        // The lock covers only the two lookups. Entries and nickname are copied out, so the row
        // building below does not touch the shared map or the user record.
        plat::CsLock lock(ModuleSync().sync);
        if (auto* lists = data->SecurityListMap()) {
            const auto it = lists->find(uint32_t(clientNumber));
            if (it == lists->end())
                return TRUE;
            entries = it->second;
        }
        if (const UserRecord* u = data->GetUser(uint32_t(clientNumber)))
            nickname.assign(u->nickname, strnlen(u->nickname, sizeof u->nickname));
    }
    list->clear();
    const QString client = plat::DecodeText(CP_BIG5, ConvertText(nickname.c_str()));
    for (size_t i = 0; i < entries.size(); ++i) {
        // Six bytes are copied into seven zeroed ones, so the code is terminated even when it
        // fills all six.
        char code[7] = {};
        std::memcpy(code, entries[i].code, 6);
        const SecurityInfo info = data->GetSecurityInfo(code, entries[i].market);
        const std::string name(info.name, strnlen(info.name, sizeof info.name));
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, client);
        item->setText(1, plat::DecodeText(CP_BIG5, ConvertText(name.c_str())));
        item->setText(2, QString::fromLatin1(code));
        // The row carries its position in the client's list; OnOK reads this value back instead of
        // searching by code.
        item->setData(0, Qt::UserRole, int(i));
        for (int c = 0; c < 3; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
    }
    // An index outside the list gives a null item, and then no row is preselected.
    if (QTreeWidgetItem* item = list->topLevelItem(selectedIndex)) {
        list->setCurrentItem(item);
        item->setSelected(true);
    }
    return TRUE;
}

// Runs on each change of the edit field. Up to five characters do nothing; from the sixth on, the
// first six are compared with the code column, so "6000001" still finds "600000". The first
// matching row wins, and without a match the selection stays as it was.
void CClientInfoListDlg::OnCodeChanged()
{
    const QString text = codeEdit->edit()->text();
    if (text.size() <= 5)
        return;
    const QString code = text.left(6);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->text(2).compare(code, Qt::CaseInsensitive) == 0) {
            list->clearSelection();
            list->setCurrentItem(item);
            item->setSelected(true);
            list->scrollToItem(item);
            return;
        }
    }
}

// Reached from a double-click as well as the OK button. With no row selected the result is index
// 0.
void CClientInfoListDlg::OnOK()
{
    const QList<QTreeWidgetItem*> chosen = list->selectedItems();
    selectedIndex = chosen.isEmpty() ? 0 : chosen.front()->data(0, Qt::UserRole).toInt();
    EndDialog(IDOK);
}

void RegisterSecurityPicker()
{
    // The hook runs the picker modally on the owner's widget. A return of -1 means cancelled,
    // which cannot be confused with a row because stored positions start at 0.
    CStockChartPane::PickerHook() = [](HWND owner, int userId, int index) {
        CClientInfoListDlg dialog(HostWidget(owner));
        dialog.clientNumber = userId;
        dialog.selectedIndex = index;
        return dialog.DoModal() == IDOK ? dialog.selectedIndex : -1;
    };
}

} // namespace moxavel
