/*
 * Lets the user pick a formula from a tree, edit its parameters beside it and leaves the result in
 * public fields. A tree item carries an int with the kind in the high 16 bits and the number in
 * the low 16, which the selection, OK and usage handlers decode. FillTree creates the items;
 * OnSelectionChanged points the form at the current one after Remember has saved its values, and
 * OnCancel writes the saved values back. SetOptions has to come before OnInitDialog, which uses
 * the type, period, main-chart flag and wanted name.
 */
#include "terminal/formula/IndexSelectDlg.h"

#include "terminal/formula/IndexUsageDlg.h"

#include "terminal/formula/engine/FormulaEngineSetup.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/TextConvert.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

// The position in this table is the number stored in the tree item and passed to the form and the
// usage dialog, so reordering changes what a number means: OX is 3, for example.
const SpecialIndicator kSpecialIndicators[8] = {
    {"EQUVOL", "等量图", "以成交量决定K线宽度的价格图，量大则宽，量小则窄。"},
    {"EQUK", "等量Ｋ线", "K线的宽度与成交量成正比，兼看价格与成交量。"},
    {"CAN", "压缩图", "以成交量压缩的价格图，便于观察放量时的价格变化。"},
    {"OX", "圈叉图", "以收盘价画点数图，上涨画叉，下跌画圈，只记录足够幅度的变化。"},
    {"OXHL", "高低圈叉图", "以最高价和最低价画点数图，上涨画叉，下跌画圈。"},
    {"TPO", "四度空间", "以价格与时间的分布显示市场在各价位的成交时间。"},
    {"TBL", "新三价线", "收盘价突破前三根线的高点或低点时才画新线，过滤小的波动。"},
    {"TOW", "宝塔线", "以收盘价的涨跌画出的塔状线，翻红翻绿表示趋势的转换。"},
};

// The order here is the order in the folder. A name the engine does not find is left out of the
// tree.
const char* const kChooserOftenUsed[22] = {"MACD", "DMI", "DMA", "FSL", "TRIX", "BRAR", "CR", "VR", "OBV", "ASI",
    "EMV", "VOL-QOR", "RSI", "WR", "SAR", "KDJ", "CCI", "ROC", "MTM", "BOLL", "PSY", "MCST"};

namespace {

// ConvertText gives Big5 bytes, which code page 950 then decodes for Qt.
QString SelShown(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

// Fixed-width record fields may lack a terminating zero, so the length is limited to the field's
// size.
std::string SelField(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

std::string SelLabel(const tag_INDEXINFO& r)
{
    return SelField(r.name, sizeof r.name) + " " + SelField(r.description, sizeof r.description);
}

// The two pictures of the tree: a folder and a formula.
QIcon SelIcon(bool folder)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (folder) {
        p.setBrush(QColor(0xE8, 0xC0, 0x40));
        p.setPen(QColor(0x80, 0x60, 0x10));
        p.drawRect(1, 4, 13, 10);
        p.drawRect(1, 2, 6, 2);
    } else {
        p.setBrush(Qt::white);
        p.setPen(QColor(0x30, 0x30, 0x80));
        p.drawRect(3, 1, 10, 13);
        p.drawLine(5, 5, 11, 5);
        p.drawLine(5, 8, 11, 8);
        p.drawLine(5, 11, 9, 11);
    }
    return QIcon(pm);
}

// The numbered loops of FillTree walk over all indices, so a null record and one flagged as
// deleted are both passed over with this test.
bool SelLive(const tag_INDEXINFO* r) { return r && !(r->compileFlags & CALC_STATE_DELETED); }

} // namespace

CIndexSelectDlg::CIndexSelectDlg(QWidget* parent, CalcInterface* engine)
    : plat::Dialog(parent), m_engine(engine ? engine : GetCalcEngine())
{
    SetItemId(this, IDD);
    auto* top = new QHBoxLayout(this);
    m_tree = new QTreeWidget(this);
    SetItemId(m_tree, IDC_TREE);
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setMinimumWidth(200);
    top->addWidget(m_tree, 1);
    auto* right = new QVBoxLayout;
    m_place = new QFrame(this);
    SetItemId(m_place, IDC_PLACE);
    m_place->setFrameShape(QFrame::Box);
    m_place->setMinimumSize(260, 150);
    right->addWidget(m_place, 1);
    m_usage = new QPushButton(QString::fromUtf16(u"用法注釋"), this);
    SetItemId(m_usage, IDC_USAGE);
    const plat::OkCancelButtons buttons = plat::OkCancelRow(this, QString::fromUtf16(u"確定"), {m_usage});
    right->addLayout(buttons.row);
    top->addLayout(right, 1);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // A folder without entries has no children either, so the kind is tested as well;
        // otherwise it would pass for a formula.
        if (item && item->childCount() == 0 && (item->data(0, Qt::UserRole).toInt() >> 16) != KIND_FOLDER)
            OnOK();
    });
    connect(m_usage, &QPushButton::clicked, this, [this] { OnUsage(); });
    resize(520, 340);
}

CIndexSelectDlg::~CIndexSelectDlg() = default;

void CIndexSelectDlg::SetOptions(int type, int period, int mainChart, const char* selected)
{
    m_type = type;
    // An index outside the valid range becomes 5, because m_period is used to index the parameter
    // values.
    m_period = period >= 0 && period < CALC_PERIOD_COUNT ? period : 5;
    m_mainChart = mainChart;
    m_wanted = selected ? selected : "";
}

BOOL CIndexSelectDlg::OnInitDialog()
{
    // Each opening starts with fresh saved values; old ones would make Cancel undo changes
    // accepted earlier.
    m_before.clear();
    delete m_form;
    // The form has to exist before the tree is filled and an item selected: a change of the
    // current item calls OnSelectionChanged, which uses m_form without a test.
    m_form = new CDescFormDlg(this, m_engine);
    // Over the placeholder, 2 pixels inside it.
    layout()->activate();
    const QRect g = m_place->geometry().adjusted(2, 2, -2, -2);
    m_form->Create(this, RECT{g.left(), g.top(), g.right() + 1, g.bottom() + 1});
    m_form->SetPlacement(g.left(), g.top(), g.right() + 1, g.bottom() + 1, nullptr);
    m_form->HideParamControls();
    m_form->raise();
    const char16_t* caption = m_type == 2 ? u"交易系統指示"
        : m_type == 3                     ? u"五彩K線指示"
        : m_mainChart                     ? u"請選擇主圖的指標"
                                          : u"請選擇指標";
    setWindowTitle(QString::fromUtf16(caption));
    FillTree();
    // Must come before the preselection below, whose signal enables the button again.
    m_usage->setEnabled(false);
    // The caller's formula is the one shown first.
    if (!m_wanted.empty() && m_engine) {
        // Types and kinds are numbered differently: type 0 is kind 3, 2 is 1, 3 is 2 and 4 is 5.
        // Indicator 17 is thus stored as 3 << 16 | 17, which is 196625.
        const int kind = m_type == 2 ? KIND_TRADESYS : m_type == 3 ? KIND_COLORK : m_type == 4 ? KIND_TYPE4 : KIND_INDICATOR;
        const int no = m_engine->GetIndexNo(m_type, m_wanted.c_str());
        // An unknown name leaves nothing selected, and so does a formula that the tree filtered
        // out, because SelectData finds no item for it.
        if (no >= 0)
            SelectData(kind << 16 | no);
    }
    return TRUE;
}

// A null parent makes a top-level item. The GBK text is kept in the second data role because the
// visible text is already converted; DumpTree reads it from there.
QTreeWidgetItem* CIndexSelectDlg::AddItem(QTreeWidgetItem* parent, const std::string& gbk, int data)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, SelShown(gbk));
    item->setData(0, Qt::UserRole, data);
    item->setData(0, Qt::UserRole + 1, QByteArray::fromStdString(gbk));
    item->setIcon(0, SelIcon((data >> 16) == KIND_FOLDER));
    return item;
}

void CIndexSelectDlg::FillTree()
{
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    if (m_engine && m_mainChart) {
        const char* root = m_type == 2 ? "交易系统指示" : m_type == 3 ? "五彩K线指示" : "主图指标";
        // A type without a kind gets -1, which stops the loop below at once and leaves the root
        // folder empty.
        const int kind = m_type == 0 ? KIND_INDICATOR : m_type == 2 ? KIND_TRADESYS : m_type == 3 ? KIND_COLORK
            : m_type == 4 ? KIND_TYPE4 : -1;
        QTreeWidgetItem* folder = AddItem(nullptr, root, 0);
        for (int i = 0; kind >= 0 && i < m_engine->GetIndexNum(m_type); ++i) {
            const tag_INDEXINFO* r = m_engine->GetIndexInfo(m_type, i);
            // The main-chart flag filters indicators only; the other types list all their live
            // formulas.
            if (!SelLive(r) || (m_type == 0 && !(r->flags & CALC_FLAG_MAINCHART)))
                continue;
            AddItem(folder, SelLabel(*r), kind << 16 | i);
        }
        folder->setExpanded(true);
    } else if (m_engine) {
        if (m_type == 0) {
            QTreeWidgetItem* often = AddItem(nullptr, "常用指标", 0);
            // These entries repeat ones that may also stand in a category folder, with the same
            // data value.
            for (const char* name : kChooserOftenUsed)
                if (const tag_INDEXINFO* r = m_engine->GetIndexInfo(0, name))
                    AddItem(often, SelLabel(*r), KIND_INDICATOR << 16 | r->number);
            often->setExpanded(true);
        }
        for (int c = 0; c < m_engine->GetTypeNum(); ++c) {
            // The folder is added even if no formula falls into it, so a childless item is not
            // necessarily a formula.
            QTreeWidgetItem* folder = AddItem(nullptr, m_engine->GetTypeName(c), 0);
            for (int i = 0; i < m_engine->GetIndexNum(0); ++i) {
                const tag_INDEXINFO* r = m_engine->GetIndexInfo(0, i);
                // Formulas flagged for the main chart are left out here; the branch above lists
                // them.
                if (SelLive(r) && r->category == c && !(r->flags & CALC_FLAG_MAINCHART))
                    AddItem(folder, SelLabel(*r), KIND_INDICATOR << 16 | i);
            }
        }
        QTreeWidgetItem* special = AddItem(nullptr, "特殊画线指标", 0);
        for (int s = 0; s < 8; ++s)
            AddItem(special, std::string(kSpecialIndicators[s].name) + " " + kSpecialIndicators[s].chineseName,
                KIND_SPECIAL << 16 | s);
    }
    m_tree->setUpdatesEnabled(true);
}

// Takes the first match in tree order, so an indicator that is also in the often-used folder is
// selected there. Setting the current item triggers OnSelectionChanged, which fills the form.
bool CIndexSelectDlg::SelectData(int data)
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->childCount() == 0 && (*it)->data(0, Qt::UserRole).toInt() == data) {
            m_tree->setCurrentItem(*it);
            return true;
        }
    return false;
}

std::string CIndexSelectDlg::DumpTree() const
{
    std::string out;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            ++depth;
        const int data = (*it)->data(0, Qt::UserRole).toInt();
        // An indicator numbered 17 inside a folder gives two blanks, its label and "[3:17]".
        out += std::string(2 * static_cast<size_t>(depth), ' ') + (*it)->data(0, Qt::UserRole + 1).toByteArray().toStdString()
            + " [" + std::to_string(data >> 16) + ":" + std::to_string(data & 0xFFFF) + "]\n";
    }
    return out;
}

// Only the first visit counts: on a later one the record may already hold edited values, and
// saving those would lose the state that Cancel has to restore.
void CIndexSelectDlg::Remember(tag_INDEXINFO* record)
{
    if (!record || m_before.count(record))
        return;
    std::array<float, 6> v{};
    for (int k = 0; k < std::min<int>(record->paramCount, CALC_MAX_PARAMS); ++k)
        v[static_cast<size_t>(k)] = record->params[k].value[m_period];
    m_before[record] = v;
}

void CIndexSelectDlg::OnSelectionChanged()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    const int data = item ? item->data(0, Qt::UserRole).toInt() : 0;
    const int kind = data >> 16;
    // Without a formula there is nothing to explain or edit, so the usage button goes off and
    // m_special keeps its last value.
    if (!item || kind == KIND_FOLDER || item->childCount() > 0) {
        m_usage->setEnabled(false);
        m_form->HideParamControls();
        m_form->ShowIndexParams(m_type, 0, m_period, 1);
        return;
    }
    m_special = kind == KIND_SPECIAL ? 1 : 0;
    // The values must be saved before the form shows the record, since arrow clicks there write
    // into it at once. Special indicators have no engine record to save.
    if (!m_special && m_engine)
        Remember(m_engine->GetIndexInfo(m_type, data & 0xFFFF));
    m_form->HideParamControls();
    m_form->ShowIndexParams(m_type, data & 0xFFFF, m_period, m_special);
    m_usage->setEnabled(true);
}

void CIndexSelectDlg::OnOK()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // With a folder or nothing selected, OK does nothing and the dialog stays open.
    if (!item || item->childCount() > 0 || (item->data(0, Qt::UserRole).toInt() >> 16) == KIND_FOLDER)
        return;
    const int data = item->data(0, Qt::UserRole).toInt();
    m_selected = data & 0xFFFF;
    m_special = (data >> 16) == KIND_SPECIAL ? 1 : 0;
    // Must precede EndDialog, so that m_params is ready for the caller along with m_selected and
    // m_special.
    m_form->ApplyParams(m_params);
    EndDialog(IDOK);
}

void CIndexSelectDlg::OnCancel()
{
    // Arrow clicks went into the records at once: Cancel takes them back.
    for (auto& [record, values] : m_before)
        for (int k = 0; k < std::min<int>(record->paramCount, CALC_MAX_PARAMS); ++k)
            record->params[k].value[m_period] = values[static_cast<size_t>(k)];
    EndDialog(IDCANCEL);
}

void CIndexSelectDlg::OnUsage()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || item->childCount() > 0)
        return;
    const int data = item->data(0, Qt::UserRole).toInt();
    if ((data >> 16) == KIND_FOLDER)
        return;
    CIndexUsageDlg dlg(this, m_engine);
    // The special flag decides whether the number refers to kSpecialIndicators or to the engine's
    // formulas.
    dlg.SetIndex(m_type, data & 0xFFFF, (data >> 16) == KIND_SPECIAL ? 1 : 0);
    dlg.DoModal();
}
