// Certificate files: both forms written and read back, the password test,
// re-keying, the ownership tests, replacing an account's certificate, a
// writer in Python from the file layout, and damaged or hostile files.
#include <QProcess>
#include <QStringList>

#include <fstream>

#include "tests/trading/link/certs/CertTestSupport.h"
#include "platform/fs/FileOps.h"
#include "shared/Blowfish.h"
#include "trading/link/certs/CertService.h"
#include "trading/link/TradeHelpers.h"

namespace {

using namespace certtest;
using Certs = CertFolderTest;

// Writes certificate files into the Certi folder, reads them back and checks fields, error texts
// and the bytes on disk. MakeClear builds a clear header and key block from CertFields; storing
// enciphers both, the header under a fixed key and the block under the password. Reading without a
// password therefore gives the header fields alone, and with it the private key too. Form 0 is the
// short layout and form 1 the long one, and most offsets depend on that choice. CertSettings is
// shared by writer and reader, so a test that changes it affects the files it writes as well as
// its reads.
std::string Hex(const void* p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = static_cast<const uint8_t*>(p)[i];
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// Compares field by field, so a failure names the field, and prints the key records as hex over
// their full size. Pass sameForm as false for a short and a long file, whose formFlag differs by
// design.
void ExpectSameInfo(const CertificateInfo& a, const CertificateInfo& b, bool sameForm = true)
{
    EXPECT_EQ(a.errorText, b.errorText);
    if (sameForm) {
        EXPECT_EQ(a.formFlag, b.formFlag);
    }
    EXPECT_EQ(a.brokerCode, b.brokerCode);
    EXPECT_EQ(a.branchId, b.branchId);
    EXPECT_EQ(a.account, b.account);
    EXPECT_EQ(a.certName, b.certName);
    EXPECT_EQ(a.userName, b.userName);
    EXPECT_EQ(a.issuer, b.issuer);
    EXPECT_EQ(a.keyBits, b.keyBits);
    EXPECT_EQ(a.startDate, b.startDate);
    EXPECT_EQ(a.endDate, b.endDate);
    EXPECT_EQ(a.reserved, b.reserved);
    EXPECT_EQ(Hex(&a.publicKey, sizeof(a.publicKey)), Hex(&b.publicKey, sizeof(b.publicKey)));
    EXPECT_EQ(Hex(&a.privateKey, sizeof(a.privateKey)), Hex(&b.privateKey, sizeof(b.privateKey)));
}

TEST_F(Certs, BothFormsReadBackTheirFieldsAndOpenOnlyWithTheirPassword)
{
    // Kept past the loop, so that the short and the long file can be compared at the end.
    CertificateInfo read[2];
    for (int form : {0, 1}) {
        SCOPED_TRACE(form);
        CertFields f;
        f.name = form ? "长证书" : "短证书";
        const std::string path = Store(MakeClear(form, f), "pass88");
        EXPECT_EQ(path, folder.winPath() + "Certi\\" + f.name + ".p12");
        EXPECT_EQ(plat::GetFileSize(path), form ? kCertLongSize : kCertShortSize);

        CertificateInfo headerOnly;
        // No password is given, so only the header is deciphered; a bit count of 0 in the private
        // key marks it as not loaded.
        ASSERT_EQ(ReadCertificateFile(path, &headerOnly, nullptr, nullptr), 1);
        EXPECT_EQ(headerOnly.formFlag, form);
        EXPECT_EQ(headerOnly.brokerCode, "QS01");
        EXPECT_EQ(headerOnly.branchId, "0001");
        EXPECT_EQ(headerOnly.account, "1001");
        EXPECT_EQ(headerOnly.userName, "张三");
        EXPECT_EQ(headerOnly.certName, f.name);
        EXPECT_EQ(headerOnly.issuer, "测试证书中心");
        EXPECT_EQ(headerOnly.startDate, 20240101);
        EXPECT_EQ(headerOnly.endDate, 20291231);
        EXPECT_EQ(headerOnly.keyBits, 512);
        EXPECT_EQ(headerOnly.privateKey.bits, 0u) << "no key without the password";

        const SecurePwdRecord right = Pwd("pass88");
        ASSERT_EQ(ReadCertificateFile(path, &read[form], &right, nullptr), 1) << read[form].errorText;
        EXPECT_EQ(Hex(&read[form].publicKey, 260), Hex(&KeyPair().first, 260));
        EXPECT_EQ(Hex(&read[form].privateKey, 708), Hex(&KeyPair().second, 708));

        // Near misses: one digit changed, nothing, one character more, other case. They would open
        // the file if the password were cut short or its case ignored.
        for (const char* wrong : {"pass89", "", "pass888", "PASS88"}) {
            SCOPED_TRACE(wrong);
            const SecurePwdRecord w = Pwd(wrong);
            // A fresh record for each attempt, so the zero bit count below shows that the failed
            // read filled in no key.
            CertificateInfo info;
            EXPECT_EQ(ReadCertificateFile(path, &info, &w, nullptr), 0);
            EXPECT_EQ(info.errorText, "密码错误!");
            EXPECT_EQ(info.privateKey.bits, 0u);
        }
    }
    // The two files were given different names on purpose, so the names are made equal before the
    // comparison.
    read[1].certName = read[0].certName;
    ExpectSameInfo(read[0], read[1], false);
    EXPECT_NE(read[0].formFlag, read[1].formFlag);
}

TEST_F(Certs, DamagedAndForeignFilesAreRefusedWithTheirText)
{
    CertFields f;
    f.name = "good";
    Store(MakeClear(0, f), "pw");
    const std::string good = Bytes("Certi/good.p12");
    ASSERT_EQ(good.size(), size_t(kCertShortSize));
    std::string damagedBlock = good;
    // The short header ends at 408, so byte 700 lies 292 bytes into the key block, inside the
    // private key record that runs there from 144 to 851.
    damagedBlock[700] ^= 0x40;
    std::string damagedHeader = good;
    damagedHeader[150] ^= 0x01; // inside the public key
    // A key block that deciphers, matches the header's fields, but holds
    // the private key of another pair.
    ClearCert mixed = MakeClear(0);
    // The header keeps the public key of pair 0 while the block gets the private key of pair 1.
    // The image is sealed directly because StoreDownloadedCertificate refuses such a pair, whereas
    // SealCertificateImage takes it.
    std::memcpy(mixed.block.data() + 144, &KeyPair(1).second, sizeof(R_RSA_PRIVATE_KEY));
    std::string mixedImage;
    ASSERT_TRUE(SealCertificateImage(mixed.header.data(), mixed.block.data(), 0, Pwd("pw"), mixedImage));

    struct Case {
        const char* name;
        std::string bytes;
        int headerOnly;     // result without a password
        const char* text;   // error with the password
    } cases[] = {
        {"one byte short", good.substr(0, good.size() - 1), 0, "证书格式不支持"},
        {"one byte long", good + std::string(1, '\0'), 0, "证书格式不支持"},
        {"long form one byte short", std::string(kCertLongSize - 1, 'x'), 0, "证书格式不支持"},
        {"long form one byte long", std::string(kCertLongSize + 1, 'x'), 0, "证书格式不支持"},
        {"empty", std::string(), 0, "证书格式不支持"},
        {"damaged key block", damagedBlock, 1, "密码错误!"},
        {"damaged public key", damagedHeader, 1, "密码错误!"},
        {"mismatched key pair", mixedImage, 1, "密码错误!"},
        {"noise of the right size", std::string(kCertShortSize, '\x7f'), 1, "密码错误!"},
    };
    const SecurePwdRecord pw = Pwd("pw");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("x.p12", c.bytes);
        const std::string path = folder.winPath() + "x.p12";
        CertificateInfo info;
        // Without a password only the length decides. Even noise of 1264 bytes gives 1 here, so a
        // result of 1 does not mean that the fields make sense.
        EXPECT_EQ(ReadCertificateFile(path, &info, nullptr, nullptr), c.headerOnly);
        if (!c.headerOnly) {
            EXPECT_EQ(info.errorText, c.text);
        }
        EXPECT_EQ(ReadCertificateFile(path, &info, &pw, nullptr), 0);
        // With the password, a damaged block, a damaged public key and a foreign private key give
        // the same text as a wrong password; a caller cannot tell them apart.
        EXPECT_EQ(info.errorText, c.text);
        // A failed re-key leaves the bytes as they were.
        const SecurePwdRecord next = Pwd("next");
        EXPECT_EQ(ReadCertificateFile(path, &info, &pw, &next), 0);
        EXPECT_EQ(Bytes("x.p12"), c.bytes);
    }
    CertificateInfo info;
    EXPECT_EQ(ReadCertificateFile(folder.winPath() + "missing.p12", &info, &pw, nullptr), 0);
    EXPECT_EQ(info.errorText, "证书不存在");
    std::string error;
    // The record may be null; the text then comes through the error string.
    EXPECT_EQ(FindCertificateFile("missing.p12", &pw, nullptr, &error, nullptr), 0);
    EXPECT_EQ(error, "证书不存在");
}

TEST_F(Certs, ReKeyingKeepsHeaderAndLengthAndMovesToTheNewPassword)
{
    for (int form : {0, 1}) {
        SCOPED_TRACE(form);
        for (int rounds : {0, 2000}) {
            SCOPED_TRACE(rounds);
            // Set before the file is stored, so sealing, re-keying and reading in this pass run
            // with the same rounds.
            CertSettings().rounds = rounds;
            CertFields f;
            f.name = "rekey" + std::to_string(form);
            Store(MakeClear(form, f), "old1");
            const std::string rel = "Certi/" + f.name + ".p12";
            const std::string before = Bytes(rel);
            const CertFormLayout& l = *CertLayout(form);
            const SecurePwdRecord oldPw = Pwd("old1"), newPw = Pwd("new2"), wrong = Pwd("old2");
            std::string error;
            CertificateInfo info;
            // The fifth argument asks for a re-key. The old password is wrong here, so the call
            // has to stop before it writes anything.
            EXPECT_EQ(FindCertificateFile(f.name + ".p12", &wrong, &info, &error, &newPw), 0);
            EXPECT_EQ(error, "密码错误!");
            EXPECT_EQ(Bytes(rel), before);

            ASSERT_EQ(FindCertificateFile(f.name + ".p12", &oldPw, &info, &error, &newPw), 1) << error;
            const std::string after = Bytes(rel);
            ASSERT_EQ(after.size(), before.size());
            // The header is enciphered under the fixed key and not the password, so a re-key must
            // leave its 408 or 448 bytes exactly as they were. Only the key block behind it
            // changes.
            EXPECT_EQ(after.substr(0, size_t(l.headerSize)), before.substr(0, size_t(l.headerSize)));
            EXPECT_NE(after, before);
            // Nothing of the old password survives the re-key: it is refused, while the new one
            // opens the file to the very same private key.
            EXPECT_EQ(FindCertificateFile(f.name + ".p12", &oldPw, &info, &error, nullptr), 0);
            EXPECT_EQ(error, "密码错误!");
            EXPECT_EQ(FindCertificateFile(f.name + ".p12", &newPw, &info, &error, nullptr), 1) << error;
            EXPECT_EQ(Hex(&info.privateKey, 708), Hex(&KeyPair().second, 708));
        }
    }
}

TEST_F(Certs, NewFilesAreSaltedAndTheFixedTextsAreSettings)
{
    // Two files of one certificate and password differ by their salt.
    CertFields a, b;
    a.name = "salt-a";
    b.name = "salt-b";
    Store(MakeClear(0, a), "same");
    Store(MakeClear(0, b), "same");
    const std::string fa = Bytes("Certi/salt-a.p12"), fb = Bytes("Certi/salt-b.p12");
    // Only the key blocks, from byte 408 on, are compared; the headers differ anyway, since they
    // carry different names.
    EXPECT_NE(fa.substr(408), fb.substr(408));
    // The file holds a private key, so other users of the machine get no read permission.
    EXPECT_EQ(std::filesystem::status(folder.path() / "Certi" / "salt-a.p12").permissions() &
                  std::filesystem::perms::others_read,
              std::filesystem::perms::none);

    // Settings from connect.cfg: another header key cannot read these
    // files; a text that is too long keeps the default.
    folder.write("connect.cfg", "[OTHER]\r\nCERTHEADKEY=ANOTHER_HEADER_KEY_VALUE\r\nCERTTESTTEXT=12345678901234567\r\n"
                                "CERTKEYROUNDS=0\r\nDEFAULTAUTHPASS=135790\r\n");
    LoadSecuritySettings((folder.winPath() + "connect.cfg").c_str());
    EXPECT_EQ(CertServiceConfig().defaultPassword, "135790");
    // This record is separate from CertSettings, so it is set back on its own once its value has
    // been checked; otherwise the changed password would reach later tests.
    CertServiceConfig() = CertServiceSettings {};
    EXPECT_EQ(CertSettings().headerKey, "ANOTHER_HEADER_KEY_VALUE");
    // The text in the file has 17 characters and the default has 16, so the default stays, while
    // the valid entries beside it are still taken.
    EXPECT_EQ(CertSettings().testText, "3141592653589793");
    EXPECT_EQ(CertSettings().rounds, 0);
    const SecurePwdRecord pw = Pwd("same");
    CertificateInfo info;
    // Under another header key the header deciphers to noise, so even the right password cannot
    // open the file.
    EXPECT_EQ(FindCertificateFile("salt-a.p12", &pw, &info, nullptr, nullptr), 0);
    // Brings back the header key the files were written with. The files themselves were not
    // touched, so they open again below.
    ResetCertKeySettings();
    EXPECT_EQ(CertSettings().rounds, 100000);
    EXPECT_EQ(FindCertificateFile("salt-a.p12", &pw, &info, nullptr, nullptr), 1) << info.errorText;
}

TEST_F(Certs, OwnershipFollowsBrokerBranchAndAccount)
{
    // The result grades a file: 2 for the account's own, 1 for another account of the same broker
    // and branch, 0 for anything else. For broker 14 the branch is compared with caBranch instead
    // of sessionBranch. In the last case the file holds only the final 10 of the 12 digits typed,
    // and that still counts as the account's.
    struct Case {
        const char* name;
        std::string broker, branch, account;
        int brokerId;
        std::string sessionBranch, caBranch;
        const char* typed;
        int expect;
    } cases[] = {
        {"the account's", "QS01", "0001", "1001", 0, "0001", "0009", "1001", 2},
        {"another account", "QS01", "0001", "1002", 0, "0001", "0009", "1001", 1},
        {"another broker", "QS02", "0001", "1001", 0, "0001", "0009", "1001", 0},
        {"another branch", "QS01", "0002", "1001", 0, "0001", "0009", "1001", 0},
        {"broker 14 takes the CA branch", "QS01", "0009", "1001", 14, "0001", "0009", "1001", 2},
        {"broker 14 not the plain branch", "QS01", "0001", "1001", 14, "0001", "0009", "1001", 0},
        {"masked account counts as the account's", "QS01", "0001", "3456789012", 0, "0001", "0009", "123456789012",
         2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_wtSession.brokerId = c.brokerId;
        g_wtSession.branchCode = c.sessionBranch;
        g_wtSession.caBranchCode = c.caBranch;
        CertFields f;
        f.broker = c.broker;
        f.branch = c.branch;
        f.account = c.account;
        // Each case gets its own date and file name, 20240001 and own1 for the first, so a date
        // read from another case's file would show.
        f.start = 20240000 + ++n;
        f.name = "own" + std::to_string(n);
        Store(MakeClear(0, f), "pw");
        int start = -1;
        EXPECT_EQ(FindCertificates(f.name + ".p12", c.typed, &start), c.expect);
        // The start date is filled in for results 1 and 2 only; on 0 the caller's value stays,
        // here -1.
        EXPECT_EQ(start, c.expect ? f.start : -1);
        EXPECT_EQ(FindCertificates(f.name + ".p12", c.typed, nullptr), c.expect);
    }
    // A file that does not exist gives 0, the same result as a foreign one.
    EXPECT_EQ(FindCertificates("none.p12", "1001", nullptr), 0);
}

TEST_F(Certs, TheAccountsLatestCertificateIsChosenAndANewOneReplacesTheOld)
{
    CertFields older, newer, other;
    older.name = "older";
    older.start = 20230101;
    newer.name = "newer";
    newer.start = 20240101;
    other.name = "other";
    other.account = "2002";
    // The latest date of the three, on another account's file, so a search that went by date alone
    // would choose wrongly for 1001.
    other.start = 20250101;
    Store(MakeClear(0, older), "pw");
    Store(MakeClear(0, other), "pw");
    Store(MakeClear(1, newer), "pw");
    // Too short for either form, so the searches below have to pass over it without stopping.
    folder.write("Certi/junk.p12", "not a certificate");
    // 20240101 beats 20230101, and the choice goes across forms: the older file is short, the
    // newer one long.
    EXPECT_EQ(FindAccountCertificate("1001"), "newer.p12");
    EXPECT_EQ(FindAccountCertificate("2002"), "other.p12");
    EXPECT_EQ(FindAccountCertificate("3003"), "");
    // A certificate without a start date is still the account's.
    CertFields undated;
    undated.name = "undated";
    undated.account = "4004";
    // A search that began with 0 as its best date and asked for a greater one would miss this
    // file.
    undated.start = 0;
    Store(MakeClear(0, undated), "pw");
    EXPECT_EQ(FindAccountCertificate("4004"), "undated.p12");

    // A download with removal: the new file is written, then one old file
    // of the account goes; other accounts' files and junk stay.
    CertFields fresh;
    fresh.name = "fresh";
    Store(MakeClear(0, fresh), "pw2", true);
    EXPECT_TRUE(folder.exists("Certi/fresh.p12"));
    // The sum is 1 when exactly one of the two is left. Which of them goes is not fixed here.
    EXPECT_EQ(int(folder.exists("Certi/older.p12")) + int(folder.exists("Certi/newer.p12")), 1);
    EXPECT_TRUE(folder.exists("Certi/other.p12"));
    EXPECT_TRUE(folder.exists("Certi/junk.p12"));

    // The same name again replaces the file whole and keeps it.
    Store(MakeClear(0, fresh), "pw3", true);
    const SecurePwdRecord pw3 = Pwd("pw3");
    CertificateInfo info;
    EXPECT_EQ(FindCertificateFile("fresh.p12", &pw3, &info, nullptr, nullptr), 1) << info.errorText;

    // File names do not tell case apart: a name in other letters lands on
    // the account's file already there, and that file, now the new one,
    // has to stay.
    CertFields upper;
    upper.name = "FRESH";
    Store(MakeClear(0, upper), "pw4", true);
    const SecurePwdRecord pw4 = Pwd("pw4");
    // Opened under the lower-case name with the new password, which shows that the file kept is
    // the one just written and not the earlier one.
    EXPECT_EQ(FindCertificateFile("fresh.p12", &pw4, &info, nullptr, nullptr), 1) << info.errorText;
}

TEST_F(Certs, ServerNamesThatAreNoPlainFileNameWriteNothing)
{
    // The name comes from the server and becomes the file name, so anything that could lead out of
    // Certi has to be refused. In the double-byte case 0x5C is the second half of one character; a
    // check that went byte by byte would take it for a backslash and turn away a good name.
    struct Case {
        const char* name;
        std::string certName;
        CertStoreResult expect;
    } cases[] = {
        {"slash", "../../evil", CertStoreResult::BadName},
        {"backslash", "..\\evil", CertStoreResult::BadName},
        {"dots", "..", CertStoreResult::BadName},
        {"inner dots", "a..b", CertStoreResult::BadName},
        {"folder", "sub/evil", CertStoreResult::BadName},
        {"empty", "", CertStoreResult::BadName},
        {"drive", "C:evil", CertStoreResult::BadName},
        {"control", "a\tb", CertStoreResult::BadName},
        {"hidden", ".hidden", CertStoreResult::BadName},
        {"double-byte with a 0x5C trail", "\xB1\x5C", CertStoreResult::Stored},
        {"plain", "张三证书2", CertStoreResult::Stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CertFields f;
        f.name = c.certName;
        const ClearCert cc = MakeClear(0, f);
        std::string path;
        EXPECT_EQ(StoreDownloadedCertificate(cc.header.data(), cc.block.data(), 0, Pwd("pw"), false, &path), c.expect);
        if (c.expect == CertStoreResult::Stored) {
            EXPECT_TRUE(plat::FileExists(path));
        }
    }
    // Counted from Certi, ../../evil would land beside the program folder and ..\evil inside it.
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "evil.p12"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "evil.p12"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "sub"));

    // A key pair that does not match is not stored.
    ClearCert mixed = MakeClear(0);
    std::memcpy(mixed.block.data() + 144, &KeyPair(1).second, sizeof(R_RSA_PRIVATE_KEY));
    EXPECT_EQ(StoreDownloadedCertificate(mixed.header.data(), mixed.block.data(), 0, Pwd("pw"), false, nullptr),
              CertStoreResult::KeyMismatch);
}

// A writer of the plain form in Python, from the layout alone: standard
// Blowfish over words swapped to our byte order, RSAREF key records, the
// password between the fixed texts. Both files read back to the same info.
const char kPythonWriter[] = R"PY(
import sys, struct
from cryptography.hazmat.primitives.asymmetric import rsa
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:  # older releases keep it beside the other ciphers
    from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes

out, form, password, headkey, prefix, suffix = sys.argv[1:7]
form = int(form)
enc = lambda s: s.encode('gb18030')
L = [dict(size=1264, head=408, block=856, user=28, name=52, start=82, end=86, issuer=90, bits=120, pub=144, priv=144),
     dict(size=1344, head=448, block=896, user=72, name=96, start=126, end=130, issuer=134, bits=164, pub=184, priv=184)][form]

def num(v, size):
    return v.to_bytes(size, 'big')

key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
n = key.private_numbers()
pub = struct.pack('<I', 1024) + num(n.public_numbers.n, 128) + num(n.public_numbers.e, 128)
priv = (struct.pack('<I', 1024) + num(n.public_numbers.n, 128) + num(n.public_numbers.e, 128) + num(n.d, 128)
        + num(n.p, 64) + num(n.q, 64) + num(n.dmp1, 64) + num(n.dmq1, 64) + num(n.iqmp, 64))

def put(buf, off, data, size):
    data = data[:size]
    buf[off:off + len(data)] = data

def ids(buf):
    put(buf, 0, enc('QS01'), 11)
    put(buf, 11, enc('0001'), 6)
    put(buf, 17, enc('1001'), 11)
    put(buf, L['user'], enc('\u674e\u56db'), 24)
    put(buf, L['bits'], struct.pack('<i', 1024), 4)

head = bytearray(L['head'])
ids(head)
if form == 1:
    put(head, 28, b'\x33' * 44, 44)
put(head, L['name'], enc('\u674e\u56db\u7684\u8bc1\u4e66'), 30)
put(head, L['start'], struct.pack('<i', 20230615), 4)
put(head, L['end'], struct.pack('<i', 20330614), 4)
put(head, L['issuer'], enc('\u7b2c\u4e09\u65b9\u9881\u53d1'), 30)
put(head, L['pub'], pub, 260)
block = bytearray(L['block'])
ids(block)
put(block, L['priv'], priv, 708)

def swap(b):
    return b''.join(b[i:i + 4][::-1] for i in range(0, len(b), 4))

def bf(keybytes, data):
    e = Cipher(Blowfish(keybytes), modes.ECB()).encryptor()
    return swap(e.update(swap(bytes(data))) + e.finalize())

img = bf(headkey.encode(), head) + bf((prefix + password + suffix).encode(), block)
assert len(img) == L['size']
open(out, 'wb').write(img)
)PY";

// Checks the file layout against a writer that shares no code with ours. Python writes a file, our
// reader opens it, our writer stores the same parts again, and both files must read back alike.
TEST_F(Certs, FilesOfAPythonWriterReadBackEqualToOurs)
{
    // Run first, so that a missing package shows up as the install hint and not as a failure of
    // the writer; execute returns 0 only if python3 started and the import worked.
    ASSERT_EQ(QProcess::execute("python3", {"-c", "from cryptography.hazmat.primitives.asymmetric import rsa"}), 0)
        << "python3 cannot load the cryptography package: install the Debian package python3-cryptography "
           "(scripts/setup does)";
    // Python's open creates no folders, so Certi has to exist before the script runs.
    plat::CreateDirectories(CertFolder());
    const CertKeySettings& s = CertSettings();
    for (int form : {0, 1}) {
        SCOPED_TRACE(form);
        const std::string file = "py" + std::to_string(form) + ".p12";
        QProcess py;
        // The script gets the native path and not winPath, since Python opens the file itself. The
        // header key, prefix and suffix come from the live settings, so both sides build the same
        // cipher keys.
        py.start("python3", {"-c", kPythonWriter, QString::fromStdString((folder.path() / "Certi" / file).string()),
                             QString::number(form), "secret7", QString::fromStdString(s.headerKey),
                             QString::fromStdString(s.prefix), QString::fromStdString(s.suffix)});
        ASSERT_TRUE(py.waitForFinished(60000));
        ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();

        const SecurePwdRecord pw = Pwd("secret7");
        CertificateInfo theirs;
        // The script takes the cipher key straight from prefix, password and suffix, with no salt.
        // That this opens under the same settings as our salted files shows that the reader
        // accepts both kinds.
        ASSERT_EQ(FindCertificateFile(file, &pw, &theirs, nullptr, nullptr), 1) << theirs.errorText;
        EXPECT_EQ(theirs.formFlag, form);
        EXPECT_EQ(theirs.userName, "李四");
        EXPECT_EQ(theirs.certName, "李四的证书");
        EXPECT_EQ(theirs.issuer, "第三方颁发");
        EXPECT_EQ(theirs.startDate, 20230615);
        EXPECT_EQ(theirs.endDate, 20330614);
        // 1024 bits are 128 bytes, so this modulus fills its field to the last byte.
        EXPECT_EQ(theirs.keyBits, 1024);
        EXPECT_EQ(FindCertificates(file, "1001", nullptr), 2);

        // Our writer from the same parts, salted: the same info back.
        const std::string raw = Bytes("Certi/" + file);
        const CertFormLayout& l = *CertLayout(form);
        std::vector<uint8_t> header(raw.begin(), raw.begin() + l.headerSize);
        // The header is under the fixed key alone, so it can be deciphered here without the
        // password and handed to our writer in clear.
        CBlowfish hk(s.headerKey.data(), uint16_t(s.headerKey.size()));
        hk.DecryptBuffer(header.data(), uint32_t(header.size()));
        // Zeroed, so that the bytes not filled below have a known value: 144 + 708 leaves 4 of the
        // 856 in the short form, and 184 + 708 leaves 4 of the 896 in the long one.
        std::vector<uint8_t> block(size_t(l.blockSize), 0);
        // The reader compares the block's leading fields with the header's, so everything in front
        // of the private key is copied from there.
        std::memcpy(block.data(), header.data(), size_t(l.privateKey));
        std::memcpy(block.data() + l.privateKey, &theirs.privateKey, 708);
        // The fifth byte is the terminating zero. It cuts off the rest of the longer Python name,
        // and the file becomes ours.p12.
        std::memcpy(header.data() + l.certName, "ours", 5);
        std::string path;
        ASSERT_EQ(StoreDownloadedCertificate(header.data(), block.data(), form, pw, false, &path),
                  CertStoreResult::Stored);
        CertificateInfo ours;
        ASSERT_EQ(FindCertificateFile("ours.p12", &pw, &ours, nullptr, nullptr), 1) << ours.errorText;
        // The name is the one intended difference, so it is evened out before the full comparison,
        // which includes the form this time.
        ours.certName = theirs.certName;
        ExpectSameInfo(theirs, ours);
        // The Python file's unread long-form bytes are kept as written.
        if (form == 1) {
            // 448 is the long form's header size. In it the 44 bytes from 28 to 71 lie between the
            // account and the user name at 72, and the script filled them with 0x33.
            std::string again = Bytes("Certi/ours.p12").substr(0, 448);
            CBlowfish(s.headerKey.data(), uint16_t(s.headerKey.size())).DecryptBuffer(again.data(), 448);
            EXPECT_EQ(again.substr(28, 44), std::string(44, '\x33'));
        }
    }
}

} // namespace
