#pragma once
// The branch notice dialog (1057): the branch office's notice with its end
// date, or, in its update form, the release notes of a newer client with a
// button that starts the updater.

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class CBranchNoticeDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1057;
    enum : int { IDC_TEXT = 1160, IDC_DATE_LABEL = 1751, IDC_DATE = 1161, IDC_CLOSE = 2, IDC_UPGRADE = 3 };
    static constexpr UINT kMsgClose = 0x5545;

    explicit CBranchNoticeDlg(QWidget* parent = nullptr);

    // What the caller sets (texts in GBK). The notice form takes the
    // login's notice and its end date, the update form the release notes,
    // the package and the version word (major in the high byte).
    int m_updateForm = 0;
    std::string m_text;
    std::string m_branchName;
    int32_t m_endDate = 0;
    std::string m_package;
    uint16_t m_version = 0;

    BOOL OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnUpgrade();

    // "2025年1月5日" of an int yyyymmdd.
    static std::string DateText(int32_t yyyymmdd);
    // "V 4.29" of a version word.
    static std::string VersionText(uint16_t version);
    // The updater's one argument: "<package>&pelwo&<version, two decimals>".
    static std::string UpdaterArgument(const std::string& package, float clientVersion);

    std::string Text() const;
    std::string DateLabel() const;
    std::string Caption() const;

private:
    QPlainTextEdit* m_edit = nullptr;
    QLabel* m_dateLabel = nullptr;
    QLabel* m_date = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_upgrade = nullptr;
};

// The notice dialog over the frame with the notice the login kept.
void ShowBranchNotice(QWidget* frame);
