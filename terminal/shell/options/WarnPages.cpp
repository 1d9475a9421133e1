/*
 * Builds the pages of three warning setup sheets and runs them modally. RunWarningSheet picks the
 * sheet from the command id, fills in the callbacks the pages need, and after OK rebuilds the
 * alert stock list for the radar and condition sheets. The sound and radar pages load settings
 * into members in OnInitDialog, swap them with the controls in DoDataExchange and store them in
 * OnOK. The stock and formula lists work differently: add, modify, delete and clear change the
 * shared tables at once, and OnOK has just the formula check marks left to store. Text passes
 * between code page 936 in storage and code page 950 in the controls.
 */
#include "terminal/shell/options/WarnPages.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockRecord.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "shared/controls/LinkStatic.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/FrameTimers.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/options/OptionControls.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The three sound ids must stay consecutive, since OnDefaults reaches them as kWpSound0 + i and
// takes i as the stored sound choice.
enum : int {
    kWpNewHigh = 1272, kWpNewLow = 1273, kWpBigBuy = 1275, kWpBigSell = 1276, kWpLowOpen = 1277, kWpHighOpen = 1278,
    kWpRiseOn = 1310, kWpRise = 1279, kWpFallOn = 1311, kWpFall = 1280, kWpSingleOn = 1312, kWpSingle = 1281,
    kWpRatioOn = 1313, kWpRatio = 1282, kWpAmountOn = 1314, kWpAmount = 1283, kWpLargeOn = 1315, kWpLimit = 1274,
    kWpRepeatOn = 1804, kWpRepeatN = 1297, kWpRepeatM = 1298, kWpShare = 1284, kWpPopup = 1286, kWpSound0 = 1373,
    kWpSound1 = 1374, kWpSound2 = 1375, kWpFile = 1806, kWpBrowse = 1603, kWpTest = 1604, kWpDefaults = 1598,
};
enum : int { kAwList = 1271, kAwNote = 1114, kAwAdd = 1597, kAwModify = 1614, kAwDelete = 1621, kAwClear = 1626 };

// The minimum rule of a field, applied when it loses the focus.
void WpMinimumOnLeave(QLineEdit* e, double least)
{
    // The edit is also the context object, so the connection ends with it. Leaving a field whose
    // minimum is 1 with 0.5 in it turns the text into 1; text that is no number is left alone
    // here.
    QObject::connect(e, &QLineEdit::editingFinished, e, [e, least] {
        bool ok = false;
        const double v = e->text().trimmed().toDouble(&ok);
        if (ok && v < least)
            e->setText(QString::number(least));
    });
}

// Record fields are fixed arrays that may be filled to the last byte with no closing zero. strnlen
// stops at n, so a six-character code in a six-byte field is read whole and nothing behind it is
// touched.
std::string WpField(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// The name is appended directly, so userFolder has to end with its separator.
std::string SrvWarnFile() { return AppGlobals().userFolder + "srvwarn.dat"; }

// Views a stored entry under its other type without copying, so writes through the result land in
// the entry. The two structs must keep the same layout, and the reference is void once the vector
// grows or erases.
PriceWarnEntry& WpEntry(AlertStockEntry& e) { return *reinterpret_cast<PriceWarnEntry*>(&e); }

} // namespace

// ---------------------------------------------------------------- sound

void CWarnSoundPage::AddSoundControls(QBoxLayout* box)
{
    box->addWidget(options::Check(this, kWpPopup, u"彈出列表對話框"_qs));
    auto* radios = new QHBoxLayout;
    QRadioButton* r0 = options::Radio(this, kWpSound0, u"無聲音"_qs);
    QRadioButton* r1 = options::Radio(this, kWpSound1, u"系統揚聲器聲音"_qs);
    QRadioButton* r2 = options::Radio(this, kWpSound2, u"指定聲音文件"_qs);
    options::Group({r0, r1, r2});
    for (QRadioButton* r : {r0, r1, r2}) {
        radios->addWidget(r);
        // clicked comes from the user and not from setChecked, so code that sets the radios itself
        // has to call EnableSoundFile afterwards, as both OnInitDialog methods do.
        connect(r, &QRadioButton::clicked, this, [this] { EnableSoundFile(IsDlgButtonChecked(kWpSound2) == BST_CHECKED); });
    }
    radios->addStretch();
    box->addLayout(radios);
    auto* file = new QHBoxLayout;
    QLineEdit* path = options::Edit(this, kWpFile, 260);
    // This limit counts characters, while a Chinese character takes two bytes in code page 936.
    // DoDataExchange therefore cuts the encoded path to 78 bytes once more.
    path->setMaxLength(78);
    file->addWidget(path);
    auto* browseButton = new QPushButton(u".."_qs, this);
    SetItemId(browseButton, kWpBrowse);
    auto* test = new QPushButton(u"測試"_qs, this);
    SetItemId(test, kWpTest);
    for (QPushButton* b : {browseButton, test}) {
        // Without this, Enter pressed in an edit field could trigger one of these buttons instead
        // of the sheet's default button.
        b->setAutoDefault(false);
        file->addWidget(b);
    }
    file->addStretch();
    box->addLayout(file);
    connect(browseButton, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(test, &QPushButton::clicked, this, [this] { OnTest(); });
}

void CWarnSoundPage::EnableSoundFile(bool enable)
{
    for (int id : {kWpFile, kWpBrowse, kWpTest})
        EnableItem(id, enable);
}

void CWarnSoundPage::OnBrowse()
{
    std::string path;
    // When the browse callback is set it replaces the file dialog. It returns false for a
    // cancelled choice, and the field then keeps its old text.
    if (browse) {
        if (!browse(path))
            return;
    } else {
        const QString filter = plat::DecodeText(950, ConvertText("声音文件(*.wav)"));
        const QString chosen = QFileDialog::getOpenFileName(
            this, QString(), QString(), filter + u" (*.wav);;"_qs + plat::DecodeText(950, ConvertText("全部类型")) + u" (*)"_qs);
        if (chosen.isEmpty())
            return;
        // Both branches leave the path in code page 936, which ConvertText below turns into the
        // code page 950 bytes the field takes.
        path = plat::EncodeText(936, chosen);
    }
    SetDlgItemText(kWpFile, ConvertText(path.c_str()));
}

void CWarnSoundPage::OnTest()
{
    // The reverse of what OnBrowse does: the field's 950 bytes go through Unicode to 936, so the
    // test plays the path in the same encoding in which DoDataExchange keeps it.
    const std::string path = plat::EncodeText(936, plat::DecodeText(950, GetDlgItemText(kWpFile).c_str()));
    if (path.empty()) {
        AppMessageBox(nullptr, "请选择声音文件!", MB_OK | MB_ICONERROR);
        return;
    }
    // The play callback, when set, takes the place of the real player.
    if (play)
        play(path);
    else
        PlaySoundFile(path);
}

// ---------------------------------------------------------------- 雷達選項

COtherWarnPage::COtherWarnPage(QWidget* parent) : CWarnSoundPage(ConvertText("雷達選項"), parent)
{
    auto* all = new QVBoxLayout(this);
    auto* checks = new QGridLayout;
    const std::pair<int, QString> boxes[] = {{kWpNewHigh, u"創今日新高"_qs}, {kWpNewLow, u"創今日新低"_qs},
                                             {kWpBigBuy, u"出現大買盤"_qs},  {kWpBigSell, u"出現大賣盤"_qs},
                                             {kWpLowOpen, u"低開長陽"_qs},   {kWpHighOpen, u"高開長陰"_qs},
                                             {kWpLargeOn, u"大量成交"_qs},   {kWpLimit, u"停板預警"_qs}};
    int i = 0;
    for (const auto& [id, text] : boxes) {
        // Four boxes go in a row: the fifth has i = 4 and lands in row 1, column 0, the eighth in
        // row 1, column 3.
        checks->addWidget(options::Check(this, id, text), i / 4, i % 4);
        ++i;
    }
    all->addLayout(checks);
    auto* edits = new QGridLayout;
    struct Row {
        int check, edit;
        QString label, unit;
        double least;
    };
    // The last value of a row is the least number its field accepts, in the unit shown beside it:
    // 1 for the rise means 1%, 10 for the amount means 100,000 yuan.
    const Row rows[] = {{kWpRiseOn, kWpRise, u"股價漲幅比率:"_qs, u"%"_qs, 1},
                        {kWpFallOn, kWpFall, u"股價跌幅比率:"_qs, u"%"_qs, 1},
                        {kWpSingleOn, kWpSingle, u"異常單筆漲跌比率:"_qs, u"%"_qs, 0.1},
                        {kWpRatioOn, kWpRatio, u"量比倍數:"_qs, u"倍"_qs, 2},
                        {kWpAmountOn, kWpAmount, u"巨額成交門限值:"_qs, u"萬元"_qs, 10}};
    int r = 0;
    for (const Row& row : rows) {
        QCheckBox* on = options::Check(this, row.check, row.label);
        QLineEdit* e = options::Edit(this, row.edit);
        WpMinimumOnLeave(e, row.least);
        edits->addWidget(on, r, 0);
        edits->addWidget(e, r, 1);
        edits->addWidget(new QLabel(row.unit, this), r, 2);
        // toggled also fires when code changes the box, so the fields follow the boxes when the
        // page is loaded, not just on a click.
        connect(on, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
        ++r;
    }
    auto* repeat = new QHBoxLayout;
    QCheckBox* repeatOn = options::Check(this, kWpRepeatOn, QString());
    repeat->addWidget(repeatOn);
    repeat->addWidget(options::Edit(this, kWpRepeatN, 40));
    repeat->addWidget(new QLabel(u"分鐘大量成交>"_qs, this));
    repeat->addWidget(options::Edit(this, kWpRepeatM, 40));
    repeat->addWidget(new QLabel(u"次"_qs, this));
    repeat->addStretch();
    // r has gone on past the five rows above, so this line takes grid row 5 and the share line row
    // 6, both across all three columns.
    edits->addLayout(repeat, r++, 0, 1, 3);
    auto* share = new QHBoxLayout;
    share->addWidget(new QLabel(u"量份額占流通盤"_qs, this));
    QLineEdit* shareEdit = options::Edit(this, kWpShare);
    WpMinimumOnLeave(shareEdit, 0.001);
    share->addWidget(shareEdit);
    share->addWidget(new QLabel(u"%為大量"_qs, this));
    share->addStretch();
    edits->addLayout(share, r++, 0, 1, 3);
    all->addLayout(edits);
    connect(repeatOn, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    AddSoundControls(all);
    auto* defaults = new QPushButton(u"系統缺省設置"_qs, this);
    SetItemId(defaults, kWpDefaults);
    defaults->setAutoDefault(false);
    all->addWidget(defaults, 0, Qt::AlignLeft);
    all->addStretch();
    connect(defaults, &QPushButton::clicked, this, [this] { OnDefaults(); });
    for (int id : {kWpSound0, kWpSound1, kWpSound2})
        connect(static_cast<QRadioButton*>(item(id)), &QRadioButton::clicked, this, [this] { UpdateEnabling(); });
}

// Runs in both directions, chosen by dx.save. Percentages and the amount pass through members
// because the record holds them in other units; OnInitDialog and OnOK do the scaling.
void COtherWarnPage::DoDataExchange(plat::DataExchange& dx)
{
    using namespace plat;
    RadarSettingsRecord& r = record;
    DDX_Check(dx, kWpNewHigh, r.newHighOn);
    DDX_Check(dx, kWpNewLow, r.newLowOn);
    DDX_Check(dx, kWpBigBuy, r.bigBuyOn);
    DDX_Check(dx, kWpBigSell, r.bigSellOn);
    DDX_Check(dx, kWpLowOpen, r.lowOpenLongRiseOn);
    DDX_Check(dx, kWpHighOpen, r.highOpenLongFallOn);
    DDX_Check(dx, kWpRiseOn, r.riseOn);
    DDX_Text(dx, kWpRise, risePercent);
    DDX_Check(dx, kWpFallOn, r.fallOn);
    DDX_Text(dx, kWpFall, fallPercent);
    DDX_Check(dx, kWpSingleOn, r.singleChangeOn);
    DDX_Text(dx, kWpSingle, singlePercent);
    DDX_Check(dx, kWpRatioOn, r.volumeRatioOn);
    // The whole numbers go through local ints: loaded from the record for display, and written
    // back below only if the entire exchange succeeded, so a bad entry leaves the record's values
    // as they were.
    int ratio = r.volumeRatio;
    DDX_Text(dx, kWpRatio, ratio);
    DDX_Check(dx, kWpAmountOn, r.hugeAmountOn);
    DDX_Text(dx, kWpAmount, amountWan);
    DDX_Check(dx, kWpLargeOn, r.largeVolumeOn);
    DDX_Check(dx, kWpLimit, r.priceLimitOn);
    DDX_Check(dx, kWpRepeatOn, r.repeatLargeOn);
    int n = r.repeatMinutes, m = r.repeatCount;
    DDX_Text(dx, kWpRepeatN, n);
    DDX_Text(dx, kWpRepeatM, m);
    DDX_Text(dx, kWpShare, sharePercent);
    DDX_Check(dx, kWpPopup, r.popupList);
    DDX_Radio(dx, {kWpSound0, kWpSound1, kWpSound2}, soundChoice);
    // The sound path is moved by hand because it changes code page on the way.
    if (!dx.save) {
        SetDlgItemText(kWpFile, ConvertText(soundFile.c_str()));
    } else if (!dx.failed) {
        r.volumeRatio = ratio;
        r.repeatMinutes = n;
        r.repeatCount = m;
        soundFile = plat::EncodeText(936, plat::DecodeText(950, GetDlgItemText(kWpFile).c_str())).substr(0, 78);
        // A negative choice means that no radio button is checked; it is stored as 0, no sound.
        if (soundChoice < 0)
            soundChoice = 0;
    }
}

void COtherWarnPage::UpdateEnabling()
{
    // kWpRepeatOn is listed twice because it governs both the minutes and the count. The share
    // field has no pair and is left as it is.
    const std::pair<int, int> pairs[] = {{kWpRiseOn, kWpRise},   {kWpFallOn, kWpFall},     {kWpSingleOn, kWpSingle},
                                         {kWpRatioOn, kWpRatio}, {kWpAmountOn, kWpAmount}, {kWpRepeatOn, kWpRepeatN},
                                         {kWpRepeatOn, kWpRepeatM}};
    for (const auto& [check, edit] : pairs)
        EnableItem(edit, IsDlgButtonChecked(check) == BST_CHECKED);
    EnableSoundFile(IsDlgButtonChecked(kWpSound2) == BST_CHECKED);
}

BOOL COtherWarnPage::OnInitDialog()
{
    // This is a copy. Edits stay on the page until OnOK, so Cancel has nothing to undo here.
    record = Layouts().radar;
    // The record keeps ratios and the page shows percent: 0.05 becomes 5. The amount below is kept
    // in yuan and shown in units of 10,000, so 1,500,000 becomes 150. All members must be filled
    // before the base call, which puts them into the controls.
    risePercent = record.riseRatio * 100;
    fallPercent = record.fallRatio * 100;
    singlePercent = record.singleChange * 100;
    amountWan = record.hugeAmount * 0.0001f;
    sharePercent = record.largeShare * 100;
    // The settings could hold a number with no matching radio button, so the value is forced into
    // 0 to 2.
    soundChoice = std::clamp(record.sound, 0, 2);
    soundFile = WpField(record.soundFile, sizeof record.soundFile);
    CPropertyPage::OnInitDialog();
    // This reads the check boxes, so it has to follow the base call that sets them.
    UpdateEnabling();
    return TRUE;
}

void COtherWarnPage::OnDefaults()
{
    // The sound stays as it is on the page.
    int sound = soundChoice;
    // soundChoice is as old as the last exchange. The buttons are asked directly so that a click
    // made since then survives the reset; the path is read from its field for the same reason.
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(kWpSound0 + i) == BST_CHECKED)
            sound = i;
    const std::string file = plat::EncodeText(936, plat::DecodeText(950, GetDlgItemText(kWpFile).c_str()));
    const int32_t reserved = record.reserved60;
    // A fresh record supplies the default switches and whole numbers. The members below need their
    // own defaults, since the exchange shows them and not the record's ratios.
    record = RadarSettingsRecord{};
    record.reserved60 = reserved;
    record.sound = sound;
    risePercent = fallPercent = 5;
    singlePercent = 1.2f;
    amountWan = 150;
    sharePercent = 0.1f;
    soundChoice = sound;
    soundFile = file;
    // Shows the defaults in the controls. The shared settings still hold the old values until
    // OnOK.
    UpdateData(false);
    UpdateEnabling();
}

// Relies on the controls having been exchanged into the members beforehand, as it reads no control
// itself.
void COtherWarnPage::OnOK()
{
    RadarSettingsRecord& r = Layouts().radar;
    // The reserved value is kept from the shared record, not from the page's copy, which was taken
    // when the page opened.
    const int32_t reserved = r.reserved60;
    r = record;
    r.reserved60 = reserved;
    // Back from page units to stored units: 5 becomes 0.05, and below an amount of 150 becomes
    // 1,500,000. These lines must follow the whole-record copy, which would otherwise put the old
    // ratios back.
    r.riseRatio = risePercent * 0.01f;
    r.fallRatio = fallPercent * 0.01f;
    r.singleChange = singlePercent * 0.01f;
    r.hugeAmount = amountWan * 10000.0f;
    r.largeShare = sharePercent * 0.01f;
    r.sound = soundChoice;
    // Clearing first removes the tail of a longer old path. Copying at most one byte less than the
    // field then leaves a closing zero.
    std::memset(r.soundFile, 0, sizeof r.soundFile);
    std::memcpy(r.soundFile, soundFile.data(), std::min(soundFile.size(), sizeof r.soundFile - 1));
    // The window is widened but not narrowed: with 5 minutes held, a setting of 10 makes it 10,
    // while a setting of 3 leaves it at 5.
    if (tickWindow && r.repeatMinutes > *tickWindow)
        *tickWindow = r.repeatMinutes;
}

// ---------------------------------------------------------------- 其它設置

COtherWarn2Page::COtherWarn2Page(int m, QWidget* parent) : CWarnSoundPage(ConvertText("其它設置"), parent), mode(m)
{
    // The mode decides where the values live: 0 uses the warnExtras record in the shared layouts,
    // any other value the WARNOPT section of srvwarn.dat.
    auto* all = new QVBoxLayout(this);
    AddSoundControls(all);
    all->addStretch();
}

void COtherWarn2Page::DoDataExchange(plat::DataExchange& dx)
{
    plat::DDX_Check(dx, kWpPopup, popup);
    plat::DDX_Radio(dx, {kWpSound0, kWpSound1, kWpSound2}, soundChoice);
    if (!dx.save) {
        SetDlgItemText(kWpFile, ConvertText(soundFile.c_str()));
    } else if (!dx.failed) {
        soundFile = plat::EncodeText(936, plat::DecodeText(950, GetDlgItemText(kWpFile).c_str())).substr(0, 78);
        if (soundChoice < 0)
            soundChoice = 0;
    }
}

BOOL COtherWarn2Page::OnInitDialog()
{
    if (mode == 0) {
        const WarnExtrasRecord& w = Layouts().warnExtras;
        popup = w.popupList;
        soundChoice = std::clamp(w.sound, 0, 2);
        soundFile = WpField(w.soundFile, sizeof w.soundFile);
    } else {
        const std::string f = SrvWarnFile();
        // A missing file or key gives the popup on, no sound and an empty path.
        popup = static_cast<int>(GetPrivateProfileIntA("WARNOPT", "Popup", 1, f.c_str()));
        soundChoice = std::clamp(static_cast<int>(GetPrivateProfileIntA("WARNOPT", "BeepFlag", 0, f.c_str())), 0, 2);
        char file[261] = {};
        GetPrivateProfileStringA("WARNOPT", "WavFile", "", file, sizeof file, f.c_str());
        soundFile = file;
    }
    CPropertyPage::OnInitDialog();
    // All three are usable when the page opens, whatever the choice.
    EnableSoundFile(true);
    return TRUE;
}

void COtherWarn2Page::OnOK()
{
    if (mode == 0) {
        WarnExtrasRecord& w = Layouts().warnExtras;
        w.popupList = popup;
        w.sound = soundChoice;
        // Same rule as on the radar page: clear the field, then copy with room left for the
        // closing zero.
        std::memset(w.soundFile, 0, sizeof w.soundFile);
        std::memcpy(w.soundFile, soundFile.data(), std::min(soundFile.size(), sizeof w.soundFile - 1));
        return;
    }
    const std::string f = SrvWarnFile();
    WritePrivateProfileStringA("WARNOPT", "Popup", std::to_string(popup).c_str(), f.c_str());
    WritePrivateProfileStringA("WARNOPT", "BeepFlag", std::to_string(soundChoice).c_str(), f.c_str());
    WritePrivateProfileStringA("WARNOPT", "WavFile", soundFile.c_str(), f.c_str());
}

// ---------------------------------------------------------------- 预警股票 / 公式设置

CAbsWarnPage::CAbsWarnPage(int m, const char* titleGbk, QWidget* parent)
    : CPropertyPage(ConvertText(titleGbk), parent), mode(m)
{
    m_list = plat::ReportList(this, kAwList, false);
    // Several rows can be selected for OnDelete, while OnModify works on the current row alone.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setMinimumSize(440, 260);
    auto* note = new CLinkStatic(this, kAwNote);
    note->setMinimumHeight(18);
    auto* buttons = new QHBoxLayout;
    const std::pair<int, const char*> pushes[] = {{kAwAdd, m == 0 ? "添加股票" : "添加公式"},
                                                  {kAwModify, "修改設置"},
                                                  {kAwDelete, m == 0 ? "刪除股票" : "删除公式"},
                                                  {kAwClear, "清空列表"}};
    for (const auto& [id, text] : pushes) {
        auto* b = new QPushButton(plat::DecodeText(950, ConvertText(text)), this);
        SetItemId(b, id);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* all = new QVBoxLayout(this);
    all->addWidget(m_list);
    all->addWidget(note);
    all->addLayout(buttons);
    connect(static_cast<QPushButton*>(item(kAwAdd)), &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(static_cast<QPushButton*>(item(kAwModify)), &QPushButton::clicked, this, [this] { OnModify(); });
    connect(static_cast<QPushButton*>(item(kAwDelete)), &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(static_cast<QPushButton*>(item(kAwClear)), &QPushButton::clicked, this, [this] { OnClear(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnModify(); });
}

BOOL CAbsWarnPage::OnInitDialog()
{
    if (auto* note = dynamic_cast<CLinkStatic*>(item(kAwNote)))
        note->SetWindowText(ConvertText(mode == 0 ? "可修改上破下破价" : "在公式前打勾启用"));
    QStringList headers;
    if (mode == 0) {
        for (const char* h : {"股票代码", "股票名称", "昨收价", "上破价", "下破价"})
            headers << plat::DecodeText(950, ConvertText(h));
        m_list->setHeaderLabels(headers);
        const int widths[5] = {80, 90, 70, 70, 70};
        for (int i = 0; i < 5; ++i)
            m_list->setColumnWidth(i, widths[i]);
    } else {
        for (const char* h : {"预警公式", "公式参数"})
            headers << plat::DecodeText(950, ConvertText(h));
        m_list->setHeaderLabels(headers);
        m_list->setColumnWidth(0, 250);
        m_list->setColumnWidth(1, 135);
    }
    FillList();
    // Makes the first stock current, so OnModify has a row to work on as soon as the page opens.
    if (mode == 0 && m_list->topLevelItemCount() > 0) {
        m_list->setCurrentItem(m_list->topLevelItem(0));
        m_list->setFocus();
    }
    return TRUE;
}

// Rebuilds every row from the shared table, which invalidates all row pointers held by callers.
// They find their row again through the numbers stored in the item data. In stock mode UserRole is
// the store number and UserRole + 1 the entry's index; in formula mode UserRole is the slot.
void CAbsWarnPage::FillList()
{
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    // A price of zero or less means not set and shows as a dash. 12.5 shows as 12.500 with one
    // leading space to fill seven places.
    auto number = [](float v) {
        if (v <= 0.0001f)
            return std::string("-");
        char t[32];
        std::snprintf(t, sizeof t, "%7.3f", static_cast<double>(v));
        return std::string(t);
    };
    if (mode == 0) {
        std::vector<AlertStockEntry>& entries = Alerts().priceWarn;
        CStockDataStore* store = StockStore();
        // Every known entry is listed; each row keeps its entry's index.
        for (size_t i = 0; store && i < entries.size(); ++i) {
            const PriceWarnEntry& e = WpEntry(entries[i]);
            const std::string code = WpField(e.code, sizeof e.code);
            // A code the store does not know gets no row, but its entry stays in the table. Row
            // positions and entry indexes can therefore differ.
            const int16_t n = store->GetNumberByCodeInMarket(code.c_str(), e.market);
            const StockRecord* r = n >= 0 ? store->GetStock(n) : nullptr;
            if (!r)
                continue;
            // A hint counts only when its own price level is set.
            const bool hinted = (e.upper > 0.0001f && e.upperHint != 0) || (e.lower > 0.0001f && e.lowerHint != 0);
            auto* row = new QTreeWidgetItem(m_list);
            row->setText(0, QString::fromLatin1(code.c_str()));
            row->setText(1, plat::DecodeText(950, WpField(r->name, sizeof r->name).c_str()));
            row->setText(2, QString::fromLatin1(number(r->storedClose).c_str()));
            row->setText(3, QString::fromLatin1(number(e.upper).c_str()));
            row->setText(4, QString::fromLatin1(number(e.lower).c_str()));
            row->setData(0, Qt::UserRole, static_cast<int>(n));
            row->setData(0, Qt::UserRole + 1, static_cast<int>(i));
            row->setData(0, Qt::UserRole + 2, hinted ? 2 : 0); // the row's image
        }
    } else {
        CalcInterface* calc = GetCalcEngine();
        std::array<FormulaWarnEntry, kFormulaWarnSlots>& slotsTable = Layouts().formulaWarns;
        for (int i = 0; i < kFormulaWarnSlots; ++i) {
            FormulaWarnEntry& f = slotsTable[static_cast<size_t>(i)];
            const std::string name = WpField(f.name, sizeof f.name);
            // Both tests mark a slot as unused: a negative number or an empty name.
            if (f.number < 0 || name.empty())
                continue;
            tag_INDEXINFO* info = calc ? calc->GetIndexInfo(1, name.c_str()) : nullptr;
            if (!info) {
                // A name that cannot be looked up gives its slot back. Filling the list thus
                // changes the shared table as well as the display.
                f = FreeFormulaWarnEntry();
                continue;
            }
            // The name is the lasting key, and the engine's current number for it is taken over at
            // each fill.
            f.number = info->number;
            const std::string desc = WpField(info->description, sizeof info->description);
            auto* row = new QTreeWidgetItem(m_list);
            row->setText(0, plat::DecodeText(950, ConvertText((name + " " + desc).c_str())));
            std::string params;
            // Shows at most six parameters, cut toward zero: 12.9 appears as 12 and -1.5 as -1. A
            // value that is not finite appears as 0, since converting it to int would be
            // undefined.
            for (int p = 0; p < std::min<int>(info->paramCount, 6); ++p) {
                if (p)
                    params += ", ";
                params += std::to_string(static_cast<int>(std::trunc(std::isfinite(f.params[p]) ? f.params[p] : 0)));
            }
            row->setText(1, QString::fromLatin1(params.c_str()));
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(0, f.enabled ? Qt::Checked : Qt::Unchecked);
            row->setData(0, Qt::UserRole, i);
            row->setData(0, Qt::UserRole + 2, 1);
        }
    }
    m_list->setUpdatesEnabled(true);
}

void CAbsWarnPage::OnAdd()
{
    if (mode == 0) {
        std::vector<AlertStockEntry>& entries = Alerts().priceWarn;
        if (static_cast<int>(entries.size()) >= kMaxEntries) {
            AppMessageBox(GetSafeHwnd(), "预警股票数太多，不能再添加!", MB_OK | MB_ICONINFORMATION);
            return;
        }
        std::vector<int> chosen;
        // The callback, when set, replaces the security picker. An empty result from either one
        // counts as cancelled.
        if (pickSecurities) {
            chosen = pickSecurities();
        } else {
            CSelectGpDlg dlg(this);
            dlg.single = 0;
            if (dlg.DoModal() == IDOK)
                chosen.assign(dlg.result.begin(), dlg.result.end());
        }
        if (chosen.empty())
            return;
        UserSettingsRecord& us = UserSettings();
        const int switchWas = us.TjWarnSwitch;
        // The warning switch is held at 0 while the entries change and gets its old value back
        // after the loop. A return placed in between would leave the warnings off.
        us.TjWarnSwitch = 0;
        CStockDataStore* store = StockStore();
        for (int number : chosen) {
            const StockRecord* r = store ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
            if (!r)
                continue;
            const std::string code = WpField(r->code, 6);
            // The test runs against the growing table, so a stock chosen twice in one go is also
            // added once. Market and code must both match, because the same code can exist in two
            // markets.
            const bool present = std::any_of(entries.begin(), entries.end(), [&](AlertStockEntry& a) {
                return a.market == r->market && WpField(a.code, sizeof a.code) == code;
            });
            if (present)
                continue;
            // Tested after the duplicate check, so a stock already listed does not trigger the
            // message. With one place left and three new stocks chosen, the first is added and the
            // second ends the loop.
            if (static_cast<int>(entries.size()) >= kMaxEntries) {
                char text[64];
                std::snprintf(text, sizeof text, "仅加入了前面%d只股票.", kMaxEntries);
                AppMessageBox(GetSafeHwnd(), text, MB_OK | MB_ICONINFORMATION);
                break;
            }
            // Zeroed, so both price levels start as not set and show as dashes until OnModify
            // fills them in.
            AlertStockEntry e{};
            std::memcpy(e.code, code.data(), std::min<size_t>(code.size(), 6));
            e.market = r->market;
            entries.push_back(e);
        }
        us.TjWarnSwitch = switchWas;
        FillList();
        const int last = m_list->topLevelItemCount() - 1;
        if (last >= 0) {
            m_list->clearSelection();
            m_list->setCurrentItem(m_list->topLevelItem(last));
        }
        // Goes straight on to the price levels for a single stock. OnModify takes the current row,
        // so this has to follow the lines that make the last row current.
        if (chosen.size() == 1 && embeddedTrading && embeddedTrading())
            OnModify();
        return;
    }
    std::array<FormulaWarnEntry, kFormulaWarnSlots>& table = Layouts().formulaWarns;
    int free = -1;
    // Searches from the top down and stops at the first hit: with slots 3 and 7 free, slot 7 is
    // taken.
    for (int i = kFormulaWarnSlots - 1; i >= 0 && free < 0; --i)
        if (table[static_cast<size_t>(i)].number < 0)
            free = i;
    if (free < 0) {
        AppMessageBox(GetSafeHwnd(), "预警公式条件太多，不能再添加!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The editor works on a blank copy, so a cancelled or missing editor leaves the slot free.
    FormulaWarnEntry blank = FreeFormulaWarnEntry();
    if (!editFormula || editFormula(blank) != IDOK)
        return;
    blank.enabled = 1;
    table[static_cast<size_t>(free)] = blank;
    FillList();
    // Unused slots have no row, so the row number differs from the slot number and the new row is
    // found by its stored slot.
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        if (m_list->topLevelItem(r)->data(0, Qt::UserRole).toInt() == free)
            m_list->setCurrentItem(m_list->topLevelItem(r));
}

void CAbsWarnPage::OnModify()
{
    QTreeWidgetItem* row = m_list->currentItem();
    if (!row)
        return;
    if (mode == 0) {
        std::vector<AlertStockEntry>& entries = Alerts().priceWarn;
        // The entry is found by its stored index, not by the row's position, because entries
        // without a row are skipped in the list.
        const int at = row->data(0, Qt::UserRole + 1).toInt();
        if (at < 0 || at >= static_cast<int>(entries.size()))
            return;
        PriceWarnEntry& e = WpEntry(entries[static_cast<size_t>(at)]);
        OpenStockChart(WpField(e.code, sizeof e.code).c_str(), e.market, 0);
        // The editor gets a copy. After OK the two levels and their hints alone are taken over, so
        // it cannot change which stock the entry stands for.
        PriceWarnEntry edited = e;
        if (editPrices && editPrices(edited, row->data(0, Qt::UserRole).toInt()) == IDOK) {
            e.upper = edited.upper;
            e.lower = edited.lower;
            e.upperHint = edited.upperHint;
            e.lowerHint = edited.lowerHint;
        }
        FillList();
        // FillList has replaced the rows, so the one for this entry is looked up again and made
        // current.
        for (int r = 0; r < m_list->topLevelItemCount(); ++r)
            if (m_list->topLevelItem(r)->data(0, Qt::UserRole + 1).toInt() == at)
                m_list->setCurrentItem(m_list->topLevelItem(r));
        return;
    }
    const int slot = row->data(0, Qt::UserRole).toInt();
    if (slot < 0 || slot >= kFormulaWarnSlots)
        return;
    FormulaWarnEntry copy = Layouts().formulaWarns[static_cast<size_t>(slot)];
    if (editFormula && editFormula(copy) == IDOK) {
        Layouts().formulaWarns[static_cast<size_t>(slot)] = copy;
        FillList();
    }
}

void CAbsWarnPage::OnDelete()
{
    const QList<QTreeWidgetItem*> rows = m_list->selectedItems();
    if (rows.isEmpty())
        return;
    // Erasing while walking the rows would shift the indexes stored in the rows still to come. All
    // chosen entries are therefore marked first and erased afterwards: with rows 0 and 2 chosen,
    // both are marked before anything moves.
    if (mode == 0) {
        std::vector<AlertStockEntry>& entries = Alerts().priceWarn;
        // The "-1" marks go on the rows' own entries.
        for (QTreeWidgetItem* row : rows) {
            const int at = row->data(0, Qt::UserRole + 1).toInt();
            if (at >= 0 && at < static_cast<int>(entries.size()))
                std::strcpy(entries[static_cast<size_t>(at)].code, "-1");
        }
        // Runs from the last entry down to 0, so an erase moves just entries already checked. With
        // an empty table the loop does not start.
        for (size_t i = entries.size(); i-- > 0;)
            if (std::strcmp(entries[i].code, "-1") == 0)
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
        // The formula table has a fixed size and its slots do not move, so each one can be freed
        // on the spot.
        for (QTreeWidgetItem* row : rows) {
            const int slot = row->data(0, Qt::UserRole).toInt();
            if (slot >= 0 && slot < kFormulaWarnSlots)
                Layouts().formulaWarns[static_cast<size_t>(slot)] = FreeFormulaWarnEntry();
        }
    }
    FillList();
}

void CAbsWarnPage::OnClear()
{
    // The stock table can hold entries that have no row, so an empty list alone does not mean
    // there is nothing to clear.
    if (m_list->topLevelItemCount() == 0 && (mode == 1 || Alerts().priceWarn.empty()))
        return;
    if (AppMessageBox(GetSafeHwnd(), mode == 0 ? "你确定清除所有预警股票吗？" : "你确定清除所有预警公式条件吗？",
                      MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    if (mode == 0)
        Alerts().priceWarn.clear();
    else
        Layouts().formulaWarns.fill(FreeFormulaWarnEntry());
    FillList();
}

void CAbsWarnPage::OnOK()
{
    // Stock mode has nothing left to store, since its edits went into the entries when they were
    // made.
    if (mode != 1)
        return;
    for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = m_list->topLevelItem(r);
        const int slot = row->data(0, Qt::UserRole).toInt();
        if (slot >= 0 && slot < kFormulaWarnSlots)
            Layouts().formulaWarns[static_cast<size_t>(slot)].enabled = row->checkState(0) == Qt::Checked ? 1 : 0;
    }
}

void CAbsWarnPage::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Delete) {
        OnDelete();
        return;
    }
    CPropertyPage::keyPressEvent(e);
}

// ---------------------------------------------------------------- the sheets

int RunWarningSheet(CMainFrame* frame, UINT command)
{
    const HWND owner = frame ? frame->GetSafeHwnd() : nullptr;
    CMyPropertySheet sheet;
    UserSettingsRecord& us = UserSettings();
    // Command 33093 opens the radar sheet and 33619 the condition sheet; any other command falls
    // through to the server sheet at the end.
    if (command == 33093) {
        sheet.SetTitle(ConvertText("市场雷达设置"));
        COtherWarnPage radar;
        // Lets the page's OnOK widen the frame's radar window. Without a frame the pointer is left
        // as it is and that step depends on the page's own default.
        if (frame)
            radar.tickWindow = &frame->radarWindowMinutes;
        sheet.AddPage(&radar);
        WarningSheetPages* pages = WarningSheetPages::Get();
        // The extra page is optional. This function owns it, and it must outlive DoModal.
        std::unique_ptr<CPropertyPage> info(pages ? pages->RadarInfoPage() : nullptr);
        if (info)
            sheet.AddPage(info.get());
        const int r = sheet.DoModal();
        // The pages belong to this function and not to the sheet, so the tabs let go of them
        // before they go out of scope.
        sheet.tabs()->clear();
        if (r != IDOK)
            return r;
        // The question is the last condition, so it appears only when the switch is off, no radar
        // units exist and the shell is online.
        if (!us.WarnSwitch && FrameInfo().radarUnits <= 0 && Shell().online &&
            AppMessageBox(owner, "市场雷达还没有打开,您是否想打开?", MB_YESNO | MB_ICONINFORMATION) == IDYES) {
            us.WarnSwitch = 1;
            if (frame && frame->warningListNotify)
                frame->warningListNotify(0);
        }
        // Done after every OK, whatever the answer above, because the settings may have changed.
        // The round counter starts again with the new list.
        BuildAlertStockList();
        FrameClock().alertRounds = 0;
        return r;
    }
    if (command == 33619) {
        sheet.SetTitle(ConvertText("条件预警设置"));
        CAbsWarnPage stocks(0, "预警股票");
        CAbsWarnPage formulas(1, "公式设置");
        COtherWarn2Page other(0);
        WarningSheetPages* pages = WarningSheetPages::Get();
        std::function<int(PriceWarnEntry&, int)> editPrices;
        // The registered pages' editor comes first, then the frame's dialog. With neither, the
        // callback stays empty and OnModify just opens the chart.
        if (pages)
            editPrices = [pages](PriceWarnEntry& e, int number) { return pages->EditPrices(e, number); };
        else if (frame && frame->runPriceAlertDialog)
            // The price-level dialog of command 5350 serves here as well.
            editPrices = [frame](PriceWarnEntry& e, int) {
                // Adapts one entry type to the other: values go into a local alert, and come back
                // only on IDOK. Any other result is reported as IDCANCEL.
                CMainFrame::PriceAlert a;
                std::memcpy(a.code, e.code, sizeof a.code);
                a.market = static_cast<uint8_t>(e.market);
                a.upper = e.upper;
                a.lower = e.lower;
                a.hintUp = static_cast<uint8_t>(e.upperHint);
                a.hintDown = static_cast<uint8_t>(e.lowerHint);
                const int r = frame->runPriceAlertDialog(a, false);
                if (r == IDOK) {
                    e.upper = a.upper;
                    e.lower = a.lower;
                    e.upperHint = static_cast<int8_t>(a.hintUp);
                    e.lowerHint = static_cast<int8_t>(a.hintDown);
                }
                return r == IDOK ? IDOK : IDCANCEL;
            };
        // Both pages get the same callbacks, and each uses those of its mode. Without registered
        // pages editFormula stays empty, so formulas can be neither added nor modified.
        for (CAbsWarnPage* p : {&stocks, &formulas}) {
            p->editPrices = editPrices;
            if (pages) {
                p->editFormula = [pages](FormulaWarnEntry& e) { return pages->EditFormula(e); };
                p->embeddedTrading = [pages] { return pages->EmbeddedTrading(); };
            }
        }
        sheet.AddPage(&stocks);
        sheet.AddPage(&formulas);
        sheet.AddPage(&other);
        const int r = sheet.DoModal();
        sheet.tabs()->clear();
        if (r != IDOK)
            return r;
        // With no stocks there is nothing to watch, so the user is told that instead of being
        // asked to turn the warnings on.
        if (Alerts().priceWarn.empty()) {
            AppMessageBox(owner, "您没有指定股票,条件预警将不会生效!", MB_OK | MB_ICONINFORMATION);
        } else if (!us.TjWarnSwitch && Shell().online &&
                   AppMessageBox(owner, "条件预警还没有打开,您是否想打开?", MB_YESNO | MB_ICONQUESTION) == IDYES) {
            us.TjWarnSwitch = 1;
            // The argument tells the two lists apart: 1 here, 0 for the radar sheet.
            if (frame && frame->warningListNotify)
                frame->warningListNotify(1);
        }
        BuildAlertStockList();
        return r;
    }
    sheet.SetTitle(ConvertText("服务器预警设置"));
    WarningSheetPages* pages = WarningSheetPages::Get();
    std::unique_ptr<CPropertyPage> check(pages ? pages->ServerCheckPage() : nullptr);
    if (check)
        sheet.AddPage(check.get());
    // Mode 1 stores to srvwarn.dat, so the local alert list needs no rebuild after this sheet.
    COtherWarn2Page other(1);
    sheet.AddPage(&other);
    const int r = sheet.DoModal();
    sheet.tabs()->clear();
    return r;
}
