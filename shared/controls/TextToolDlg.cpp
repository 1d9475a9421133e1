/*
 * Builds and runs a modal dialog that edits a text together with the shared font size and colour.
 * DoModal fills the controls from the members and the settings, then waits for OK or Cancel. The
 * size and text are written back by OnOK once the length check has passed, while OnSwatch writes
 * the colour as soon as it is chosen. Each control's object name is its numeric id, which is how
 * item finds it.
 */
#include "shared/controls/TextToolDlg.h"

#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

// One instance serves the whole process, and callers change it directly through the reference.
TextToolSettings& CurrentTextToolSettings()
{
    static TextToolSettings s;
    return s;
}

namespace {

// Empty until SetColourChooser is called; OnSwatch opens Qt's colour dialog while it is empty.
CTextToolDlg::ColourChooser& chooser()
{
    static CTextToolDlg::ColourChooser c;
    return c;
}

QString DisplayText(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

} // namespace

void CTextToolDlg::SetColourChooser(ColourChooser c) { chooser() = std::move(c); }

// The colour is copied from the settings once, here; InitDialog shows this copy but reads the font
// size afresh on each run.
CTextToolDlg::CTextToolDlg(QWidget* parent) : QDialog(parent), m_colour(CurrentTextToolSettings().colour)
{
    setObjectName(u"469"_qs);
    setWindowTitle(u"文字工具"_qs);
    auto* grid = new QGridLayout(this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QString::number(kTextId));
    grid->addWidget(m_text, 0, 0, 1, 4);

    grid->addWidget(new QLabel(u"顏色"_qs, this), 1, 0);
    m_swatch = new CColorSwatch(this, kSwatchId);
    m_swatch->setFixedSize(40, 20);
    m_swatch->SetColor(m_colour);
    grid->addWidget(m_swatch, 1, 1);

    grid->addWidget(new QLabel(u"大小"_qs, this), 1, 2);
    auto* sizeBox = new QHBoxLayout;
    m_size = new QLineEdit(this);
    m_size->setObjectName(QString::number(kSizeId));
    // Four characters keep the number well within what atoi can hold. Letters can still be typed;
    // SizeFromText deals with them.
    m_size->setMaxLength(4);
    sizeBox->addWidget(m_size);
    auto* spin = new QWidget(this);
    spin->setObjectName(QString::number(kSpinId));
    auto* spinBox = new QVBoxLayout(spin);
    spinBox->setContentsMargins(0, 0, 0, 0);
    spinBox->setSpacing(0);
    auto* up = new QToolButton(spin);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(spin);
    down->setArrowType(Qt::DownArrow);
    spinBox->addWidget(up);
    spinBox->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
    sizeBox->addWidget(spin);
    grid->addLayout(sizeBox, 1, 3);

    auto* ok = new QPushButton(u"確定"_qs, this);
    ok->setObjectName(u"1"_qs);
    ok->setDefault(true);
    auto* cancel = new QPushButton(u"取消"_qs, this);
    cancel->setObjectName(u"2"_qs);
    grid->addWidget(ok, 2, 2);
    grid->addWidget(cancel, 2, 3);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_swatch->SetClickHandler([this] { OnSwatch(); });
}

// Searches nested children too, so the spin buttons' holder is found; null when no child has the
// id.
QWidget* CTextToolDlg::item(int id) const { return findChild<QWidget*>(QString::number(id)); }

void CTextToolDlg::InitDialog()
{
    setWindowTitle(DisplayText(m_bAdd ? "添加文字" : "编辑文字"));
    m_text->setText(plat::DecodeText(950, m_strText.c_str()));
    m_size->setText(QString::number(std::clamp(CurrentTextToolSettings().fontSize, 1, 50)));
    m_swatch->SetColor(m_colour);
    m_swatch->update();
}

// Counts from what is typed, not from the saved setting: an empty field reads as 1, so up gives 2
// and down stays at 1. At 50, up changes nothing.
void CTextToolDlg::Step(int delta)
{
    const int now = SizeFromText(m_size->text().toLatin1().constData());
    m_size->setText(QString::number(std::clamp(now + delta, 1, 50)));
}

int CTextToolDlg::SizeFromText(const char* text)
{
    const int v = text ? std::atoi(text) : 0;
    // Zero, negative and non-numeric text all become 1, and 72 becomes 50.
    return v > 50 ? 50 : (v <= 0 ? 1 : v);
}

void CTextToolDlg::OnSwatch()
{
    // The chooser works on a copy, so a refused choice leaves m_colour as it was.
    COLORREF chosen = m_colour;
    bool ok;
    if (chooser()) {
        ok = chooser()(&chosen);
    } else {
        const QColor c = QColorDialog::getColor(plat::ToQColor(m_colour), this);
        ok = c.isValid();
        if (ok)
            chosen = plat::FromQColor(c);
    }
    if (ok) {
        m_colour = chosen;
        CurrentTextToolSettings().colour = chosen;
        m_swatch->SetColor(chosen);
        m_swatch->update();
    }
}

bool CTextToolDlg::OnOK()
{
    const QString text = m_text->text();
    // The length is taken before trimming, so outer spaces count: 80 passes, 81 does not. Checking
    // first means a refused OK leaves the settings and m_strText unchanged. Text that trims to
    // nothing is accepted.
    if (text.size() > kMaxText) {
        AppMessageBox(nullptr, "Please enter no more than 80 characters.", MB_ICONEXCLAMATION);
        m_text->setFocus();
        return false;
    }
    CurrentTextToolSettings().fontSize = SizeFromText(m_size->text().toLatin1().constData());
    m_strText = plat::EncodeText(950, text.trimmed());
    accept();
    return true;
}

int CTextToolDlg::DoModal()
{
    InitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
