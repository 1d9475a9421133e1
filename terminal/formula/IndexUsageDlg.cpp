/*
 * Shows a read-only usage note for a formula, a special drawing indicator or a text from
 * elsewhere. The setters only store the caption and note, and OnInitDialog copies them into the
 * window, so a setter has to run before the dialog opens.
 */
#include "terminal/formula/IndexUsageDlg.h"

#include "terminal/formula/IndexSelectDlg.h"

#include "terminal/formula/engine/FormulaEngineSetup.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

CIndexUsageDlg::CIndexUsageDlg(QWidget* parent, CalcInterface* engine)
    : plat::Dialog(parent), m_engine(engine ? engine : GetCalcEngine())
{
    SetItemId(this, IDD);
    auto* box = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    SetItemId(m_edit, IDC_TEXT);
    m_edit->setReadOnly(true);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, Qt::white);
    m_edit->setPalette(pal);
    box->addWidget(m_edit, 1);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QString::fromUtf16(u"確定"), this);
    SetItemId(ok, IDOK);
    ok->setDefault(true);
    row->addStretch();
    row->addWidget(ok);
    box->addLayout(row);
    resize(380, 240);
}

void CIndexUsageDlg::Take(const std::string& name, const std::string& usage)
{
    char caption[64];
    // A long name is cut so that the caption fits 63 bytes and its terminating zero.
    std::snprintf(caption, sizeof caption, "[%s]指标用法", name.c_str());
    m_caption = caption;
    // An empty note is replaced by a fixed sentence, so the window does not open blank.
    m_text = usage.empty() ? ConvertText("无用法注释") : ConvertText(usage.c_str());
}

void CIndexUsageDlg::SetText(const std::string& caption, const std::string& text)
{
    m_caption = caption;
    m_text = ConvertText(text.c_str());
}

void CIndexUsageDlg::SetIndex(int type, const char* name)
{
    const tag_INDEXINFO* r = m_engine && name ? m_engine->GetIndexInfo(type, name) : nullptr;
    // If the lookup fails, the caption and text set earlier stay.
    if (r)
        Take(name, m_engine->UsageText(r));
}

void CIndexUsageDlg::SetIndex(int type, int number, int special)
{
    if (special) {
        // The bound is the size of kSpecialIndicators and must follow it; other numbers set
        // nothing.
        if (number >= 0 && number < 8)
            Take(kSpecialIndicators[number].name, kSpecialIndicators[number].usage);
        return;
    }
    const tag_INDEXINFO* r = m_engine ? m_engine->GetIndexInfo(type, number) : nullptr;
    if (r)
        Take(std::string(r->name, strnlen(r->name, sizeof r->name)), m_engine->UsageText(r));
}

BOOL CIndexUsageDlg::OnInitDialog()
{
    setWindowTitle(plat::DecodeText(950, ConvertText(m_caption.c_str())));
    // The note was converted when stored, so it is only decoded here, while the caption is still
    // GBK and needs both steps.
    m_edit->setPlainText(plat::DecodeText(950, m_text.c_str()));
    return TRUE;
}
