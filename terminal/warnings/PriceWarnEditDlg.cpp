/*
 * Edits an upper and a lower price limit for one security, each shown as a price and as a
 * percentage from the previous close, with an optional trade hint. The caller fills the public
 * fields before OnInitDialog, and OnOK writes them back only after its checks pass. The price text
 * is what counts: the percentage is worked out from it, and the percent arrows change the price
 * through PriceOfPercent. A limit below 0.0001 means that side is not set.
 */
#include "terminal/warnings/PriceWarnEditDlg.h"

#include "terminal/warnings/WarnRecords.h"

#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Up reports -1 and down +1, so the handlers subtract the delta to make up raise the value. The
// callback is copied into both connections, because the reference may be to a temporary that is
// gone when a button is clicked.
QWidget* PriceWarnSpin(QWidget* parent, int id, const std::function<void(int)>& onDelta)
{
    auto* box = new QWidget(parent);
    plat::Dialog::SetItemId(box, id);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* up = new QToolButton(box);
    auto* down = new QToolButton(box);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    up->setFixedSize(16, 11);
    down->setFixedSize(16, 11);
    up->setObjectName(QStringLiteral("up"));
    down->setObjectName(QStringLiteral("down"));
    QObject::connect(up, &QToolButton::clicked, box, [onDelta] { onDelta(-1); });
    QObject::connect(down, &QToolButton::clicked, box, [onDelta] { onDelta(1); });
    v->addWidget(up);
    v->addWidget(down);
    return box;
}

} // namespace

CPriceWarnEditDlg::CPriceWarnEditDlg(QWidget* parent) : plat::Dialog(parent)
{
    setWindowTitle(WarnDisplay("修改价位条件预警"));
    auto* box = new QVBoxLayout(this);
    m_title = new QLabel(this);
    SetItemId(m_title, IDC_TITLE);
    m_title->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    box->addWidget(m_title);
    auto* grid = new QGridLayout;
    auto edit = [this](int id) {
        auto* e = new QLineEdit(this);
        SetItemId(e, id);
        e->setMaximumWidth(90);
        return e;
    };
    m_upper = edit(IDC_UPPER);
    m_lower = edit(IDC_LOWER);
    m_upperPct = edit(IDC_UPPER_PCT);
    m_lowerPct = edit(IDC_LOWER_PCT);
    m_upperHint = new QComboBox(this);
    m_lowerHint = new QComboBox(this);
    SetItemId(m_upperHint, IDC_UPPER_HINT);
    SetItemId(m_lowerHint, IDC_LOWER_HINT);
    auto* hintUp = new QLabel(WarnDisplay("提示:"), this);
    auto* hintDown = new QLabel(WarnDisplay("提示:"), this);
    SetItemId(hintUp, IDC_HINT_LABEL_UP);
    SetItemId(hintDown, IDC_HINT_LABEL_DOWN);
    grid->addWidget(new QLabel(WarnDisplay("上破价:"), this), 0, 0);
    grid->addWidget(m_upper, 0, 1);
    grid->addWidget(PriceWarnSpin(this, IDC_SPIN_UPPER, [this](int d) { SpinPrice(true, d); }), 0, 2);
    grid->addWidget(m_upperPct, 0, 3);
    grid->addWidget(PriceWarnSpin(this, IDC_SPIN_UPPER_PCT, [this](int d) { SpinPercent(true, d); }), 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("%"), this), 0, 5);
    grid->addWidget(hintUp, 0, 6);
    grid->addWidget(m_upperHint, 0, 7);
    grid->addWidget(new QLabel(WarnDisplay("下破价:"), this), 1, 0);
    grid->addWidget(m_lower, 1, 1);
    grid->addWidget(PriceWarnSpin(this, IDC_SPIN_LOWER, [this](int d) { SpinPrice(false, d); }), 1, 2);
    grid->addWidget(m_lowerPct, 1, 3);
    grid->addWidget(PriceWarnSpin(this, IDC_SPIN_LOWER_PCT, [this](int d) { SpinPercent(false, d); }), 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("%"), this), 1, 5);
    grid->addWidget(hintDown, 1, 6);
    grid->addWidget(m_lowerHint, 1, 7);
    box->addLayout(grid);
    auto* del = new QPushButton(WarnDisplay("删除条件"), this);
    auto* all = new QPushButton(WarnDisplay("所有设置"), this);
    SetItemId(del, IDC_DELETE);
    SetItemId(all, IDC_ALL);
    del->setAutoDefault(false);
    all->setAutoDefault(false);
    QObject::connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
    QObject::connect(all, &QPushButton::clicked, this, [this] { OnAllSettings(); });
    plat::OkCancelButtons buttons = plat::OkCancelRow(this, WarnDisplay("确定"), {del, all});
    box->addLayout(buttons.row);
    // textEdited fires for typing only, not for setText. A price set by the percent arrows
    // therefore does not come back to replace the percentage: 5% on a close of 3.33 gives 3.50,
    // which would turn the 5 into 5.11.
    QObject::connect(m_upper, &QLineEdit::textEdited, this, [this] { RefreshPercent(true); });
    QObject::connect(m_lower, &QLineEdit::textEdited, this, [this] { RefreshPercent(false); });
    for (QLineEdit* e : {m_upper, m_lower})
        QObject::connect(e, &QLineEdit::editingFinished, this, [e] {
            // The comparison is negated so that a NaN is caught along with empty, negative and
            // tiny input; all of them become 0.
            if (!(std::strtod(e->text().toLatin1().constData(), nullptr) >= 0.0001))
                e->setText(QStringLiteral("0"));
        });
}

// An unset price gives an empty text. The previous close is the divisor and must not be zero,
// which RefreshPercent checks beforehand. A price of 10.50 on a close of 10.00 gives "5.00".
std::string CPriceWarnEditDlg::PercentText(float price, float prevClose)
{
    if (price < 0.0001f)
        return {};
    const double pct = (static_cast<double>(price) - prevClose) * 100.0 / prevClose;
    const double rounded = static_cast<double>(static_cast<long long>(pct * 100 + 0.5)) / 100.0;
    char t[32];
    std::snprintf(t, sizeof t, "%.2f", rounded);
    return t;
}

// Rounds to three decimals for securities quoted that way and to two for the others. For 4% on
// 3.33 the raw price is 3.4632, giving 3.46 or 3.463. Anything under -100% would be negative and
// becomes 0.
float CPriceWarnEditDlg::PriceOfPercent(int percent, float prevClose, int decimals)
{
    const double price = (1 + percent * 0.01) * prevClose;
    const double scale = decimals == 3 ? 1000.0 : 100.0;
    const double v = static_cast<double>(static_cast<long long>(price * scale + 0.5)) / scale;
    return v < 0 ? 0.0f : static_cast<float>(v);
}

BOOL CPriceWarnEditDlg::OnInitDialog()
{
    CStockDataStore* store = StockStore();
    StockRecord* s = store && stock >= 0 ? store->GetStock(stock) : nullptr;
    if (s) {
        char code[10] = {};
        std::memcpy(code, s->code, sizeof s->code - 1);
        m_title->setText(WarnNameDisplay(std::string(s->name, strnlen(s->name, sizeof s->name)) + " [" + code + "]"));
        // A previous close set beforehand takes precedence over the stored one.
        if (!m_prevCloseSet)
            m_prevClose = s->storedClose;
        m_decimals = GetPriceDecimals(s);
    }
    // Covers a missing security as well as a price rule that gives no decimals.
    if (m_decimals <= 0)
        m_decimals = 2;
    ShowItem(IDC_DELETE, editMode);
    ShowItem(IDC_ALL, editMode);
    for (int id : {IDC_HINT_LABEL_UP, IDC_HINT_LABEL_DOWN, IDC_UPPER_HINT, IDC_LOWER_HINT})
        ShowItem(id, tradeHints);
    for (QComboBox* c : {m_upperHint, m_lowerHint}) {
        c->clear();
        c->addItems({WarnDisplay("无"), WarnDisplay("买入"), WarnDisplay("卖出")});
    }
    // A hint outside 0 to 2 is shown as the first choice, none.
    m_upperHint->setCurrentIndex(upperHint >= 0 && upperHint <= 2 ? upperHint : 0);
    m_lowerHint->setCurrentIndex(lowerHint >= 0 && lowerHint <= 2 ? lowerHint : 0);
    // The decimals must be settled by now, since SetPrice formats with them, and the percentages
    // come last because they are read back from the price texts.
    SetPrice(true, upper);
    SetPrice(false, lower);
    RefreshPercent(true);
    RefreshPercent(false);
    return TRUE;
}

// Text that does not start with a number gives 0, and so do infinity and NaN, which strtod accepts
// as words.
float CPriceWarnEditDlg::Price(bool upperPrice) const
{
    const double v = std::strtod((upperPrice ? m_upper : m_lower)->text().toLatin1().constData(), nullptr);
    return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

void CPriceWarnEditDlg::SetPrice(bool upperPrice, float value)
{
    char t[32];
    std::snprintf(t, sizeof t, "%.*f", m_decimals == 3 ? 3 : 2, static_cast<double>(value));
    (upperPrice ? m_upper : m_lower)->setText(QString::fromLatin1(t));
}

void CPriceWarnEditDlg::RefreshPercent(bool upperPrice)
{
    // Without a previous close there is nothing to divide by, so the percent field keeps its text.
    if (!(m_prevClose > 0.0001f))
        return;
    (upperPrice ? m_upperPct : m_lowerPct)->setText(QString::fromLatin1(PercentText(Price(upperPrice), m_prevClose).c_str()));
}

void CPriceWarnEditDlg::SpinPrice(bool upperPrice, int delta)
{
    // The up arrow sends -1, so 10.00 becomes 10.01. The step is 0.01 even with three decimals,
    // and the price stops at 0.
    const float v = std::max(0.0f, Price(upperPrice) - 0.01f * static_cast<float>(delta));
    SetPrice(upperPrice, v);
    // SetPrice does not raise textEdited, so the percentage has to be refreshed here.
    RefreshPercent(upperPrice);
}

void CPriceWarnEditDlg::SpinPercent(bool upperPrice, int delta)
{
    QLineEdit* pct = upperPrice ? m_upperPct : m_lowerPct;
    // The fraction is dropped before stepping: "5.26" goes up to 6 and "-3.70" goes down to -4. An
    // empty field counts as 0.
    const int now = std::atoi(pct->text().toLatin1().constData()) - delta;
    pct->setText(QString::number(now));
    SetPrice(upperPrice, PriceOfPercent(now, m_prevClose, m_decimals));
}

// The checks run in order and the first that fails names the refusal; the dialog then stays open
// with the caller's fields untouched. A hint needs a price on its own side, and the upper limit
// must be strictly above the lower one when both are set, so 10.00 and 10.00 is refused.
void CPriceWarnEditDlg::OnOK()
{
    const float up = Price(true), down = Price(false);
    const int hu = m_upperHint->currentIndex(), hd = m_lowerHint->currentIndex();
    const char* refusal = nullptr;
    if ((hu > 0 && up < 0.0001f) || (hd > 0 && down < 0.0001f))
        refusal = "请输入上破价!";
    else if (up < -0.0001f || down < -0.0001f)
        refusal = "上破价或下破价必须大于0!";
    else if (up > 0.0001f && down > 0.0001f && !(up > down))
        refusal = "上破价不能少于下破价!";
    else if (priceRequired && up < 0.0001f && down < 0.0001f)
        refusal = "请输入价位条件(可以仅输入上破价或下破价)!";
    if (refusal) {
        AppMessageBox(GetSafeHwnd(), refusal, MB_OK | MB_ICONWARNING);
        return;
    }
    upper = up;
    lower = down;
    // A combo without a selection reports -1, which is stored as 0, no hint.
    upperHint = std::max(0, hu);
    lowerHint = std::max(0, hd);
    EndDialog(IDOK);
}

// Closes with IDCANCEL like an ordinary cancel, so the caller must look at deleteRequested to tell
// the two apart. The limits and hints are not written back.
void CPriceWarnEditDlg::OnDelete()
{
    deleteRequested = true;
    EndDialog(IDCANCEL);
}

void CPriceWarnEditDlg::OnAllSettings()
{
    EndDialog(IDCANCEL);
    // Posted, not sent, so the command waits in the queue and the dialog's own handler can return
    // first. With no frame the dialog just closes, and edits are dropped either way.
    if (frame)
        PostMessage(frame, WM_COMMAND, 33619, 0);
}
