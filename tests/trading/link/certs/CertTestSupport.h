/*
 * Builds certificates in memory and a program folder for tests that store, load and use them.
 * MakeClear fills a header and a key block at the offsets CertLayout gives for a form, taking its
 * keys from KeyPair. The CertFolderTest fixture points the program at a temporary folder and sets
 * shared globals for the session, the local key and the key settings. Its SetUp has to run before
 * Store, which encrypts the password with that local key and passes both parts to
 * StoreDownloadedCertificate.
 */
#pragma once
// Certificates made in the test: clear header and key block of either form
// with a key pair of our own, and password records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <filesystem>

#include "outside/certivo/CertivoCore.h"
#include "outside/cryptel/Rsa.h"
#include "platform/fs/Path.h"
#include "shared/SessionCrypto.h"
#include "tests/support/TempFolder.h"
#include "trading/link/certs/CertStore.h"
#include "trading/link/WtSession.h"

namespace certtest {

// Broker, branch and account match the session that CertFolderTest::SetUp sets; change both
// together. Dates are decimal numbers, year first: 20240101 is 1 January 2024.
struct CertFields {
    std::string broker = "QS01";
    std::string branch = "0001";
    std::string account = "1001";
    std::string user = "张三";
    std::string name = "张三证书";
    int32_t start = 20240101;
    int32_t end = 20291231;
    std::string issuer = "测试证书中心";
};

// Writes the low byte first whatever the host order: 512 becomes 00 02 00 00.
inline void Put32(uint8_t* p, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// Adds no terminator. Shorter text ends at the zeros already in the buffer; text of size bytes or
// more is cut at size and fills the field.
inline void PutText(uint8_t* p, const std::string& t, size_t size)
{
    std::memcpy(p, t.data(), std::min(t.size(), size));
}

// One key pair per process keeps the tests fast; a second one for the
// mismatch cases.
inline const std::pair<R_RSA_PUBLIC_KEY, R_RSA_PRIVATE_KEY>& KeyPair(int which = 0)
{
    // Filled on first use; which may only be 0 or 1.
    static std::pair<R_RSA_PUBLIC_KEY, R_RSA_PRIVATE_KEY> pairs[2];
    static bool made[2] = {false, false};
    if (!made[which]) {
        TRsa rsa(512, 0);
        rsa.SetBits(512);
        EXPECT_EQ(rsa.R_GeneratePEMKeys(&pairs[which].first, &pairs[which].second), 0);
        made[which] = true;
    }
    return pairs[which];
}

struct ClearCert {
    int form = 0;
    std::vector<uint8_t> header;
    std::vector<uint8_t> block;
};

inline ClearCert MakeClear(int form, const CertFields& f = CertFields {}, int keyPair = 0)
{
    // The layout pointer is used unchecked, so form must be one that CertLayout knows.
    const CertFormLayout& l = *CertLayout(form);
    ClearCert c;
    c.form = form;
    c.header.assign(size_t(l.headerSize), 0);
    c.block.assign(size_t(l.blockSize), 0);
    // Both parts carry the same identity fields and key size; the name, dates and issuer go into
    // the header alone.
    for (std::vector<uint8_t>* part : {&c.header, &c.block}) {
        uint8_t* p = part->data();
        PutText(p + kCertBrokerCode, f.broker, 11);
        PutText(p + kCertBranchId, f.branch, 6);
        PutText(p + kCertAccount, f.account, 11);
        PutText(p + l.userName, f.user, 24);
        Put32(p + l.keyBits, 512);
    }
    uint8_t* h = c.header.data();
    PutText(h + l.certName, f.name, kCertNameSize);
    Put32(h + l.startDate, f.start);
    Put32(h + l.endDate, f.end);
    PutText(h + l.issuer, f.issuer, 30);
    if (form == 1)
        std::memset(h + 28, 0x5A, 44); // what the server sends there, kept
    const auto& kp = KeyPair(keyPair);
    // The keys are copied as raw structs, the public one to the header and the private one to the
    // block, both from the same pair.
    std::memcpy(h + l.publicKey, &kp.first, sizeof(kp.first));
    std::memcpy(c.block.data() + l.privateKey, &kp.second, sizeof(kp.second));
    return c;
}

// The engine and its three files in a program folder.
inline void InstallEngine(const qortest::TempFolder& folder, const certivo::IssuedFiles& files,
                          const char* engine = CERTIVO_ENGINE)
{
    std::filesystem::copy_file(engine, folder.path() / "libCertivo.so",
                               std::filesystem::copy_options::overwrite_existing);
    folder.write("UserKey_c.key", files.keyPem);
    folder.write("CertChain_c.spc", files.chainPem);
    folder.write("UserCert_c.der", std::string(files.certDer.begin(), files.certDer.end()));
}

inline SecurePwdRecord Pwd(const char* text)
{
    SecurePwdRecord r {};
    g_localCrypto.EncryptRecord(r, text, int(std::strlen(text)));
    return r;
}

// A program folder of its own, the session of an account, fast key
// derivation.
class CertFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetProgramFolder(folder.winPath());
        g_localCrypto.CreateLocalKey();
        ResetCertKeySettings();
        // Set after the reset and dropped again by the reset in TearDown, so other tests do not
        // inherit it.
        CertSettings().rounds = 2000;
        g_wtSession.relaySessionText = "QS01";
        g_wtSession.branchCode = "0001";
        g_wtSession.caBranchCode = "0001";
        g_wtSession.brokerId = 0;
        g_wtSession.loginAccountText = "1001";
    }
    void TearDown() override { ResetCertKeySettings(); }

    // Writes a certificate file as a download would, under password.
    std::string Store(const ClearCert& c, const char* password, bool removeOld = false)
    {
        std::string path;
        EXPECT_EQ(StoreDownloadedCertificate(c.header.data(), c.block.data(), c.form, Pwd(password), removeOld, &path),
                  CertStoreResult::Stored);
        return path;
    }
    std::string Bytes(const std::string& relative) const { return folder.read(relative); }

    qortest::TempFolder folder;
};

} // namespace certtest
