/*
 * Lets the user type or change one holdings record and hands it back in the public record member.
 * The caller sets addMode, and record for an existing row, before the dialog starts; OnInitDialog
 * fills the lists and loads the fields from them. The chosen kind decides which fields can be
 * edited, and a complete code looks up the security, which may in turn change kind and currency.
 * OnOK parses all fields into locals first and writes record only when they are valid. Key presses
 * pass through an event filter that steps between fields.
 */
#include "account_plugin/dialogs/HoldingRecordDlg.h"

#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/ui/FlatComboBox.h"
#include "account_plugin/dialogs/RecordEntryDlg.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HoverTextButton.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include "shared/TextConvert.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstring>

namespace moxavel {

namespace {

// Position i here is the control id of m_edits[i]. The constructor names its fields by these slot
// numbers, so the order must stay the same in both places.
constexpr int kHoldingIds[6] = {CHoldingRecordDlg::IDC_CODE,     CHoldingRecordDlg::IDC_NAME,
                                CHoldingRecordDlg::IDC_HOLDER,   CHoldingRecordDlg::IDC_QUANTITY,
                                CHoldingRecordDlg::IDC_AMOUNT,   CHoldingRecordDlg::IDC_COST};

// Gives 1 for kinds '1' and '3', 0 for the other security kinds and -1 for the rest, which the
// dialog handles as money rows. The 0 or 1 is also the market LookUpSecurity tries first.
int HoldingMarket(char kind) { return kind == '1' || kind == '3' ? 1 : IsSecurityKind(kind) ? 0 : -1; }

constexpr UINT kHoldingVkReturn = 0x0D;
constexpr UINT kHoldingVkUp = 0x26;
constexpr UINT kHoldingVkDown = 0x28;

// The virtual key of a key press the dialog steps with; 0 for any other.
// With Alt held the key is a system key, which the dialog leaves alone (Alt
// and Down opens a drop-down list).
UINT HoldingStepKey(const QKeyEvent& e)
{
    if (e.modifiers() & Qt::AltModifier)
        return 0;
    switch (e.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kHoldingVkReturn;
    case Qt::Key_Up: return kHoldingVkUp;
    case Qt::Key_Down: return kHoldingVkDown;
    default: return 0;
    }
}

} // namespace

CHoldingRecordDlg::CHoldingRecordDlg(QWidget* parent) : plat::Dialog(parent)
{
    // OnOK starts quantity and amount from record, so a new row needs them zeroed: the field that
    // does not apply to its kind is stored as 0.
    std::memset(&record, 0, sizeof record);
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"當前持倉"));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    auto label = [&](const char16_t* text, int column = 0) {
        grid->addWidget(new QLabel(QString::fromUtf16(text), this), row, column);
    };
    auto edit = [&](int slot, int column = 1) {
        const int id = kHoldingIds[slot];
        m_edits[slot] = new CFlatEdit(this, id, WS_EX_CLIENTEDGE, slot == 1 ? ES_READONLY : 0);
        SetItemId(m_edits[slot], id);
        m_edits[slot]->setMinimumSize(110, 22);
        grid->addWidget(m_edits[slot], row, column);
    };
    label(u"雜湊類別");
    kind = new CFlatComboBox(this, IDC_KIND);
    SetItemId(kind, IDC_KIND);
    grid->addWidget(kind, row++, 1);
    label(u"幣種");
    currency = new CFlatComboBox(this, IDC_CURRENCY);
    SetItemId(currency, IDC_CURRENCY);
    grid->addWidget(currency, row++, 1);
    label(u"品種代碼");
    edit(0);
    edit(1, 2);
    m_edits[1]->edit()->setReadOnly(true);
    ++row;
    label(u"股東帳號");
    edit(2);
    m_edits[2]->edit()->setMaxLength(14);
    ++row;
    label(u"當前持倉");
    edit(3);
    label(u"(股)", 2);
    ++row;
    label(u"當前金額");
    edit(4);
    label(u"(元)", 2);
    ++row;
    label(u"成本價");
    edit(5);
    label(u"(元)", 2);
    outer->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (auto [id, text] : {std::pair{IDOK, u"確認"}, std::pair{IDCANCEL, u"取消"}}) {
        auto* b = new CHoverTextButton(this, id);
        b->SetWindowText(plat::EncodeText(CP_BIG5, QString::fromUtf16(text)).c_str());
        b->setFixedSize(72, 24);
        buttons->addWidget(b);
        b->installEventFilter(this);
    }
    outer->addLayout(buttons);
    // The filter sits on the line edits inside the frames, because those hold the focus and
    // receive the keys.
    kind->installEventFilter(this);
    currency->installEventFilter(this);
    for (CFlatEdit* e : m_edits)
        e->edit()->installEventFilter(this);
    // activated reports a choice made by the user, so OnInitDialog has to call OnKindChange
    // itself. textChanged also fires when code sets the text, so loading a record runs the code
    // and cost handlers too.
    QObject::connect(kind, QOverload<int>::of(&QComboBox::activated), this, [this] { OnKindChange(); });
    QObject::connect(Edit(IDC_CODE)->edit(), &QLineEdit::textChanged, this, [this] { OnCodeChange(); });
    QObject::connect(Edit(IDC_COST)->edit(), &QLineEdit::textChanged, this, [this] { OnCostChange(); });
    QObject::connect(Edit(IDC_QUANTITY)->edit(), &QLineEdit::textEdited, this, [this] {
        QLineEdit* e = Edit(IDC_QUANTITY)->edit();
        QString digits;
        for (QChar c : e->text())
            if (c.isDigit())
                digits += c;
        if (digits != e->text())
            e->setText(digits);
    });
}

CFlatEdit* CHoldingRecordDlg::Edit(int id) const
{
    // Gives null for an id outside the table. The callers use the result unchecked, so they must
    // pass one of the six field ids.
    for (int i = 0; i < 6; ++i)
        if (kHoldingIds[i] == id)
            return m_edits[i];
    return nullptr;
}

char CHoldingRecordDlg::KindChar() const
{
    return MarketCharAt(m_kinds, kind->GetCurSel());
}

void CHoldingRecordDlg::SelectKind(char c)
{
    // A kind that is not in the list leaves the selection as it was.
    for (size_t i = 0; i < m_kinds.size(); ++i)
        if (m_kinds[i] == c)
            kind->SetCurSel(int(i));
}

QWidget* CHoldingRecordDlg::NextTabField(QWidget* from, bool previous) const
{
    if (!from)
        return nullptr;
    // The focus chain is a ring, so the walk ends on coming back to its start; null then means
    // that no other field can take the focus.
    for (QWidget* w = previous ? from->previousInFocusChain() : from->nextInFocusChain(); w && w != from;
         w = previous ? w->previousInFocusChain() : w->nextInFocusChain()) {
        // A field's frame hands its focus to the edit inside, which comes
        // next in the chain.
        if (w->window() == this && w != this && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus) &&
            w->isEnabled() && w->isVisibleTo(this))
            return w;
    }
    return nullptr;
}

BOOL CHoldingRecordDlg::PreTranslateMessage(QWidget* control, UINT message, WPARAM wParam)
{
    if (message != WM_KEYDOWN || !control)
        return FALSE;
    // The two buttons are tested before the stepping below, otherwise Enter would move the focus
    // off the button instead of pressing it.
    if (wParam == kHoldingVkReturn && control == item(IDOK)) {
        OnOK();
        return TRUE;
    }
    if (wParam == kHoldingVkReturn && control == item(IDCANCEL)) {
        OnCancel();
        return TRUE;
    }
    // The combo boxes are filtered as well, so Up and Down move between fields there rather than
    // change the selection.
    if (wParam != kHoldingVkReturn && wParam != kHoldingVkDown && wParam != kHoldingVkUp)
        return FALSE;
    const bool previous = wParam == kHoldingVkUp;
    QWidget* next = NextTabField(control, previous);
    if (!next)
        return TRUE;
    next->setFocus(previous ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    // Combo boxes and buttons fail this cast and just receive the focus.
    if (auto* e = qobject_cast<QLineEdit*>(next))
        e->selectAll();
    return TRUE;
}

bool CHoldingRecordDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const UINT key = HoldingStepKey(*static_cast<QKeyEvent*>(event));
        if (key && PreTranslateMessage(static_cast<QWidget*>(watched), WM_KEYDOWN, key))
            return true;
    }
    return plat::Dialog::eventFilter(watched, event);
}

BOOL CHoldingRecordDlg::OnInitDialog()
{
    plat::Dialog::OnInitDialog();
    SetWindowAlpha(GetSafeHwnd(), 0, 255, LWA_ALPHA);
    // Fills m_kinds in the order of the combo rows; SelectKind and KindChar depend on it, so it
    // comes before both.
    FillMarketCombo(*kind, m_kinds);
    currency->ResetContent();
    for (const char* name : {"人民币", "港  币", "美  元"})
        currency->AddGbkString(name);
    kind->SetCurSel(0);
    currency->SetCurSel(0);
    if (addMode) {
        OnKindChange();
        return TRUE;
    }
    SelectKind(record.kind);
    // The currency is stored as a digit character that is also the row number: '2' selects row 2,
    // and anything outside '0' to '2' selects row 0.
    const int c = record.currency - '0';
    currency->SetCurSel(c >= 0 && c <= 2 ? c : 0);
    // The holder field may be filled to its last byte with no terminator, so its length is bounded
    // by the array size.
    Edit(IDC_HOLDER)->edit()->setText(plat::DecodeText(CP_GBK, std::string(record.holder, strnlen(record.holder, sizeof record.holder)).c_str()));
    if (HoldingMarket(record.kind) < 0) {
        Edit(IDC_AMOUNT)->edit()->setText(QString::fromLatin1(TextOfThousandths(record.amount).c_str()));
        Edit(IDC_COST)->edit()->clear();
        for (int id : {IDC_CODE, IDC_QUANTITY, IDC_COST})
            Edit(id)->setEnabled(false);
    } else {
        // Setting a six-character code fires OnCodeChange, which looks the security up, fills in
        // the name and may replace the kind and currency selected above.
        Edit(IDC_CODE)->edit()->setText(QString::fromLatin1(std::string(record.code, strnlen(record.code, 6)).c_str()));
        Edit(IDC_QUANTITY)->edit()->setText(QString::number(uint32_t(record.quantity)));
        Edit(IDC_AMOUNT)->setEnabled(false);
        Edit(IDC_COST)->edit()->setText(QString::fromLatin1(TextOfThousandths(record.costPrice).c_str()));
    }
    return TRUE;
}

void CHoldingRecordDlg::OnKindChange()
{
    // Enables all four first, since the previous kind may have disabled a different set; each case
    // then disables what its kind does not use. For 'M' the currency stays as the user chose it.
    for (int id : {IDC_CODE, IDC_QUANTITY, IDC_AMOUNT, IDC_COST})
        Edit(id)->setEnabled(true);
    switch (KindChar()) {
    case '0':
    case '1':
    case '4':
        Edit(IDC_AMOUNT)->setEnabled(false);
        currency->SetCurSel(0);
        break;
    case '2':
        Edit(IDC_AMOUNT)->setEnabled(false);
        currency->SetCurSel(1);
        break;
    case '3':
    case '5':
        Edit(IDC_AMOUNT)->setEnabled(false);
        currency->SetCurSel(2);
        break;
    case 'M':
        Edit(IDC_CODE)->edit()->clear();
        for (int id : {IDC_CODE, IDC_QUANTITY, IDC_COST})
            Edit(id)->setEnabled(false);
        break;
    default: break;
    }
}

void CHoldingRecordDlg::OnCodeChange()
{
    const std::string code = plat::EncodeText(CP_GBK, Edit(IDC_CODE)->edit()->text());
    // A code still being typed changes nothing.
    if (code.size() < 6)
        return;
    // Shortening the text fires this handler again, and that nested call does the lookup:
    // "6000001" becomes "600000" and is looked up once.
    if (code.size() > 6) {
        Edit(IDC_CODE)->edit()->setText(QString::fromLatin1(code.substr(0, 6).c_str()));
        return;
    }
    const char k = KindChar();
    if (!IsSecurityKind(k))
        return;
    // Sets the currency from the chosen kind first, so that it also fits when the class found
    // below is above 10 and changes nothing.
    currency->SetCurSel(CurrencyOfMarketChar(k, 0));
    int flag = HoldingMarket(k);
    std::string name;
    const int securityClass = LookUpSecurity(code, &flag, &name);
    if (securityClass <= 10) {
        char chosen = '0';
        int c = 0;
        MarketOfClass(securityClass, &chosen, &c);
        SelectKind(chosen);
        currency->SetCurSel(c);
    }
    // nameText keeps the bytes as looked up, while the field shows them after ConvertText, decoded
    // as Big5.
    nameText = name;
    Edit(IDC_NAME)->edit()->setText(plat::DecodeText(CP_BIG5, ConvertText(name.c_str())));
}

void CHoldingRecordDlg::OnCostChange()
{
    QLineEdit* e = Edit(IDC_COST)->edit();
    const std::string text = plat::EncodeText(CP_GBK, e->text());
    const std::string kept = NumberCharacters(text);
    // The rewrite fires textChanged once more; by then nothing is left to remove, so the recursion
    // ends there.
    if (kept != text)
        e->setText(QString::fromLatin1(kept.c_str()));
}

void CHoldingRecordDlg::OnOK()
{
    const char k = KindChar();
    const int c = currency->GetCurSel();
    const std::string code = plat::EncodeText(CP_GBK, Edit(IDC_CODE)->edit()->text());
    const std::string holder = plat::EncodeText(CP_GBK, Edit(IDC_HOLDER)->edit()->text());
    // A field that does not apply to the kind keeps the record's earlier value: a security keeps
    // its amount, a money row its quantity. The cost has no such fallback, and an empty one is
    // stored as 0.
    int32_t quantity = record.quantity;
    int64_t amount = record.amount, cost = 0;
    const std::string amountText = NumberCharacters(plat::EncodeText(CP_GBK, Edit(IDC_AMOUNT)->edit()->text()));
    const std::string costText = NumberCharacters(plat::EncodeText(CP_GBK, Edit(IDC_COST)->edit()->text()));
    bool ok = costText.empty() || ThousandthsOfText(costText, &cost);
    if (HoldingMarket(k) >= 0)
        ok = ok && QuantityOfText(plat::EncodeText(CP_GBK, Edit(IDC_QUANTITY)->edit()->text()), "", &quantity);
    else if (amountText.empty())
        amount = 0;
    else
        ok = ok && ThousandthsOfText(amountText, &amount);
    if (!ok) {
        // Beyond what the record holds: refused, not wrapped.
        MessageBoxA(GetSafeHwnd(), ConvertText("数值超出范围!"), "QorW", MB_OK);
        return;
    }
    // From here on nothing can fail. A refusal above leaves record untouched and the dialog open.
    record.kind = k;
    record.currency = char('0' + (c >= 0 && c <= 2 ? c : 0));
    // Clearing first zero-fills a short code or account, so no bytes of the earlier value remain
    // behind it.
    std::memset(record.code, 0, sizeof record.code);
    std::memcpy(record.code, code.data(), std::min<size_t>(code.size(), 6));
    std::memset(record.holder, 0, sizeof record.holder);
    std::memcpy(record.holder, holder.data(), std::min(holder.size(), sizeof record.holder));
    record.quantity = quantity;
    record.amount = amount;
    record.costPrice = cost;
    EndDialog(IDOK);
}

} // namespace moxavel
