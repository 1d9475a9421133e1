#pragma once
// The client's certificate files in Certi\ of the program folder: one
// fixed-size image per certificate, a header enciphered under the header
// key and a key block enciphered under a key made from the certificate
// password. Two forms exist, short (1264 bytes) and long (1344 bytes).

#include <cstddef>
#include <cstdint>
#include <string>

#include "outside/cryptel/RsaKeyRecords.h"
#include "shared/SecurityRecord.h"

// Where the fields of one form lie; the key block repeats the header's
// identifying fields at the same offsets.
struct CertFormLayout {
    int fileSize;
    int headerSize;
    int blockSize;
    int userName;   // 24 bytes
    int certName;   // 30 bytes
    int startDate;  // int32 YYYYMMDD
    int endDate;    // int32 YYYYMMDD
    int issuer;     // 30 bytes
    int keyBits;    // int32
    int saltField;  // 16 unread bytes: the salt of a file we protected
    int publicKey;  // R_RSA_PUBLIC_KEY in the header
    int markField;  // last 4 header bytes: the mark of a salted file
    int privateKey; // R_RSA_PRIVATE_KEY in the key block
};
constexpr int kCertShortSize = 1264;
constexpr int kCertLongSize = 1344;
constexpr int kCertBrokerCode = 0;  // 11 bytes
constexpr int kCertBranchId = 11;   // 6 bytes
constexpr int kCertAccount = 17;    // 11 bytes
constexpr int kCertNameSize = 30;
constexpr int kCertSaltSize = 16;
// form 0 short, 1 long; null for another value.
const CertFormLayout* CertLayout(int form);
// The form of a file length: 0, 1, or -1 when it is not a certificate.
int CertFormOfLength(int64_t length);

// The fixed texts of the format. Every installation has to use the same
// values, so they are settings (connect.cfg [OTHER]) with one default.
struct CertKeySettings {
    std::string headerKey; // 24 characters
    std::string prefix;    // 5 characters before the password
    std::string suffix;    // 8 characters after it
    std::string testText;  // up to 16 characters, for the key-pair test
    // PBKDF2 rounds of the files this client writes; 0 writes files in
    // the plain form older clients read.
    int rounds = 0;
};
CertKeySettings& CertSettings();
// Reads CERTHEADKEY, CERTKEYPREFIX, CERTKEYSUFFIX, CERTTESTTEXT and
// CERTKEYROUNDS; missing keys keep the defaults.
void LoadCertKeySettings(const char* connectCfg);
// Back to the built-in defaults.
void ResetCertKeySettings();

struct CertificateInfo {
    std::string errorText;
    int formFlag = 0;
    std::string brokerCode;
    std::string branchId;
    std::string account;
    std::string certName;
    std::string userName;
    std::string issuer;
    int keyBits = 0;
    int startDate = 0;
    int endDate = 0;
    int reserved = 0;
    R_RSA_PUBLIC_KEY publicKey {};
    R_RSA_PRIVATE_KEY privateKey {};
    void Clear();
};

// 1 success, 0 failure with info->errorText set. Without a password only the
// header is read; with newPassword the key block is rewritten under it
// after the password was verified.
int ReadCertificateFile(std::string path, CertificateInfo* info, const SecurePwdRecord* password,
                        const SecurePwdRecord* newPassword);
// 0 unreadable or of another broker/branch; 1 of another account; 2 the
// account's. startDate is written on 1 and 2.
int FindCertificates(std::string fileName, const char* account, int* startDate);
// ReadCertificateFile on Certi\ + name, with the error text copied out.
int FindCertificateFile(std::string fileName, const SecurePwdRecord* password, CertificateInfo* info,
                        std::string* error, const SecurePwdRecord* newPassword);
// Removes the logged-in account's certificate, except the file keepName
// (the one just written); returns 1.
int FindCertificateFilesInFolder(const std::string& keepName = std::string());

// The certificate of the logged-in account with the latest start date, as
// the certificate login chooses it; empty when none.
std::string FindAccountCertificate(const std::string& account);

// The folder of the certificate files, with its trailing backslash.
std::string CertFolder();
// A certificate name from outside that may become a file name.
bool IsSafeCertificateName(const std::string& name);
// The NUL-terminated text of a fixed field, bounded by the field.
std::string CertFieldText(const uint8_t* field, int size);

// 1 when the private key of the clear key block belongs to the clear
// header's public key (the test text goes through both).
int VerifyCertificateKeyPair(const uint8_t* header, const uint8_t* block, int form);

// The file image of a certificate from its clear parts, protected under
// password; false when the password record does not decipher. New images
// take a fresh salt when rounds are set.
bool SealCertificateImage(const uint8_t* header, const uint8_t* block, int form, const SecurePwdRecord& password,
                          std::string& image);

// What storing a downloaded certificate gives.
enum class CertStoreResult { Stored, BadName, KeyMismatch, BadPassword, WriteFailed };
// Writes Certi\<name>.p12 from the clear parts (the name from the header)
// in one step, so an old file of the name is replaced only by a whole new
// one; then, with removeOld, deletes the account's other certificate.
// path receives the file written.
CertStoreResult StoreDownloadedCertificate(const uint8_t* header, const uint8_t* block, int form,
                                           const SecurePwdRecord& password, bool removeOld, std::string* path);
// Certi\<name>.p12 of the name in a clear header ("" when unsafe).
std::string CertPathOfHeader(const uint8_t* header, int form);
