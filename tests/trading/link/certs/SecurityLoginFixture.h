#pragma once
// A real login at the test gateway with certificates and authentication
// passwords on offer, from which the security service is used.

#include "tests/trading/link/certs/CertTestSupport.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "trading/link/certs/CertService.h"
#include "trading/link/certs/CertStore.h"

namespace certtest {

class SecurityLogin : public logintest::Login {
protected:
    void SetUp() override
    {
        Login::SetUp();
        plat::SetProgramFolder(folder.winPath());
        ResetCertKeySettings();
        CertSettings().rounds = 2000;
        g_wtSession.relaySessionText = "QS01";
        g_securityLogin = SecurityLoginState {};
        g_securityLogin.offersCertificates = true;
        g_securityLogin.offersAuthPassword = true;
        ASSERT_TRUE(Run(gw::LoginScript {}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        ReleaseRequestSlot();
        g_linkState.loginDialog = nullptr;
    }
    void TearDown() override
    {
        Login::TearDown();
        ResetCertKeySettings();
    }
};

} // namespace certtest
