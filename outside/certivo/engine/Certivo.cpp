// The loadable engine: sessions over CertivoCore, one identity each.
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "outside/certivo/Certivo.h"
#include "outside/certivo/CertivoCore.h"

using certivo::Identity;

namespace {

// Guards the session map and the counter. Calls that use an Identity hold it throughout, so a
// session cannot be cleared while in use.
std::mutex g_mutex;
std::map<int, std::unique_ptr<Identity>> g_sessions;
// Starts at 1, so 0, which CTV_InitialSession stores before anything can fail, does not name a
// session.
int g_nextSession = 1;

// Asks the loader which file contains this very function, and keeps the final slash so a name can
// be appended: /opt/app/libCertivo.so gives /opt/app/. Empty when the path has no slash.
std::string LibraryFolder()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) && info.dli_fname) {
        std::string p = info.dli_fname;
        const size_t slash = p.rfind('/');
        if (slash != std::string::npos)
            return p.substr(0, slash + 1);
    }
    return std::string();
}

std::string Resolve(const char* name)
{
    std::string n = name ? name : "";
    for (char& c : n)
        if (c == '\\')
            c = '/';
    if (n.empty() || n[0] == '/')
        return n;
    const std::string beside = LibraryFolder() + n;
    if (FILE* f = std::fopen(beside.c_str(), "rb")) {
        std::fclose(f);
        return beside;
    }
    return n;
}

// Call with g_mutex held, and keep it held while using the result: the map owns the identity.
Identity* Find(int session)
{
    const auto it = g_sessions.find(session);
    return it == g_sessions.end() ? nullptr : it->second.get();
}

// When the room is too small or out is null, nothing is copied and *length receives the size
// needed: a 128-byte result with room for 100 gives kBuffer and 128. The caller can then try again
// with a larger buffer.
unsigned int CopyOut(const std::vector<uint8_t>& bytes, unsigned char* out, int* length)
{
    if (!length)
        return certivo::kBuffer;
    if (!out || *length < 0 || size_t(*length) < bytes.size()) {
        *length = int(bytes.size());
        return certivo::kBuffer;
    }
    if (!bytes.empty())
        std::memcpy(out, bytes.data(), bytes.size());
    *length = int(bytes.size());
    return 0;
}

} // namespace

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// in a build that hides symbols.
#define CTV_EXPORT extern "C" __attribute__((visibility("default")))

CTV_EXPORT unsigned int CTV_InitialSession(int* session, int keyDevice, const char* keyFile, const char* password,
                                           int, int chainDevice, const char* chainFile, const char*)
{
    if (!session)
        return certivo::kInit;
    *session = 0;
    if (keyDevice != 2 || chainDevice != 2)
        return certivo::kInit;
    // The files are read without the lock, since no other thread can reach this identity until it
    // enters the map. On failure it is simply destroyed and *session stays 0.
    auto id = std::make_unique<Identity>();
    if (const uint32_t r = id->LoadKeyFile(Resolve(keyFile), password ? password : ""))
        return r;
    if (const uint32_t r = id->LoadChainFile(Resolve(chainFile)))
        return r;
    std::lock_guard<std::mutex> lock(g_mutex);
    *session = g_nextSession++;
    g_sessions[*session] = std::move(id);
    return 0;
}

// Loads the file into the session as well as returning it, and does so before the room is checked.
// CTV_EnvelopeEx in mode 2 depends on this call, because opening needs the certificate next to the
// key.
CTV_EXPORT unsigned int CTV_GetSelfCertificate(int session, int device, const char* certFile, const char*,
                                               unsigned char* out, int* length)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Identity* id = Find(session);
    if (!id || device != 2)
        return certivo::kInit;
    if (const uint32_t r = id->LoadCertificateFile(Resolve(certFile)))
        return r;
    return CopyOut(id->CertificateDer(), out, length);
}

CTV_EXPORT unsigned int CTV_VerifyCertificate(int session, const unsigned char* cert, int length)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Identity* id = Find(session);
    return id ? id->VerifyPeer(cert, length) : certivo::kInit;
}

CTV_EXPORT unsigned int CTV_EnvelopeEx(int session, int mode, const unsigned char* in, int inLength,
                                       unsigned char* out, int* outLength, const unsigned char* peerCert,
                                       int peerLength, int algorithm)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Identity* id = Find(session);
    if (!id)
        return certivo::kInit;
    if (algorithm != certivo::kEnvelopeAlgorithm)
        return certivo::kEnvelope;
    std::vector<uint8_t> result;
    // Stays the result for a mode other than 1 or 2.
    uint32_t r = certivo::kEnvelope;
    if (mode == 1)
        r = id->Seal(in, inLength, peerCert, peerLength, result);
    else if (mode == 2)
        r = id->Open(in, inLength, result);
    if (r)
        return r;
    // Each sealing call uses a fresh content key, so a repeat after kBuffer returns different
    // bytes for the same input.
    return CopyOut(result, out, outLength);
}

CTV_EXPORT unsigned int CTV_SignData(int session, const unsigned char* data, int length, int algorithm,
                                     unsigned char* signature, int* signatureLength)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Identity* id = Find(session);
    if (!id)
        return certivo::kInit;
    if (algorithm != certivo::kDigestAlgorithm)
        return certivo::kCertificate;
    std::vector<uint8_t> sig;
    if (const uint32_t r = id->Sign(data, length, sig))
        return r;
    return CopyOut(sig, signature, signatureLength);
}

// The session only has to exist. The lock is released before the check itself, which uses nothing
// of the session.
CTV_EXPORT unsigned int CTV_VerifySignData(int session, const unsigned char* data, int length, int algorithm,
                                           const unsigned char* signature, int signatureLength,
                                           const unsigned char* signerCert, int signerLength)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Find(session))
            return certivo::kInit;
    }
    if (algorithm != certivo::kDigestAlgorithm)
        return certivo::kCertificate;
    return Identity::VerifySignature(data, length, signature, signatureLength, signerCert, signerLength);
}

// Erasing destroys the identity and frees its key, certificate and authorities. Clearing the same
// session twice gives kInit the second time.
CTV_EXPORT unsigned int CTV_ClearSession(int session)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_sessions.erase(session) ? 0u : unsigned(certivo::kInit);
}

// Accepts any setting and ignores it, so callers that configure the engine see success.
CTV_EXPORT unsigned int CTV_SetConfiguration(const char*, const char*)
{
    return 0;
}
