#pragma once
// The security service (function 3007) without its window: the security
// level of the account, applications for an authentication password or a
// certificate, the query and download of what was issued, the changes of
// the authentication and card passwords, and the answers of each with the
// texts they show. A downloaded certificate becomes a file of Certi\.

#include <cstdint>
#include <string>

#include "platform/base/WinTypes.h"
#include "shared/SecurityRecord.h"

// What the login leaves for the security functions.
struct SecurityLoginState {
    bool offersCertificates = false; // the gateway's security methods
    bool offersAuthPassword = false;
    int secureType = 0;              // SECURETYPE; 3 dynamic password card
    SecurePwdRecord authPassword {}; // the login's authentication password
    int defaultPassword = 0;         // the default one is still in use
    int mustChange = 0;              // the initial one must be changed
    int upgradeFlags[2] = {0, 0};
    // The broker's configured authentication-password pages.
    std::string applyPage, changePage;
};
extern SecurityLoginState g_securityLogin;

// The fixed passwords of the security functions, settings with the
// system's defaults (connect.cfg [OTHER] DEFAULTAUTHPASS).
struct CertServiceSettings {
    std::string defaultPassword = "472915";
    int minAuthPassLen = 1;   // [OTHER] MinAuthPassLen
    int authType = 1;         // [QSOEM] AuthType of the broker settings
    int authMaxLength = 8;    // [QSOEM] AuthMaxLength (0 reads as 8)
};
CertServiceSettings& CertServiceConfig();
void LoadCertServiceSettings(const char* connectCfg);
// Both settings of the certificate functions (these and the certificate
// files' fixed texts), read at start-up.
void LoadSecuritySettings(const char* connectCfg);

// A verification code of 10 characters from 0-9 and A-Z, drawn from the
// system's secure random source.
std::string NewVerificationCode();
// True when the record holds the text (the record stays enciphered).
bool RecordEquals(const SecurePwdRecord& record, const char* text);
// Two records hold the same text (their enciphered bytes differ, each
// enciphering takes a fresh IV).
bool SameRecordText(const SecurePwdRecord& a, const SecurePwdRecord& b);
// The clear length of a record's text, -1 when it does not decipher.
int RecordLength(const SecurePwdRecord& record);

// What the service asks of its window: the boxes and dialogs of the steps
// and the state of the controls. The window hands itself in.
class CertServiceView {
public:
    // The client's message box; IDOK, IDYES, ... (kinds as
    // ShowTradeMessageBox takes them).
    virtual int Box(const char* text, const char* caption, int kind, int icon) = 0;
    // The certificate password dialog: IDOK with the record filled.
    virtual int AskCertificatePassword(SecurePwdRecord* password) = 0;
    // The verification-code dialog (relay mode 1 downloads): IDOK with the
    // code.
    virtual int AskVerificationCode(std::string* code) = 0;
    // The verify-user dialog before other queries: IDOK to go on.
    virtual int AskVerifyUser() = 0;
    virtual void UpdateControls() = 0;
    virtual void EnableButtons() = 0;
    virtual void CloseKeyboard() = 0;
    virtual void ResetInputs() = 0;
    virtual void Focus(int id) = 0;
    // The window the answers of the service's requests go to.
    virtual HWND AnswerWindow() = 0;

protected:
    ~CertServiceView() = default;
};

class CCertService {
public:
    static constexpr int kFunctionId = 3007;
    static constexpr int kLevelUnknown = -1;

    explicit CCertService(CertServiceView& view);

    int functionId = kFunctionId;
    int wrongOldCount = 0;
    int level = kLevelUnknown;
    uint8_t services = 1;
    uint8_t extra = 0;
    int panelOpen = 0;
    int applyKind = 1;
    std::string applyText;
    int idle = 1;
    int initialPasswordIssued = 0;
    SecurePwdRecord oldAuth {}, oldCard {}, newAuth {}, newCard {}, certPassword {};
    // The new-password edit's text differs from the default (read at the
    // change; the answer clears the default flag by it).
    bool newDiffersFromDefault = true;
    // The file of the last certificate written.
    std::string lastCertificatePath;

    // Deciding helpers of the view.
    bool Holds(int bit) const;
    int WantedBit() const;
    bool ApplyTest() const;
    bool KindTest(int kind) const;
    int HighestHeld() const;

    // Requests; 1 when sent (the failure texts are shown otherwise).
    int CheckLevel();
    // Apply (1654): confirms and sends in relay modes 0 and 2, opens the
    // panel in mode 1. 1 when something happened.
    int Apply();
    // Submit (1391) of the mode-1 panel with the initial password (kind 0)
    // or the shown verification code (kind 1).
    int SubmitApplication(const SecurePwdRecord* initialPassword);
    // Query or download (1657).
    int QueryOrDownload();
    // Change of the authentication password (1652): old (null when its
    // edit is off), new and confirmation records.
    int ChangeAuthPassword(const SecurePwdRecord* oldPassword, const SecurePwdRecord& newPassword,
                           const SecurePwdRecord& confirmation);
    // Change of the card password (1389).
    int ChangeCardPassword(const SecurePwdRecord* oldPassword, const SecurePwdRecord& newPassword,
                           const SecurePwdRecord& confirmation);
    // The kind radio buttons (1025, 1026): label and reminder texts come
    // from the view; a new code for kind 1.
    void ChooseKind(int kind);

    // kMsgReplyReady: the answer in the request object's reply buffer.
    void OnAnswer();
    // Message 0x5549.
    void OnErrorAnswer();

private:
    int Box(const char* text, const char* caption, int kind, int icon);
    void Idle();
    void OnLevelAnswer(const uint8_t* d, int n);
    void OnCertificateAnswer(uint16_t tag, const uint8_t* d, int n);
    void OnModeOneAnswer(uint16_t tag, const uint8_t* d, int n);
    void OnChangeAnswer(uint16_t tag, const uint8_t* d, int n);
    void AfterApply();
    bool ConfirmOverwrite(const uint8_t* header, int form);
    int ChangePassword(int kind, const SecurePwdRecord* oldPassword, const SecurePwdRecord& newPassword,
                       const SecurePwdRecord& confirmation);
    CertServiceView* m_view;
};
