/*
 * Builds and runs the cost distribution settings dialog, editing a working record that reaches the
 * file only through OnOK. OnInitDialog loads the record and fills the controls; from then on the
 * tab index decides, through Days and Count, which of the two day lists FillList shows and OnAdd
 * and OnDelete change. Those changes go into the record at once, so switching tabs loses nothing.
 * The factor, the day value and the shape stay in the controls until the Take methods read them
 * and report bad input.
 */
#include "terminal/charts/side/CbSetDlg.h"

#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include "platform/text/CodePage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The literals pass through ConvertText and are then decoded as code page 950, so captions and
// list entries take this path before they reach Qt.
QString CbShown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// A whole number of the edit, as the standard exchange reads it.
bool ParseInt(const QString& text, int* out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        *out = v;
    return ok;
}

bool ParseFloat(const QString& text, float* out)
{
    // toFloat accepts words such as inf and nan, so the finite test is needed as well; *out keeps
    // its old value on failure.
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    if (ok && std::isfinite(v))
        *out = v;
    return ok && std::isfinite(v);
}

} // namespace

CCbSetDlg::CCbSetDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(kIdd));
    setWindowTitle(CbShown("成本分布設置"));
    // The widgets get the dialog or a group box as parent and are freed with it, so the raw
    // pointers kept in the members need no delete.
    auto* layout = new QVBoxLayout(this);
    auto* shapes = new QGroupBox(CbShown("成本算法"), this);
    auto* shapesLayout = new QVBoxLayout(shapes);
    m_uniform = new QRadioButton(CbShown("平均分布"), shapes);
    m_triangular = new QRadioButton(CbShown("三角形分布"), shapes);
    SetItemId(m_uniform, kUniformId);
    SetItemId(m_triangular, kTriangularId);
    shapesLayout->addWidget(m_uniform);
    shapesLayout->addWidget(m_triangular);
    layout->addWidget(shapes);
    auto* factorRow = new QGridLayout;
    factorRow->addWidget(new QLabel(CbShown("歷史換手衰減系數"), this), 0, 0);
    m_factor = new QLineEdit(this);
    SetItemId(m_factor, kFactorId);
    factorRow->addWidget(m_factor, 0, 1);
    layout->addLayout(factorRow);
    m_tabs = new QTabBar(this);
    SetItemId(m_tabs, kTabId);
    layout->addWidget(m_tabs);
    m_list = new QListWidget(this);
    SetItemId(m_list, kListId);
    layout->addWidget(m_list);
    auto* addRow = new QGridLayout;
    m_day = new QLineEdit(this);
    SetItemId(m_day, kDayId);
    auto* add = new QPushButton(CbShown("加入"), this);
    auto* remove = new QPushButton(CbShown("刪除"), this);
    SetItemId(add, kAddId);
    SetItemId(remove, kDeleteId);
    addRow->addWidget(m_day, 0, 0);
    addRow->addWidget(add, 0, 1);
    addRow->addWidget(remove, 0, 2);
    layout->addLayout(addRow);
    // Buttons 1 and 2 are routed to OnOK and OnCancel by the dialog base.
    auto* buttons = new QGridLayout;
    auto* ok = new QPushButton(CbShown("确定"), this);
    auto* cancel = new QPushButton(CbShown("取消"), this);
    SetItemId(ok, IDOK);
    SetItemId(cancel, IDCANCEL);
    buttons->addWidget(ok, 0, 0);
    buttons->addWidget(cancel, 0, 1);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDelete(); });
}

BOOL CCbSetDlg::OnInitDialog()
{
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { height: 16px; }"));
    CbSettings file;
    if (ReadCbSettings(&file))
        record = file;
    else
        record = CbDialogDefaults();
    // The counts bound walks over six-element arrays and the file may hold any number, so they are
    // limited before a list is read.
    record.farCount = std::clamp<int16_t>(record.farCount, 0, 6);
    record.nearCount = std::clamp<int16_t>(record.nearCount, 0, 6);
    // Any shape other than 0 shows as triangular, and OnOK stores it as 1 unless the user changes
    // it.
    shapeIndex = record.shape == 0 ? 0 : 1;
    // A factor that is finite but out of range is shown as it is; TakeFactor refuses it on OK.
    factor = std::isfinite(record.decay) ? record.decay : 1.0f;
    m_uniform->setChecked(shapeIndex == 0);
    m_triangular->setChecked(shapeIndex == 1);
    m_factor->setText(QString::number(static_cast<double>(factor), 'g', 6));
    m_day->setText(QString::number(dayValue));
    // Adding and removing tabs moves the current index and would call OnTabChange on a half-built
    // bar if the dialog were initialised again. The block lasts to the end of the method, so the
    // list is filled once, below.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    m_tabs->addTab(CbShown("远期成本分布"));
    m_tabs->addTab(CbShown("近期成本分布"));
    m_tabs->setCurrentIndex(0);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int t) { OnTabChange(t); }, Qt::UniqueConnection);
    tab = 0;
    FillList();
    return TRUE;
}

void CCbSetDlg::FillList()
{
    m_list->clear();
    const int16_t* days = Days();
    const int count = std::clamp<int>(Count(), 0, 6);
    for (int i = 0; i < count; ++i) {
        char gbk[32];
        std::snprintf(gbk, sizeof gbk, tab == 1 ? "%d天内成本" : "%d天前成本", days[i]);
        auto* item = new QListWidgetItem(CbShown(gbk));
        // The day count is kept as item data because the caption is only display text; ListDays
        // and OnDelete read it from here.
        item->setData(Qt::UserRole, static_cast<int>(days[i]));
        m_list->addItem(item);
    }
    SelectRow(m_list->count() > 0 ? 0 : -1);
}

void CCbSetDlg::OnTabChange(int t)
{
    // Any index but 1 selects the far list, including the -1 of an empty tab bar. When a caller
    // passes a tab the bar does not show, the bar is moved with its signals blocked, or it would
    // call back into this method.
    tab = t == 1 ? 1 : 0;
    if (m_tabs->currentIndex() != tab) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(tab);
    }
    FillList();
}

std::vector<int> CCbSetDlg::ListDays() const
{
    std::vector<int> out;
    for (int i = 0; i < m_list->count(); ++i)
        out.push_back(m_list->item(i)->data(Qt::UserRole).toInt());
    return out;
}

int CCbSetDlg::ListSelection() const
{
    // Qt can keep a current item that is not selected, so both are checked before a row counts as
    // the selection.
    const QListWidgetItem* item = m_list->currentItem();
    return item && item->isSelected() ? m_list->row(item) : -1;
}

void CCbSetDlg::SelectRow(int row)
{
    if (row < 0 || row >= m_list->count()) {
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
        return;
    }
    m_list->setCurrentRow(row);
}

bool CCbSetDlg::TakeFactor()
{
    float v = 0;
    if (!ParseFloat(m_factor->text(), &v) || v < 0.1f || v > 10.0f) {
        // A number out of range is still stored, which OnOK uses: 20 leaves factor at 20 and
        // brings a second message there, while abc leaves the former factor in place.
        if (ParseFloat(m_factor->text(), &v))
            factor = v;
        AppMessageBox(GetSafeHwnd(), "请输入一个介于 0.1 和 10 之间的数。", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    factor = v;
    return true;
}

bool CCbSetDlg::TakeDayValue()
{
    int v = 0;
    // dayValue changes only when the text is valid, and the upper bound of 500 keeps it within the
    // int16_t slots of the record.
    if (!ParseInt(m_day->text(), &v) || v < 5 || v > 500) {
        AppMessageBox(GetSafeHwnd(), "请输入一个介于 5 和 500 之间的整数。", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    dayValue = v;
    return true;
}

void CCbSetDlg::TakeShape() { shapeIndex = m_uniform->isChecked() ? 0 : 1; }

void CCbSetDlg::OnAdd()
{
    if (m_list->count() > 5) {
        AppMessageBox(GetSafeHwnd(), "每种类型最多只能有6个!", MB_OK | MB_ICONERROR);
        return;
    }
    if (!TakeDayValue())
        return;
    // Only the shown tab's list is compared, so the same day count may stand once in each list.
    for (int d : ListDays())
        if (d == dayValue) {
            AppMessageBox(GetSafeHwnd(), "不要重复用一个参数!", MB_OK | MB_ICONERROR);
            return;
        }
    int16_t& count = Count();
    if (count < 0 || count >= 6)
        return;
    // The record takes the new value at its end, while the box shows it below the selected row, or
    // on top without a selection. With 5, 10, 20 and the 5 selected, adding 40 shows 5, 40, 10, 20
    // but stores 5, 10, 20, 40.
    Days()[count] = static_cast<int16_t>(dayValue);
    ++count;
    char gbk[32];
    std::snprintf(gbk, sizeof gbk, tab == 1 ? "%d天内成本" : "%d天前成本", dayValue);
    auto* item = new QListWidgetItem(CbShown(gbk));
    item->setData(Qt::UserRole, dayValue);
    const int at = ListSelection() < 0 ? 0 : ListSelection() + 1;
    m_list->insertItem(at, item);
    SelectRow(at);
}

void CCbSetDlg::OnDelete()
{
    if (m_list->count() == 0)
        return;
    const int row = ListSelection();
    if (row < 0)
        return;
    const int n = m_list->item(row)->data(Qt::UserRole).toInt();
    int16_t* days = Days();
    int16_t& count = Count();
    // The box and the record can differ in order, so the entry is found by its value and not by
    // its row. Later values move down and the last slot is zeroed: removing 20 from 5, 10, 20, 30,
    // 60, 100 leaves 5, 10, 30, 60, 100, 0 and a count of 5.
    for (int i = 0; i < count && i < 6; ++i) {
        if (days[i] != n)
            continue;
        for (int k = i; k + 1 < 6; ++k)
            days[k] = days[k + 1];
        days[5] = 0;
        --count;
        break;
    }
    // takeItem hands the item over to the caller, which must delete it.
    delete m_list->takeItem(row);
    // After the top row is deleted nothing is selected, and a further delete does nothing until a
    // row is chosen.
    SelectRow(row > 0 ? row - 1 : -1);
}

void CCbSetDlg::OnOK()
{
    TakeShape();
    // The factor first, then the day value: the first failure keeps the
    // dialog open, and nothing is written until the dialog really closes.
    if (!TakeFactor()) {
        if (!(factor >= 0.1f && factor <= 10.0f))
            AppMessageBox(GetSafeHwnd(), "衰减系数不能超出0.1～10之间!", MB_OK | MB_ICONERROR);
        return;
    }
    if (!TakeDayValue())
        return;
    record.decay = factor;
    record.shape = shapeIndex;
    record.reservedInt = 1;
    record.reservedLow = 0.1f;
    record.reservedHigh = 0.9f;
    record.farCount = std::clamp<int16_t>(record.farCount, 0, 6);
    record.nearCount = std::clamp<int16_t>(record.nearCount, 0, 6);
    // Slots past the count are zeroed, so old day counts do not stay in the saved record.
    for (int i = record.farCount; i < 6; ++i)
        record.farDays[i] = 0;
    for (int i = record.nearCount; i < 6; ++i)
        record.nearDays[i] = 0;
    WriteCbSettings(record);
    EndDialog(IDOK);
}
