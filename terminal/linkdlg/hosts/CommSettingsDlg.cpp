/*
 * Edits the host lists, the connection switches and the proxy and relay settings through a
 * CCommSettingsModel. OnInitDialog loads the model from the files and the program's shared
 * settings, then fills the controls from it. Host edits go to the model and refill their combo,
 * while the proxy fields and switches are read back together by ReadFields, which OnOK calls
 * before Save. The relay choice is the exception: OnChooseRelay writes it straight into the shared
 * proxy settings. Host rows are addressed by a list kind that indexes every per-row table here, so
 * those tables must keep the same order.
 */
#include "terminal/linkdlg/hosts/CommSettingsDlg.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/link/hosts/HostProbe.h"
#include "terminal/linkdlg/hosts/HostEditDlg.h"
#include "terminal/linkdlg/hosts/PickItemDlg.h"
#include "terminal/linkdlg/login/VexloSettingsDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cstring>

// One row per list kind, in the order of kCombos below; the columns are add, modify and delete.
// Kind 0, the quote hosts, thus has 1610 to add, 1451 to modify and 1462 to delete.
const int CCommSettingsDlg::kEditButtons[kCommLists][3] = {
    {1610, 1451, 1462}, {1467, 1468, 1470}, {1453, 1454, 1471}, {1473, 1474, 1478}, {1476, 1477, 1479}};
const int CCommSettingsDlg::kCombos[kCommLists] = {IDC_QUOTE_COMBO, IDC_INFO_COMBO, IDC_TRADING_COMBO, IDC_EXT_COMBO,
                                                   IDC_LEVEL2_COMBO};

namespace {

QString ShownCommSettingsDlg(const char* gbk)
{
    return plat::DecodeText(950, ConvertText(gbk));
}

// The result is GBK bytes, so its size() counts a Chinese character as two.
std::string FieldText(const QLineEdit* e)
{
    return plat::EncodeText(936, e->text());
}

const char16_t* const kRowLabels[kCommLists] = {u"行情主站", u"資訊主站", u"交易中心", u"擴展行情", u"Level2主站"};

// Host rows of the combos are 16 pixels high.
class RowHeight : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The width still comes from the base class, so long host texts keep their room.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 16);
    }
};

const char kRelayQuestion[] =
    "绿色代理通道适用于办公网内由于上网端口限制不能使用本软件的情况,\r\n"
    "如果通过代理上网的话,在打开绿色通道时,也需要设置代理服务器地址,\r\n"
    "绿色代理方式会造成网络延时,如不是万不得己,请不要选用.\r\n"
    "如果使用后不能连接主站,请关闭此选项.\r\n"
    "确定使用吗?";

} // namespace

// Builds and connects the controls without values; these come in OnInitDialog, after the caller
// has had the chance to set the public members.
CCommSettingsDlg::CCommSettingsDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"通訊設置"_qs);
    auto* box = new QVBoxLayout(this);

    auto* hosts = new QGroupBox(u"主站設置"_qs, this);
    auto* grid = new QGridLayout(hosts);
    for (int k = 0; k < kCommLists; ++k) {
        m_rowLabels[k] = new QLabel(QString::fromUtf16(kRowLabels[k]), hosts);
        m_combos[k] = new QComboBox(hosts);
        SetItemId(m_combos[k], kCombos[k]);
        m_combos[k]->setMinimumWidth(260);
        m_combos[k]->setItemDelegate(new RowHeight(m_combos[k]));
        grid->addWidget(m_rowLabels[k], k, 0);
        grid->addWidget(m_combos[k], k, 1);
        const char16_t* texts[3] = {u"添加主站", u"修改主站", u"刪除主站"};
        for (int b = 0; b < 3; ++b) {
            m_buttons[k][b] = new QPushButton(QString::fromUtf16(texts[b]), hosts);
            SetItemId(m_buttons[k][b], kEditButtons[k][b]);
            grid->addWidget(m_buttons[k][b], k, 2 + b);
        }
        // k is captured by value, since the loop variable is gone by the time a button is clicked.
        connect(m_buttons[k][0], &QPushButton::clicked, this, [this, k] { OnAddHost(k); });
        connect(m_buttons[k][1], &QPushButton::clicked, this, [this, k] { OnModifyHost(k); });
        connect(m_buttons[k][2], &QPushButton::clicked, this, [this, k] { OnDeleteHost(k); });
        // activated reports a choice by the user and is not emitted by setCurrentIndex, so
        // refilling a combo does not write a selection back into the model.
        connect(m_combos[k], &QComboBox::activated, this, [this, k](int index) { m_model.Select(k, index); });
    }
    box->addWidget(hosts);

    auto* checks = new QGridLayout;
    auto check = [&](int id, const char16_t* text, int row, int col) {
        auto* c = new QCheckBox(QString::fromUtf16(text), this);
        SetItemId(c, id);
        checks->addWidget(c, row, col);
        return c;
    };
    check(IDC_AUTO_QUOTE, u"自動連接行情主站", 0, 0);
    check(IDC_AUTO_INFO, u"自動連接資訊主站", 0, 1);
    auto* fastest = check(IDC_FASTEST, u"登錄時查找最快的主站", 1, 0);
    check(IDC_AUTO_DS, u"自動連接擴展行情(重進生效)", 1, 1);
    auto* relay = check(IDC_RELAY, u"啟用綠色通道服務", 2, 0);
    box->addLayout(checks);
    // clicked, unlike toggled, is not emitted by setChecked, so filling in the boxes does not set
    // off the rules or the relay question.
    connect(fastest, &QCheckBox::clicked, this, [this] { OnFastestClicked(); });
    connect(relay, &QCheckBox::clicked, this, [this] { OnRelayClicked(); });

    auto* proxy = new QGroupBox(u"代理服務器設置"_qs, this);
    auto* pg = new QGridLayout(proxy);
    auto* use = new QCheckBox(u"使用代理服務器"_qs, proxy);
    SetItemId(use, IDC_USE_PROXY);
    pg->addWidget(use, 0, 0, 1, 2);
    m_types = new QButtonGroup(this);
    const char16_t* kinds[3] = {u"SOCK4協議", u"SOCK5協議", u"HTTP代理"};
    for (int t = 0; t < 3; ++t) {
        auto* r = new QRadioButton(QString::fromUtf16(kinds[t]), proxy);
        // t serves as item id offset, button group id and proxy type at once. IDC_SOCKS5 and
        // IDC_HTTP must therefore follow IDC_SOCKS4 directly, and the group ids must equal the
        // type values of the model.
        SetItemId(r, IDC_SOCKS4 + t);
        m_types->addButton(r, t);
        pg->addWidget(r, 0, 2 + t);
    }
    auto edit = [&](int id, const char16_t* label, int labelId, int row, int col) {
        auto* l = new QLabel(QString::fromUtf16(label), proxy);
        // Only the user and password labels get an id, because ApplyProxyRules enables and
        // disables them along with their fields.
        if (labelId)
            SetItemId(l, labelId);
        auto* e = new QLineEdit(proxy);
        SetItemId(e, id);
        pg->addWidget(l, row, col);
        // A field on the left spans two grid columns: the address label is in column 0, its field
        // in 1 and 2, the port label in 3 and the port field in 4.
        pg->addWidget(e, row, col + 1, 1, col == 0 ? 2 : 1);
        return e;
    };
    edit(IDC_PROXY_ADDRESS, u"地址:", 0, 1, 0)->setMaxLength(kProxyFieldMax);
    m_port = edit(IDC_PROXY_PORT, u"端口:", 0, 1, 3);
    // Limits the length alone; whether the text is a number up to 65535 is checked in ReadFields.
    m_port->setMaxLength(6);
    edit(IDC_PROXY_USER, u"用戶:", IDC_PROXY_USER_LABEL, 2, 0)->setMaxLength(kProxyFieldMax);
    auto* password = edit(IDC_PROXY_PASSWORD, u"密碼:", IDC_PROXY_PASSWORD_LABEL, 2, 3);
    password->setMaxLength(kProxyFieldMax);
    password->setEchoMode(QLineEdit::Password);
    box->addWidget(proxy);
    connect(use, &QCheckBox::clicked, this, [this] { OnUseProxyClicked(); });
    connect(m_types, &QButtonGroup::idClicked, this, [this](int t) { OnProxyTypeClicked(t); });

    auto button = [&](int id, const QString& text) {
        auto* b = new QPushButton(text, this);
        SetItemId(b, id);
        return b;
    };
    auto* test = button(IDC_TEST_PROXY, u"測試代理"_qs);
    auto* choose = button(IDC_CHOOSE_RELAY, u"選擇綠色通道"_qs);
    auto* messenger = button(IDC_MESSENGER, u"QorVexlo使用設置"_qs);
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs, {test, choose, messenger}).row);
    connect(test, &QPushButton::clicked, this, [this] { OnTestProxy(); });
    connect(choose, &QPushButton::clicked, this, [this] { OnChooseRelay(); });
    connect(messenger, &QPushButton::clicked, this, [this] {
        if (onMessengerSettings) {
            onMessengerSettings();
            return;
        }
        CVexloSettingsDlg settings(this);
        // Cuts the 11 characters of "connect.cfg" off the path to get the folder, so
        // files.connectCfg must end in that name.
        settings.programFolder = files.connectCfg.substr(0, files.connectCfg.size() - std::strlen("connect.cfg"));
        settings.DoModal();
    });
}

BOOL CCommSettingsDlg::OnInitDialog()
{
    // A caller that sets files itself must also set filesSet, or its paths are replaced here.
    if (!filesSet)
        files = CommSettingsFiles::OfApp();
    m_model.Load(files, TheProxySettings(), RelayOffered(), TheQuoteHostList(1), TheConnectSwitches());

    ShowItem(IDC_FASTEST, true);
    ShowItem(IDC_RELAY, m_model.relayOffered);
    if (auto* b = item(IDC_MESSENGER)) {
        b->setVisible(m_model.hasVexlo);
        b->setStyleSheet(u"color: red;"_qs);
    }
    ShowItem(IDC_AUTO_DS, m_model.hasDs);
    CheckDlgButton(IDC_AUTO_DS, m_model.autoDs ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_AUTO_INFO, m_model.autoConnectInfo ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_AUTO_QUOTE, m_model.autoConnectQuote ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FASTEST, m_model.fastest ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_RELAY, m_model.relayOn ? BST_CHECKED : BST_UNCHECKED);

    // Must come after the boxes are set: it reads the fastest box back into the model, so an unset
    // box would overwrite the loaded value.
    ApplyFastestRule();
    for (int k = 0; k < kCommLists; ++k)
        FillCombo(k);

    const ProxyFields& p = m_model.proxy;
    CheckDlgButton(IDC_USE_PROXY, p.useProxy ? BST_CHECKED : BST_UNCHECKED);
    // An unknown type has no button and leaves the group unchecked; ReadFields then stores
    // kProxyHttp.
    if (auto* r = m_types->button(p.type))
        r->setChecked(true);
    if (auto* e = qobject_cast<QLineEdit*>(item(IDC_PROXY_ADDRESS)))
        e->setText(plat::DecodeText(936, p.address.c_str()));
    m_port->setText(QString::number(p.port));
    if (auto* e = qobject_cast<QLineEdit*>(item(IDC_PROXY_USER)))
        e->setText(plat::DecodeText(936, p.user.c_str()));
    if (auto* e = qobject_cast<QLineEdit*>(item(IDC_PROXY_PASSWORD)))
        e->setText(plat::DecodeText(936, p.password.c_str()));
    // Reads the proxy, type and relay controls, so it has to follow their filling.
    ApplyProxyRules();

    ShowRow(kCommInfo, m_model.hasInfo);
    ShowItem(IDC_AUTO_INFO, m_model.hasInfo);
    ShowRow(kCommTrading, showTradingCentres);
    ShowRow(kCommExt, m_model.hasDs);
    // The Level2 row stays hidden, but its combo is still filled above and read in ReadFields like
    // the others.
    ShowRow(kCommLevel2, false);
    return TRUE;
}

void CCommSettingsDlg::ShowRow(int kind, bool show)
{
    m_rowLabels[kind]->setVisible(show);
    m_combos[kind]->setVisible(show);
    for (QPushButton* b : m_buttons[kind])
        b->setVisible(show);
}

// Clearing the combo loses its current index, so the selection is taken from the model. Callers
// must bring the model up to date first.
void CCommSettingsDlg::FillCombo(int kind)
{
    QComboBox* c = m_combos[kind];
    c->clear();
    const HostList& l = m_model.List(kind);
    for (int i = 0; i < l.count; ++i)
        c->addItem(ShownCommSettingsDlg(m_model.HostText(kind, i).c_str()));
    c->setCurrentIndex(m_model.Selection(kind));
}

void CCommSettingsDlg::ApplyFastestRule()
{
    // The model gets the new state first, because the questions about combos and buttons below are
    // put to it.
    m_model.fastest = IsDlgButtonChecked(IDC_FASTEST) == BST_CHECKED;
    for (int k = 0; k < kCommLists; ++k) {
        m_combos[k]->setEnabled(m_model.CombosEnabled());
        for (QPushButton* b : m_buttons[k])
            b->setEnabled(m_model.EditButtonsEnabled(k));
    }
}

void CCommSettingsDlg::ApplyProxyRules()
{
    const bool use = IsDlgButtonChecked(IDC_USE_PROXY) == BST_CHECKED;
    const int type = m_types->checkedId();
    for (int id : {IDC_SOCKS4, IDC_SOCKS5, IDC_HTTP, IDC_PROXY_ADDRESS, IDC_PROXY_PORT})
        EnableItem(id, use);
    // SOCKS4 knows no password, so the user and password fields open only for the other types.
    // With no type checked, checkedId is -1, which also counts as another type.
    const bool credentials = use && type != kProxySocks4;
    for (int id : {IDC_PROXY_USER, IDC_PROXY_PASSWORD, IDC_PROXY_USER_LABEL, IDC_PROXY_PASSWORD_LABEL})
        EnableItem(id, credentials);
    const bool relay = IsDlgButtonChecked(IDC_RELAY) == BST_CHECKED;
    // The relay alone is enough for a test: with the proxy off and the relay on, the test button
    // shows while the address and port stay disabled.
    ShowItem(IDC_TEST_PROXY, use || relay);
    ShowItem(IDC_CHOOSE_RELAY, relay && m_model.relayCount > 1);
}

void CCommSettingsDlg::OnFastestClicked()
{
    ApplyFastestRule();
}

void CCommSettingsDlg::OnUseProxyClicked()
{
    ApplyProxyRules();
}

void CCommSettingsDlg::OnProxyTypeClicked(int type)
{
    m_model.SetProxyType(type);
    // The port is shown again from the model after the type change, which replaces a typed port
    // that ReadFields has not yet stored.
    m_port->setText(QString::number(m_model.proxy.port));
    ApplyProxyRules();
}

void CCommSettingsDlg::OnRelayClicked()
{
    // The question comes only when the click has turned the box on. Cancel takes the tick away
    // before ApplyProxyRules reads the box.
    if (IsDlgButtonChecked(IDC_RELAY) == BST_CHECKED &&
        AppMessageBox(GetSafeHwnd(), kRelayQuestion, MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
        CheckDlgButton(IDC_RELAY, BST_UNCHECKED);
    OnChooseRelay();
    ApplyProxyRules();
}

// Works on the shared proxy settings instead of the model, so the chosen relay holds without OnOK
// and Save.
void CCommSettingsDlg::OnChooseRelay()
{
    ProxySettings& g = TheProxySettings();
    // The count is capped at kMaxRelays to stay inside the arrays. With fewer than two relays
    // there is nothing to choose, and the index stays as it was.
    const int count = std::min<int>(g.relayCount, kMaxRelays);
    if (count < 2)
        return;
    CPickItemDlg pick(this);
    pick.SetPrompt("请选择合适的绿色通道服务器:");
    for (int i = 0; i < count; ++i) {
        const char* desc = g.relayDesc[i];
        // A relay without a description is listed by its address. strnlen keeps the read inside
        // the field even when the text fills it without a final zero.
        const char* text = strnlen(desc, kRelayTextSize) ? desc : g.relayAddress[i];
        pick.AddItem(std::string(text, strnlen(text, kRelayTextSize)));
    }
    pick.SetSelected(g.relayIndex);
    pick.DoModal();
    const int chosen = pick.Selected();
    // A missing or out-of-range choice becomes relay 0: with three relays, 2 stays 2, while -1 and
    // 3 both give 0.
    g.relayIndex = int8_t(chosen < 0 || chosen >= count ? 0 : chosen);
}

// Runs the checks before it stores anything, so a refused field leaves the model as it was. With
// checkOnly it stops after the checks.
bool CCommSettingsDlg::ReadFields(bool checkOnly)
{
    int port = 0;
    if (!ParsePortText(FieldText(m_port), 0, 65535, &port)) {
        AppMessageBox(GetSafeHwnd(), "请输入一个介于0和65535之间的整数.", MB_ICONEXCLAMATION);
        m_port->setFocus();
        m_port->selectAll();
        return false;
    }
    auto* user = qobject_cast<QLineEdit*>(item(IDC_PROXY_USER));
    auto* password = qobject_cast<QLineEdit*>(item(IDC_PROXY_PASSWORD));
    auto* address = qobject_cast<QLineEdit*>(item(IDC_PROXY_ADDRESS));
    for (QLineEdit* e : {user, password}) {
        // The length is measured in GBK bytes, while setMaxLength counts characters, so a field
        // full of Chinese text can pass the edit control and be refused here.
        if (FieldText(e).size() > size_t(kProxyFieldMax)) {
            AppMessageBox(GetSafeHwnd(), "输入的内容不能超过99个字符.", MB_ICONEXCLAMATION);
            e->setFocus();
            return false;
        }
    }
    if (checkOnly)
        return true;
    ProxyFields& p = m_model.proxy;
    p.useProxy = IsDlgButtonChecked(IDC_USE_PROXY) == BST_CHECKED;
    p.type = m_types->checkedId() < 0 ? kProxyHttp : m_types->checkedId();
    p.port = port;
    // The address is shortened to the limit, whereas a user name or password that is too long is
    // refused above; a shortened login would no longer match.
    p.address = CutGbk(FieldText(address), kProxyFieldMax);
    p.user = FieldText(user);
    p.password = FieldText(password);
    m_model.relayOn = IsDlgButtonChecked(IDC_RELAY) == BST_CHECKED;
    m_model.autoConnectInfo = IsDlgButtonChecked(IDC_AUTO_INFO) == BST_CHECKED;
    m_model.autoConnectQuote = IsDlgButtonChecked(IDC_AUTO_QUOTE) == BST_CHECKED;
    m_model.fastest = IsDlgButtonChecked(IDC_FASTEST) == BST_CHECKED;
    m_model.autoDs = IsDlgButtonChecked(IDC_AUTO_DS) == BST_CHECKED;
    // Takes the combos of hidden rows too. An empty combo passes -1.
    for (int k = 0; k < kCommLists; ++k)
        m_model.Select(k, m_combos[k]->currentIndex());
    return true;
}

int CCommSettingsDlg::HostKindOfDialog(int kind) const
{
    // Translates the list kind into the edit dialog's own numbering; the entries follow the order
    // of the list kinds.
    static const int kKinds[kCommLists] = {CHostEditDlg::kQuote, CHostEditDlg::kInfo, CHostEditDlg::kTrading,
                                           CHostEditDlg::kExtended, CHostEditDlg::kLevel2};
    return kKinds[kind];
}

void CCommSettingsDlg::OnAddHost(int kind)
{
    // Asked before the edit dialog opens, so nobody fills in a host that a full list cannot take.
    // Outcomes other than kTooMany and kDone end the call without a message.
    const CCommSettingsModel::Outcome o = m_model.CanAdd(kind);
    if (o == CCommSettingsModel::kTooMany) {
        AppMessageBox(GetSafeHwnd(), "主站太多，不能再增加!", MB_ICONINFORMATION);
        return;
    }
    if (o != CCommSettingsModel::kDone)
        return;
    CHostEditDlg edit(this);
    edit.kind = HostKindOfDialog(kind);
    edit.modify = false;
    if (edit.DoModal() != IDOK)
        return;
    m_model.AddHost(kind, edit.name, edit.address, edit.port);
    FillCombo(kind);
}

void CCommSettingsDlg::OnModifyHost(int kind)
{
    const int index = m_combos[kind]->currentIndex();
    // An empty combo has index -1, and the index is used on the host arrays below, so both bounds
    // are checked.
    if (!m_model.EditButtonsEnabled(kind) || index < 0 || index >= m_model.List(kind).count)
        return;
    const HostList& l = m_model.List(kind);
    CHostEditDlg edit(this);
    edit.kind = HostKindOfDialog(kind);
    edit.modify = true;
    // The host is copied into the dialog's own strings, so cancelling leaves the list unchanged.
    // The length is bounded because a full field may have no final zero.
    edit.name.assign(l.name[index], strnlen(l.name[index], kHostTextSize));
    edit.address.assign(l.address[index], strnlen(l.address[index], kHostTextSize));
    edit.port = l.port[index];
    if (edit.DoModal() != IDOK)
        return;
    // FillCombo takes its selection from the model, so this keeps the edited host selected after
    // the refill.
    m_model.Select(kind, index);
    m_model.ModifyHost(kind, index, edit.name, edit.address, edit.port);
    FillCombo(kind);
}

void CCommSettingsDlg::OnDeleteHost(int kind)
{
    if (!m_model.EditButtonsEnabled(kind))
        return;
    const int index = m_combos[kind]->currentIndex();
    // Whether the host may go is settled before the user is asked to confirm, and the last host of
    // a list is refused with a message.
    const CCommSettingsModel::Outcome o = m_model.CanDelete(kind, index);
    if (o == CCommSettingsModel::kLastHost) {
        AppMessageBox(GetSafeHwnd(), "最后一个主站，不能删除!", MB_ICONINFORMATION);
        return;
    }
    if (o != CCommSettingsModel::kDone)
        return;
    if (AppMessageBox(GetSafeHwnd(), "您确定删除该主站吗？", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    m_model.DeleteHost(kind, index);
    FillCombo(kind);
}

void CCommSettingsDlg::OnTestProxy()
{
    const int index = m_combos[kCommQuote]->currentIndex();
    const HostList& quote = m_model.List(kCommQuote);
    if (index < 0 || index >= quote.count) {
        AppMessageBox(GetSafeHwnd(), "没有选中行情主站", MB_ICONERROR);
        return;
    }
    // Brings the typed proxy values into the model, so the test uses what is on the screen. A
    // refused field ends the test after its own message.
    if (!ReadFields())
        return;
    // Route combines the model with the shared settings into a separate object, so unsaved values
    // can be tried before OnOK.
    const ProxySettings route = m_model.Route(TheProxySettings());
    const std::string host(quote.address[index], strnlen(quote.address[index], kHostTextSize));
    if (TestProxyRoute(route, host.c_str(), quote.port[index], proxyTimings))
        AppMessageBox(GetSafeHwnd(), "测试结果:通过代理连接成功.", MB_ICONINFORMATION);
    else
        AppMessageBox(GetSafeHwnd(), "测试结果:通过代理不能连接到当前行情主站.", MB_ICONWARNING);
}

void CCommSettingsDlg::OnOK()
{
    // A refused field keeps the dialog open with its message shown, and Save is not reached, so
    // nothing is written from a half-checked form.
    if (!ReadFields())
        return;
    m_model.Save(files, TheProxySettings(), TheQuoteHostList(0), TheQuoteHostList(2), TheConnectSwitches());
    EndDialog(IDOK);
}
