// Certificate files as they come from other folders and other programs:
// read with and without the password, re-keyed, tested for ownership, and
// their clear parts put through the key-pair test.

#include "fuzz/FuzzScratch.h"
#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "shared/SessionCrypto.h"
#include "trading/link/certs/CertStore.h"
#include "trading/link/WtSession.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string CertFileSetup()
{
    static std::string folder = [] {
        std::string f = fuzzscratch::MakeWinFolder("cert_file_fuzz.");
        plat::SetProgramFolder(f);
        plat::CreateDirectories(f + "Certi\\");
        g_localCrypto.CreateLocalKey();
        g_wtSession.relaySessionText = "QS01";
        g_wtSession.branchCode = "0001";
        g_wtSession.loginAccountText = "1001";
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = CertFileSetup();
    const std::string path = folder + "Certi\\f.p12";
    fuzzscratch::WriteWinFile(path, data, size);
    SecurePwdRecord pw {}, next {};
    g_localCrypto.EncryptRecord(pw, "pw", 2);
    g_localCrypto.EncryptRecord(next, "next", 4);
    CertificateInfo info;
    ReadCertificateFile(path, &info, nullptr, nullptr);
    if (ReadCertificateFile(path, &info, &pw, &next) == 1 && CertFormOfLength(int64_t(size)) < 0)
        std::abort(); // only a file of a certificate's size opens
    FindCertificates("f.p12", "1001", nullptr);
    FindAccountCertificate("1001");
    const int form = CertFormOfLength(int64_t(size));
    if (form >= 0) {
        const CertFormLayout* l = CertLayout(form);
        VerifyCertificateKeyPair(data, data + l->headerSize, form);
        CertPathOfHeader(data, form);
    }
    return 0;
}
