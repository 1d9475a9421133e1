/*
 * Shows a dialog that edits both a formula's parameter values for one period and its whole
 * definition. ShowFormula picks the record and its value model, then FillEditor loads the
 * definition fields and Refresh the spin boxes. Value changes go straight into the model, while
 * definition changes stay in the widgets until SaveEditor reads them back through ReadDef and
 * compares them with the key taken at loading. OnOK applies the value models first, then saves the
 * editor, and closes only if that succeeds. m_filling is raised while code changes the list or the
 * spin boxes, so that their signals are not taken for the user's input.
 */
#include "outside/qalcen/ParamDlg.h"

#include "outside/qalcen/FormulaLang.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace qalcen {

namespace {

// The runner sits in a function-local static, built on first use, so setting it does not depend on
// the order in which other files' statics are initialised.
ParamDialogRunner& Runner()
{
    static ParamDialogRunner runner;
    return runner;
}

// A GBK text of the engine as the display shows it.
QString DisplayText(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }
// Texts edited as they are kept: GBK both ways.
QString Editable(const std::string& gbk) { return plat::DecodeText(936, gbk.c_str(), static_cast<int>(gbk.size())); }
// Strings handed to the engine go through here, and Editable is the way back. DisplayText converts
// further for the screen, so its result must not be stored.
std::string Kept(const QString& text) { return plat::EncodeText(936, text); }
// A many-line field as the engine keeps it: CR LF between lines.
std::string KeptLines(const QString& text)
{
    // CR LF is first reduced to LF, then each LF is widened. Without the first step a text that
    // already holds CR LF would come out as CR CR LF.
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return Kept(t);
}

// The length stops at the first NUL or at n, so a field filled to its last byte without a
// terminator is not read past its end.
std::string FieldParamDlg(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

std::string Title(const tag_INDEXINFO& r)
{
    return FieldParamDlg(r.name, sizeof r.name) + " " + FieldParamDlg(r.description, sizeof r.description);
}

// Counts how often the step must be multiplied by ten to become whole, at most three times. A step
// of 0.05 goes 0.05, 0.5, 5 and gives 2; a step of 1 gives 0. The tolerance absorbs float error,
// as 0.05f times 100 is not exactly 5.
int Decimals(float step)
{
    int d = 0;
    for (double s = step; d < 3 && std::fabs(s - std::round(s)) > 1e-6; s *= 10)
        ++d;
    return d;
}

// Seven significant digits hide the tail a float gains when widened: 0.1f shows as 0.1, not
// 0.1000000015.
QString Number(float v) { return QString::number(static_cast<double>(v), 'g', 7); }

// The definition's fields in one text, to see whether the editor changed any.
std::string DefKey(const CalcFormulaDef& s)
{
    // The separator keeps neighbouring fields apart, so that name AB with description C gives
    // another key than name A with description BC.
    std::string k = std::to_string(s.type) + '\x1F' + s.name + '\x1F' + s.description + '\x1F'
        + std::to_string(s.folder) + '\x1F' + (s.mainChart ? "1" : "0") + '\x1F';
    for (const CalcFormulaDef::Param& p : s.params) {
        char v[128];
        std::snprintf(v, sizeof v, "%g/%g/%g/%g", static_cast<double>(p.minimum), static_cast<double>(p.maximum),
            static_cast<double>(p.step), static_cast<double>(p.defaultValue));
        k += p.name + '=' + v + '\x1F';
    }
    // A password field left as it was enters as a star, so it compares equal between loading and
    // saving; a new password enters as typed and marks the definition as changed.
    return k + s.paramText + '\x1F' + s.usage + '\x1F' + (s.keepPassword ? "*" : s.password) + '\x1F' + s.text;
}

// The index in this table is the formula type itself: the type box is filled in this order and its
// current index is read back as def.type, so the order must not change.
const char16_t* const kTypeNames[] = {u"技術指標", u"條件選股", u"交易系統", u"五彩K線"};

} // namespace

// Type 5 lists the formulas of every group and a negative number those of the given type;
// otherwise the dialog holds the one formula asked for, or none if the engine has no such record.
// The first formula is shown only at the end, because ShowFormula writes to nearly all the widgets
// created here.
CParamDlg::CParamDlg(CalcInterface& engine, int type, int number, int period, QWidget* parent)
    : plat::Dialog(parent), m_engine(engine), m_type(type), m_period(period)
{
    setWindowTitle(QString::fromUtf16(type == 5 ? u"公式管理器" : u"公式編輯器"));
    auto* top = new QHBoxLayout(this);
    if (type == 5 || number < 0) {
        m_list = new QListWidget(this);
        SetItemId(m_list, kParamListId);
        m_list->setMinimumWidth(170);
        top->addWidget(m_list);
        FillList();
        // Connected after the first filling, as the widgets ShowFormula needs do not exist yet.
        connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { ShowFormula(row); });
    } else if (tag_INDEXINFO* r = m_engine.GetIndexInfo(type, number)) {
        m_formulas.push_back(r);
    }
    auto* right = new QVBoxLayout;
    m_title = new QLabel(this);
    SetItemId(m_title, kParamTitleId);
    right->addWidget(m_title);

    auto* head = new QGridLayout;
    auto caption = [this](const char16_t* t) { return new QLabel(QString::fromUtf16(t), this); };
    m_name = new QLineEdit(this);
    m_description = new QLineEdit(this);
    m_typeBox = new QComboBox(this);
    m_folderBox = new QComboBox(this);
    m_mainChart = new QCheckBox(QString::fromUtf16(u"主圖疊加"), this);
    SetItemId(m_name, kEditNameId);
    SetItemId(m_description, kEditDescriptionId);
    SetItemId(m_typeBox, kEditTypeId);
    SetItemId(m_folderBox, kEditFolderId);
    SetItemId(m_mainChart, kEditMainChartId);
    for (const char16_t* t : kTypeNames)
        m_typeBox->addItem(QString::fromUtf16(t));
    // Entries follow the engine's numbering, so the box's index is the folder number stored in the
    // definition.
    for (int c = 0; c < m_engine.GetTypeNum(); ++c)
        m_folderBox->addItem(DisplayText(m_engine.GetTypeName(c)));
    head->addWidget(caption(u"名稱"), 0, 0);
    head->addWidget(m_name, 0, 1);
    head->addWidget(caption(u"描述"), 0, 2);
    head->addWidget(m_description, 0, 3);
    head->addWidget(caption(u"類型"), 1, 0);
    head->addWidget(m_typeBox, 1, 1);
    head->addWidget(caption(u"分類"), 1, 2);
    head->addWidget(m_folderBox, 1, 3);
    head->addWidget(m_mainChart, 1, 4);
    right->addLayout(head);

    auto* grid = new QGridLayout;
    const char16_t* heads[] = {u"參數", u"最小", u"最大", u"步長", u"缺省", u"當前值"};
    for (int c = 0; c < 6; ++c)
        grid->addWidget(caption(heads[c]), 0, c);
    for (int i = 0; i < CALC_MAX_PARAMS; ++i) {
        // Each call appends one edit to its vector, so index i in every vector belongs to
        // parameter i. Row 0 of the grid holds the headings, which puts parameter i in row i + 1.
        auto make = [this, grid, i](std::vector<QLineEdit*>& into, int base, int column) {
            auto* e = new QLineEdit(this);
            SetItemId(e, base + i);
            e->setMaximumWidth(column == 0 ? 90 : 60);
            grid->addWidget(e, i + 1, column);
            into.push_back(e);
        };
        make(m_labels, kParamLabelBase, 0);
        make(m_mins, kParamMinBase, 1);
        make(m_maxs, kParamMaxBase, 2);
        make(m_steps, kParamStepBase, 3);
        make(m_defaults, kParamDefaultBase, 4);
        auto* spin = new QDoubleSpinBox(this);
        SetItemId(spin, kParamSpinBase + i);
        grid->addWidget(spin, i + 1, 5);
        m_spins.push_back(spin);
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, i, spin](double v) {
            if (m_filling || !m_current)
                return;
            // The model may keep another value than the one entered; the box then takes the kept
            // one, with m_filling raised so this handler does not run again for it. The comparison
            // is made in float because the model returns one: 0.1 as a double would never equal
            // 0.1f.
            const float kept = m_current->SetValue(i, static_cast<float>(v));
            if (kept != static_cast<float>(v)) {
                m_filling = true;
                spin->setValue(kept);
                m_filling = false;
            }
        });
    }
    right->addLayout(grid);

    auto* lower = new QGridLayout;
    m_paramText = new QPlainTextEdit(this);
    m_usage = new QPlainTextEdit(this);
    m_password = new QLineEdit(this);
    m_text = new QPlainTextEdit(this);
    m_error = new QLabel(this);
    SetItemId(m_paramText, kEditParamTextId);
    SetItemId(m_usage, kEditUsageId);
    SetItemId(m_password, kEditPasswordId);
    SetItemId(m_text, kEditTextId);
    SetItemId(m_error, kEditErrorId);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(31);
    m_usage->setMaximumHeight(48);
    m_paramText->setMaximumHeight(48);
    m_text->setMinimumHeight(120);
    lower->addWidget(caption(u"參數說明"), 0, 0);
    lower->addWidget(m_paramText, 0, 1);
    lower->addWidget(caption(u"用法注釋"), 1, 0);
    lower->addWidget(m_usage, 1, 1);
    lower->addWidget(caption(u"密碼"), 2, 0);
    lower->addWidget(m_password, 2, 1);
    lower->addWidget(caption(u"公式"), 3, 0, Qt::AlignTop);
    lower->addWidget(m_text, 3, 1);
    lower->addWidget(m_error, 4, 1);
    right->addLayout(lower, 1);
    // A protected formula shows its text once its password is given.
    connect(m_password, &QLineEdit::editingFinished, this, [this] {
        if (m_unlocked || !m_record)
            return;
        const std::string typed = Kept(m_password->text());
        if (m_engine.CheckPassword(m_record, typed.c_str())) {
            // Both members are set before FillEditor, which reads them to show the real text, put
            // the password back in its field and take a new key for comparison.
            m_unlocked = true;
            m_unlockedWith = typed;
            FillEditor();
        }
    });

    auto* buttons = new QHBoxLayout;
    auto* create = new QPushButton(QString::fromUtf16(u"新建"), this);
    m_delete = new QPushButton(QString::fromUtf16(u"刪除"), this);
    auto* test = new QPushButton(QString::fromUtf16(u"測試公式"), this);
    auto* defaults = new QPushButton(QString::fromUtf16(u"恢復預設"), this);
    auto* ok = new QPushButton(QString::fromUtf16(u"確定"), this);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    SetItemId(create, kEditNewId);
    SetItemId(m_delete, kEditDeleteId);
    SetItemId(test, kEditTestId);
    SetItemId(defaults, kParamDefaultsId);
    SetItemId(ok, IDOK);
    SetItemId(cancel, IDCANCEL);
    ok->setDefault(true);
    for (QPushButton* b : {create, m_delete, test, defaults})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    right->addLayout(buttons);
    top->addLayout(right, 1);
    // Routed here already, so the dialog answers its buttons however it runs.
    for (QPushButton* b : {create, m_delete, test, defaults, ok, cancel})
        b->setProperty("qorRouted", true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(create, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(test, &QPushButton::clicked, this, [this] { OnTest(); });
    connect(defaults, &QPushButton::clicked, this, [this] {
        if (m_current) {
            // Only the model is reset here; Refresh then brings its values into the spin boxes.
            m_current->ResetDefaults();
            Refresh();
        }
    });
    // Selecting row 0 reaches ShowFormula through the list's signal. Without a list, or with an
    // empty one, it is called directly, and with no formula at row 0 it leaves the fields blank.
    if (m_list && !m_formulas.empty())
        m_list->setCurrentRow(0);
    else
        ShowFormula(0);
    resize(760, 560);
}

CParamDlg::~CParamDlg() = default;

// Rebuilds m_formulas and the list together, so that a row number indexes both. Records marked
// deleted are left out of both.
void CParamDlg::FillList()
{
    m_formulas.clear();
    const int first = m_type == 5 ? 0 : m_type, last = m_type == 5 ? CALC_GROUP_COUNT - 1 : m_type;
    for (int g = first; g <= last; ++g)
        for (int i = 0; i < m_engine.GetIndexNum(g); ++i)
            if (tag_INDEXINFO* r = m_engine.GetIndexInfo(g, i); r && !(r->compileFlags & CALC_STATE_DELETED))
                m_formulas.push_back(r);
    // Clearing the list can emit a row change, which ShowFormula ignores while this is set. The
    // flag is a plain bool, not a count, so the sections that raise it must not be nested: the
    // inner one would end the outer.
    m_filling = true;
    m_list->clear();
    for (tag_INDEXINFO* r : m_formulas)
        m_list->addItem(DisplayText(Title(*r)));
    m_filling = false;
}

// Returns true when a formula is shown, false for a row outside the list or while filling. Also
// ends the creation of a new formula.
bool CParamDlg::ShowFormula(int row)
{
    if (m_filling)
        return false;
    m_current = nullptr;
    m_record = nullptr;
    m_creating = false;
    if (row >= 0 && row < FormulaCount()) {
        tag_INDEXINFO* r = m_formulas[static_cast<size_t>(row)];
        // A model is made the first time its formula is shown and then kept, so values changed in
        // one formula survive a visit to another and are applied together in OnOK.
        auto& model = m_models[r];
        if (!model)
            model = std::make_unique<ParamEditModel>(r, m_period);
        m_current = model.get();
        m_record = r;
        m_title->setText(DisplayText(Title(*r)));
    } else {
        m_title->clear();
    }
    // An empty password, or no record at all, counts as unlocked. This is settled before
    // FillEditor, which decides from it whether the text may be shown.
    m_unlocked = !m_record || !m_record->password[0];
    m_unlockedWith.clear();
    FillEditor();
    Refresh();
    return m_current != nullptr;
}

void CParamDlg::SetEditable(bool whole)
{
    for (QLineEdit* e : {m_name, m_description})
        e->setReadOnly(!whole);
    m_paramText->setReadOnly(!whole);
    m_usage->setReadOnly(!whole);
    m_text->setReadOnly(!whole);
    // While a formula is locked this field stays writable even though the others are read-only,
    // since the password has to be typed here.
    m_password->setReadOnly(!whole && m_unlocked);
    // The type can be chosen only for a new formula in the dialog over all types; an existing
    // formula keeps its type, and a dialog opened for one type creates that type.
    m_typeBox->setEnabled(whole && m_creating && m_type == 5);
    m_folderBox->setEnabled(whole);
    m_mainChart->setEnabled(whole);
    for (int i = 0; i < CALC_MAX_PARAMS; ++i)
        for (QLineEdit* e : {m_labels[i], m_mins[i], m_maxs[i], m_steps[i], m_defaults[i]})
            e->setReadOnly(!whole);
    m_delete->setEnabled(m_record && !m_creating && !m_engine.IsSystemFormula(m_record));
}

// Loads the fields from the engine for an existing record, or from a blank definition otherwise,
// then sets what may be edited and notes the state that SaveEditor compares against.
void CParamDlg::FillEditor()
{
    CalcFormulaDef def;
    if (m_record && !m_creating)
        m_engine.GetFormulaDef(m_record->type, m_record->number, def);
    else
        def.type = m_creating ? std::clamp(m_typeBox->currentIndex(), 0, 3) : (m_type >= 0 && m_type < 4 ? m_type : 0);
    m_filling = true;
    m_name->setText(Editable(def.name));
    m_description->setText(Editable(def.description));
    m_typeBox->setCurrentIndex(std::clamp(def.type, 0, 3));
    // A folder number past the box's entries selects the last one: with four entries, folder 9
    // gives index 3.
    m_folderBox->setCurrentIndex(std::min<int>(def.folder, m_folderBox->count() - 1));
    m_mainChart->setChecked(def.mainChart);
    for (int i = 0; i < CALC_MAX_PARAMS; ++i) {
        // Rows past the last parameter are emptied, and ReadDef skips them because they have no
        // name.
        const bool has = i < static_cast<int>(def.params.size());
        const CalcFormulaDef::Param p = has ? def.params[static_cast<size_t>(i)] : CalcFormulaDef::Param{};
        m_labels[i]->setText(has ? Editable(p.name) : QString());
        m_mins[i]->setText(has ? Number(p.minimum) : QString());
        m_maxs[i]->setText(has ? Number(p.maximum) : QString());
        m_steps[i]->setText(has ? Number(p.step) : QString());
        m_defaults[i]->setText(has ? Number(p.defaultValue) : QString());
    }
    m_paramText->setPlainText(Editable(def.paramText));
    m_usage->setPlainText(Editable(def.usage));
    const bool locked = m_record && !m_creating && !m_unlocked;
    m_text->setPlainText(locked ? QString::fromUtf16(u"（公式已加密，輸入密碼後顯示）") : Editable(def.text));
    m_password->setText(m_unlocked ? Editable(m_unlockedWith) : QString());
    m_error->clear();
    m_filling = false;
    const bool system = m_record && !m_creating && m_engine.IsSystemFormula(m_record);
    SetEditable(!system && !locked && (m_record || m_creating));
    std::string ignored;
    CalcFormulaDef shown;
    // The key is taken from the widgets rather than from def, because trimming, number formatting
    // and line ends can alter a value on its way through them; an untouched editor thus compares
    // equal. If the fields cannot be read the key is empty, which no DefKey result is, so the
    // definition counts as changed.
    m_loaded = ReadDef(shown, &ignored) ? DefKey(shown) : std::string();
}

// Gathers the widgets into def, in the engine's encoding. Returns false, with the reason in why
// when given, if a named parameter has a cell that is not a number; def is then only partly
// filled.
bool CParamDlg::ReadDef(CalcFormulaDef& def, std::string* why) const
{
    def = CalcFormulaDef{};
    def.type = m_creating ? std::clamp(m_typeBox->currentIndex(), 0, 3) : m_record ? m_record->type : 0;
    def.name = Kept(m_name->text().trimmed());
    def.description = Kept(m_description->text().trimmed());
    // With nothing selected the index is -1, which would turn into folder 255 in a uint8_t.
    def.folder = static_cast<uint8_t>(std::max(0, m_folderBox->currentIndex()));
    def.mainChart = m_mainChart->isChecked();
    for (int i = 0; i < CALC_MAX_PARAMS; ++i) {
        const QString name = m_labels[i]->text().trimmed();
        // A row without a name is no parameter, and those after it close up: names in rows 0 and 2
        // give parameters 0 and 1.
        if (name.isEmpty())
            continue;
        bool a = false, b = false, c = false, d = false;
        CalcFormulaDef::Param p{Kept(name), m_mins[i]->text().toFloat(&a), m_maxs[i]->text().toFloat(&b),
            m_steps[i]->text().toFloat(&c), m_defaults[i]->text().toFloat(&d)};
        // An empty cell fails the conversion too, so a named parameter needs all four numbers.
        if (!a || !b || !c || !d) {
            if (why)
                *why = "参数的取值必须是数字";
            return false;
        }
        def.params.push_back(p);
    }
    def.paramText = KeptLines(m_paramText->toPlainText());
    def.usage = KeptLines(m_usage->toPlainText());
    const std::string password = Kept(m_password->text());
    // An unchanged password field keeps the formula's protection.
    def.keepPassword = m_record && !m_creating && password == m_unlockedWith;
    def.password = password;
    def.text = KeptLines(m_text->toPlainText());
    return true;
}

// Compiles what the widgets hold, without saving it, and shows the result under the text.
// SaveEditor also calls it to point out an error before asking whether to save.
bool CParamDlg::OnTest()
{
    CalcFormulaDef def;
    std::string why;
    if (!ReadDef(def, &why)) {
        m_error->setText(DisplayText(why));
        return false;
    }
    LangError err;
    if (m_engine.TestFormula(def, err)) {
        m_error->setText(DisplayText("测试通过"));
        return true;
    }
    char text[320];
    std::snprintf(text, sizeof text, "第%d行第%d列: %s", err.line, err.column, err.text.c_str());
    m_error->setText(DisplayText(text));
    // The place of the error, selected in the text.
    const QTextBlock block = m_text->document()->findBlockByNumber(std::max(0, err.line - 1));
    // A line number past the end of the text gives no valid block, and the message then stands
    // without a selection.
    if (block.isValid()) {
        QTextCursor cursor(block);
        // The column counts bytes of the GBK line: walk its characters.
        const std::string line = Kept(block.text());
        int chars = 0;
        // The column counts from 1 and a GBK lead byte takes its trail byte along. For column 4 in
        // a line that begins with one Chinese character and the letter A, b goes 0, 2, 3 and chars
        // ends at 2, so the cursor lands after both.
        for (size_t b = 0; b + 1 < static_cast<size_t>(err.column) && b < line.size(); ++chars)
            b += plat::IsLeadByte(936, static_cast<unsigned char>(line[b])) ? 2 : 1;
        // The block's length includes its paragraph separator; one less keeps the cursor on the
        // line.
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::min(chars, block.length() - 1));
        cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        m_text->setTextCursor(cursor);
    }
    return false;
}

// Turns the editor to a formula that has no record yet. Nothing reaches the engine until
// SaveEditor adds it.
void CParamDlg::OnNew()
{
    m_current = nullptr;
    m_record = nullptr;
    m_creating = true;
    m_unlocked = true;
    m_unlockedWith.clear();
    if (m_list) {
        // Without the flag, dropping the selection would run ShowFormula(-1), which clears
        // m_creating again.
        m_filling = true;
        m_list->setCurrentRow(-1);
        m_filling = false;
    }
    m_title->setText(QString::fromUtf16(u"新建公式"));
    // Set before FillEditor, which takes the new definition's type from this box.
    m_typeBox->setCurrentIndex(m_type >= 0 && m_type < 4 ? m_type : 0);
    FillEditor();
    // Comes after FillEditor, which would otherwise put the blank definition's folder back.
    m_folderBox->setCurrentIndex(m_folderBox->count() - 1);
    Refresh();
}

void CParamDlg::OnDelete()
{
    if (!m_record || m_creating || m_engine.IsSystemFormula(m_record))
        return;
    char text[96];
    std::snprintf(text, sizeof text, "确实要删除公式%s吗?", FieldParamDlg(m_record->name, sizeof m_record->name).c_str());
    if (AppMessageBox(GetSafeHwnd(), text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The model goes before its record is deleted, or OnOK would still apply values to a deleted
    // formula.
    m_models.erase(m_record);
    // m_changed makes OnOK write the user formulas.
    if (m_engine.DeleteFormula(m_record->type, m_record->number))
        m_changed = true;
    m_record = nullptr;
    m_current = nullptr;
    if (m_list) {
        FillList();
        // Selecting row 0 shows that formula through the signal. An emptied list is already at row
        // -1 and emits nothing, hence the direct call below.
        m_list->setCurrentRow(m_formulas.empty() ? -1 : 0);
        if (m_formulas.empty())
            ShowFormula(-1);
    } else {
        m_formulas.clear();
        ShowFormula(-1);
    }
}

// Returns true when the dialog may close, which includes having nothing to save, and false when
// the input was refused or the user declined to save it.
bool CParamDlg::SaveEditor()
{
    const bool system = m_record && !m_creating && m_engine.IsSystemFormula(m_record);
    // A locked formula must stop here: its text field holds the notice, not the formula, and
    // saving would overwrite the formula with it.
    if (system || (!m_record && !m_creating) || (m_record && !m_unlocked))
        return true;
    CalcFormulaDef def;
    std::string why;
    if (!ReadDef(def, &why)) {
        AppMessageBox(GetSafeHwnd(), why.c_str(), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!m_creating && DefKey(def) == m_loaded)
        return true;
    // A new formula has no number yet and passes -1; an existing one passes its own.
    if (!m_engine.CheckFormula(def, m_creating ? -1 : m_record->number, &why)) {
        AppMessageBox(GetSafeHwnd(), why.c_str(), MB_OK | MB_ICONWARNING);
        return false;
    }
    LangError err;
    if (!m_engine.TestFormula(def, err)) {
        // Run again for its effect on the dialog: it writes the message and selects the place, so
        // the user sees the error while answering. A yes saves the formula uncompiled.
        OnTest();
        if (AppMessageBox(GetSafeHwnd(), "公式编译未通过，仍然保存吗?", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    if (m_creating) {
        // A negative result means the formula was not added, with the reason in why.
        if (m_engine.AddFormula(def, &why) < 0) {
            AppMessageBox(GetSafeHwnd(), why.c_str(), MB_OK | MB_ICONWARNING);
            return false;
        }
    } else if (!m_engine.UpdateFormula(m_record->type, m_record->number, def, &why)) {
        AppMessageBox(GetSafeHwnd(), why.c_str(), MB_OK | MB_ICONWARNING);
        return false;
    }
    m_changed = true;
    return true;
}

void CParamDlg::Refresh()
{
    // Changing a range can move a box's value and emit valueChanged; without the flag that would
    // be written into the model as if the user had entered it.
    m_filling = true;
    const int count = m_current ? m_current->Count() : 0;
    for (int i = 0; i < CALC_MAX_PARAMS; ++i) {
        const bool shown = i < count;
        m_spins[i]->setEnabled(shown);
        if (!shown) {
            // An unused box is held at 0, so it shows nothing left from the formula before.
            m_spins[i]->setRange(0, 0);
            continue;
        }
        QDoubleSpinBox* s = m_spins[i];
        // Decimals come first because the box rounds its range and value to them, and the range
        // comes before the value because setValue clamps: 250 set under an earlier range of 0 to
        // 100 would end as 100.
        s->setDecimals(Decimals(m_current->Step(i)));
        s->setRange(m_current->Minimum(i), m_current->Maximum(i));
        s->setSingleStep(m_current->Step(i));
        s->setValue(m_current->Value(i));
    }
    m_filling = false;
}

void CParamDlg::OnOK()
{
    // The period's values first: a saved edit keeps values whose
    // parameter keeps its name and range.
    for (auto& [record, model] : m_models)
        if (model->Apply())
            m_changed = true;
    // Values applied above stay applied when this keeps the dialog open, and m_changed stays set,
    // so a later OK still saves them.
    if (!SaveEditor())
        return;
    if (m_changed)
        m_engine.SaveUserFormulas();
    plat::Dialog::OnOK();
}

void SetParamDialogRunner(ParamDialogRunner runner) { Runner() = std::move(runner); }

// With no runner set, or an empty one, the dialog runs modally by itself; otherwise the runner
// decides how it runs and what is returned.
int RunParamDialog(CParamDlg& dlg) { return Runner() ? Runner()(dlg) : dlg.DoModal(); }

} // namespace qalcen
