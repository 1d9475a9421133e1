/*
 * Turns a proxy password into marked, sealed Base64 text and back, and lets unmarked text through
 * as a plain password.
 */
#include "shared/proxy/ProxyPassword.h"

#include "platform/reg/ProtectData.h"
#include "shared/Base64Codec.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <vector>

namespace {
constexpr char kSealedMark[] = "QPD:";
} // namespace

bool SealProxyPassword(const std::string& plain, std::string& text)
{
    text.clear();
    if (plain.empty())
        return true;
    std::string blob;
    if (!plat::ProtectData(plain, blob))
        return false;
    text = kSealedMark + Base64EncodeStandard(blob);
    return true;
}

bool OpenProxyPassword(const std::string& text, std::string& plain, bool* wasPlain)
{
    plain.clear();
    if (wasPlain)
        *wasPlain = false;
    if (text.compare(0, sizeof kSealedMark - 1, kSealedMark) != 0) {
        if (wasPlain)
            *wasPlain = !text.empty();
        plain = text;
        return true;
    }
    CBase64Codec codec;
    std::vector<uint8_t> blob;
    // A damaged text is not caught at the decoding; the unsealing below decides whether it was
    // valid.
    codec.DecodeString(text.substr(sizeof kSealedMark - 1), blob);
    std::string opened;
    const bool ok = plat::UnprotectData(std::string(blob.begin(), blob.end()), opened);
    if (ok)
        plain = opened;
    // Wipes the local copy before its memory is released; the one in `plain` is the caller's to
    // protect.
    OPENSSL_cleanse(opened.data(), opened.size());
    return ok;
}
