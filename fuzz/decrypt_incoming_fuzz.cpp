// Replies from the gateway as the receive path deciphers them: the first
// input byte picks cipher and digest, the rest is the enciphered payload.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/SessionCrypto.h"

namespace {

struct Link {
    SecurityRecord record{};
    CSessionCrypto crypto;
    TSession gateway;
    THash gatewayDigest;
};

Link* MakeDecryptLink(int cipher, int digest)
{
    auto* l = new Link;
    l->record.rsaSizeIndex = 4;
    l->record.digestFlag = 1;
    l->record.cipherAlgo = uint8_t(cipher);
    l->record.digestAlgo = uint8_t(digest);
    l->crypto.ApplySecurityRecord(&l->record);
    l->crypto.GenerateKeyPair();
    // The session key as the gateway would send it.
    static const char key[] = "fuzzing session key";
    std::vector<uint8_t> block(256);
    std::memcpy(block.data(), key, sizeof(key) - 1);
    TRsa rsa(1024, 0);
    const int n = rsa.RSAPublicBuf(block.data(), int(sizeof(key) - 1), &l->record.publicKey);
    l->crypto.InstallSessionKey(block.data(), n);
    return l;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Link* links[2] = {MakeDecryptLink(0, 0), MakeDecryptLink(4, 1)};
    if (size == 0)
        return 0;
    Link* l = links[data[0] & 1];
    const char request = (data[0] & 2) ? 1 : 0;
    std::vector<uint8_t> buf(data + 1, data + size);
    const int n = l->crypto.DecryptIncoming(buf.data(), int(buf.size()), request);
    if (n > int(buf.size()))
        __builtin_trap();
    return 0;
}
