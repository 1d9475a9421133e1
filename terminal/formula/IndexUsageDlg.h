#pragma once
// The usage note of one formula (or special drawing indicator).

#include "platform/ui/Dialog.h"

#include <string>

class CalcInterface;
class QPlainTextEdit;

class CIndexUsageDlg : public plat::Dialog {
public:
    static constexpr int IDD = 487;
    enum { IDC_TEXT = 1397 };

    explicit CIndexUsageDlg(QWidget* parent = nullptr, CalcInterface* engine = nullptr);

    // By name; an unknown name sets nothing.
    void SetIndex(int type, const char* name);
    // By number, or special drawing indicator number when special is set.
    void SetIndex(int type, int number, int special);
    // A note of some other source (GBK caption and text), as it stands.
    void SetText(const std::string& caption, const std::string& text);
    BOOL OnInitDialog() override;

    const std::string& Caption() const { return m_caption; } // GBK
    const std::string& Text() const { return m_text; }       // display (Big5)

private:
    void Take(const std::string& name, const std::string& usage);
    CalcInterface* m_engine;
    std::string m_caption, m_text;
    QPlainTextEdit* m_edit = nullptr;
};
