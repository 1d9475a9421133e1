/*
 * Turns a list of user formulas into bytes and back, saves and loads that file, and makes and
 * checks password hashes. The encoder builds each entry in its own string so that its byte length
 * can go ahead of it. The decoder uses that length to bound a StoreReader, which ReadEntry walks
 * field by field in the same order. The encoder and ReadEntry therefore have to change together,
 * along with the version number. The hash travels in the entry as an ordinary text.
 */
#include "outside/qalcen/FormulaStore.h"

#include "platform/base/ByteOrder.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cmath>
#include <cstring>

namespace qalcen {

namespace {

constexpr char kStoreMagic[4] = {'Q', 'F', 'M', 'L'};
constexpr uint32_t kStoreVersion = 1;
constexpr uint32_t kStoreMaxText = 1u << 20;

void PutU32(std::string& out, uint32_t v)
{
    char le[4];
    plat::PutLe32(le, v);
    out.append(le, 4);
}

void PutFloat(std::string& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

void PutText(std::string& out, const std::string& t)
{
    PutU32(out, static_cast<uint32_t>(t.size()));
    out += t;
}

// A cursor over bytes it does not own, so they must outlive it. pos must not exceed end: the room
// left is an unsigned difference and would wrap. After a failed read the position may lie past a
// length already taken, so the caller gives up on the entry.
class StoreReader {
public:
    StoreReader(const std::string& b, size_t pos, size_t end) : m_b(b), m_pos(pos), m_end(end) {}
    bool U8(uint8_t& v)
    {
        if (m_end - m_pos < 1)
            return false;
        v = static_cast<uint8_t>(m_b[m_pos++]);
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (m_end - m_pos < 4)
            return false;
        v = 0;
        // The inner cast to uint8_t matters where char is signed: a byte such as 0x80 would
        // otherwise widen with its upper bits set and spoil the bytes above it.
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<uint8_t>(m_b[m_pos + i])) << (8 * i);
        m_pos += 4;
        return true;
    }
    bool Float(float& f)
    {
        uint32_t v;
        if (!U32(v))
            return false;
        std::memcpy(&f, &v, 4);
        return std::isfinite(f);
    }
    bool Text(std::string& t, uint32_t max = kStoreMaxText)
    {
        uint32_t n;
        if (!U32(n) || n > max || m_end - m_pos < n)
            return false;
        t.assign(m_b, m_pos, n);
        m_pos += n;
        return true;
    }
    bool AtEnd() const { return m_pos == m_end; }

private:
    const std::string& m_b;
    size_t m_pos, m_end;
};

bool ReadEntry(StoreReader& r, StoredFormula& f)
{
    uint8_t type, folder, state, count;
    uint32_t number, flags;
    // The || chain reads the fields in file order, so its terms cannot be moved. The limits 13 and
    // 49 count GBK bytes, not characters: six double-byte characters take 12 of the 13. On failure
    // f is left half filled and has to be dropped.
    if (!r.U8(type) || type > 4 || !r.U32(number) || number > 0x7FFF || !r.Text(f.name, 13) || f.name.empty()
        || !r.Text(f.description, 49) || !r.U8(folder) || !r.U32(flags) || !r.U8(state) || !r.U8(count)
        || count > CALC_MAX_PARAMS)
        return false;
    f.type = type;
    f.number = static_cast<int>(number);
    f.folder = folder;
    f.flags = flags;
    f.state = state & 0x80;
    for (int i = 0; i < count; ++i) {
        StoredParam p;
        if (!r.Text(p.name, 15) || p.name.empty() || !r.Float(p.minimum) || !r.Float(p.maximum) || !r.Float(p.step)
            || !r.Float(p.defaultValue))
            return false;
        // The file holds no count for these values, so a change of CALC_PERIOD_COUNT changes the
        // layout.
        for (float& v : p.value)
            if (!r.Float(v))
                return false;
        f.params.push_back(p);
    }
    // AtEnd demands that the fields use up the entry's length exactly; an entry with an extra
    // field at its end is refused.
    return r.Text(f.paramText) && r.Text(f.usage) && r.Text(f.passwordHash, 256) && r.Text(f.text) && r.AtEnd();
}

std::string Hex(const unsigned char* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

constexpr int kHashRounds = 20000;

// The salt is the hex text itself, not the bytes it spells, so both callers must pass the same 32
// characters. An empty result means that the derivation failed.
std::string DeriveHash(const std::string& password, const std::string& saltHex, int rounds)
{
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
            reinterpret_cast<const unsigned char*>(saltHex.data()), static_cast<int>(saltHex.size()), rounds,
            EVP_sha256(), sizeof out, out)
        != 1)
        return {};
    return Hex(out, sizeof out);
}

} // namespace

// ReadEntry's limits are not checked here. A formula outside them, such as one with an empty name
// or the default number -1, is written but ends the read at that entry.
std::string EncodeFormulaFile(const std::vector<StoredFormula>& formulas)
{
    std::string out(kStoreMagic, 4);
    PutU32(out, kStoreVersion);
    PutU32(out, static_cast<uint32_t>(formulas.size()));
    for (const StoredFormula& f : formulas) {
        std::string e;
        e.push_back(static_cast<char>(f.type));
        PutU32(e, static_cast<uint32_t>(f.number));
        PutText(e, f.name);
        PutText(e, f.description);
        e.push_back(static_cast<char>(f.folder));
        PutU32(e, f.flags);
        e.push_back(static_cast<char>(f.state));
        e.push_back(static_cast<char>(f.params.size()));
        for (const StoredParam& p : f.params) {
            PutText(e, p.name);
            PutFloat(e, p.minimum);
            PutFloat(e, p.maximum);
            PutFloat(e, p.step);
            PutFloat(e, p.defaultValue);
            for (float v : p.value)
                PutFloat(e, v);
        }
        PutText(e, f.paramText);
        PutText(e, f.usage);
        PutText(e, f.passwordHash);
        PutText(e, f.text);
        PutU32(out, static_cast<uint32_t>(e.size()));
        out += e;
    }
    return out;
}

std::vector<StoredFormula> DecodeFormulaFile(const std::string& bytes, bool* complete)
{
    std::vector<StoredFormula> all;
    if (complete)
        *complete = false;
    uint32_t version, count;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), kStoreMagic, 4) != 0)
        return all;
    StoreReader head(bytes, 4, bytes.size());
    if (!head.U32(version) || version != kStoreVersion || !head.U32(count))
        return all;
    size_t pos = 12;
    for (uint32_t i = 0; i < count; ++i) {
        StoreReader lenReader(bytes, pos, bytes.size());
        uint32_t len;
        // U32 has just proved that four bytes are there, so the subtraction of 4 cannot wrap.
        if (!lenReader.U32(len) || bytes.size() - pos - 4 < len)
            return all;
        StoreReader r(bytes, pos + 4, pos + 4 + len);
        StoredFormula f;
        if (!ReadEntry(r, f))
            return all;
        all.push_back(std::move(f));
        pos += 4 + static_cast<size_t>(len);
    }
    // Bytes left over after the last counted entry also make the result incomplete, though all the
    // entries are returned. An empty list is exactly the 12 header bytes and counts as complete.
    if (complete)
        *complete = pos == bytes.size();
    return all;
}

bool SaveFormulaFile(const std::string& winPath, const std::vector<StoredFormula>& formulas)
{
    const std::string bytes = EncodeFormulaFile(formulas);
    // The old file stays untouched until the rename, so a failed write leaves it as it was. The
    // new file is closed before it is moved.
    const std::string temp = winPath + ".new";
    {
        plat::File f;
        if (!f.Open(temp, plat::File::modeCreate | plat::File::modeWrite | plat::File::typeBinary))
            return false;
        if (!f.Write(bytes.data(), static_cast<UINT>(bytes.size()))) {
            f.Close();
            DeleteFileA(temp.c_str());
            return false;
        }
        f.Close();
    }
    if (!MoveFileExA(temp.c_str(), winPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

std::vector<StoredFormula> LoadFormulaFile(const std::string& winPath)
{
    plat::File f;
    if (!f.Open(winPath, plat::File::modeRead | plat::File::typeBinary))
        return {};
    const int64_t size = f.GetLength();
    if (size <= 0 || size > (64 << 20))
        return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    // A short read shrinks the buffer, and the decoder then treats the rest as a cut entry.
    bytes.resize(f.Read(bytes.data(), static_cast<UINT>(size)));
    return DecodeFormulaFile(bytes);
}

// The text is method, rounds, salt and hash joined by "$": 20 + 32 + 1 + 64 = 117 characters,
// within the 256 that ReadEntry accepts. An empty result also stands for a failure, which a caller
// with a non-empty password must tell apart from "not protected".
std::string HashFormulaPassword(const std::string& password)
{
    if (password.empty())
        return {};
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1)
        return {};
    const std::string saltHex = Hex(salt, sizeof salt);
    const std::string hash = DeriveHash(password, saltHex, kHashRounds);
    if (hash.empty())
        return {};
    return "pbkdf2-sha256$" + std::to_string(kHashRounds) + "$" + saltHex + "$" + hash;
}

bool FormulaPasswordMatches(const std::string& stored, const std::string& password)
{
    // A separator that is not found carries npos on to c, so one test covers all three. An empty
    // stored hash fails here too: callers must handle unprotected formulas before asking.
    const size_t a = stored.find('$'), b = a == std::string::npos ? a : stored.find('$', a + 1),
                 c = b == std::string::npos ? b : stored.find('$', b + 1);
    if (c == std::string::npos || stored.compare(0, a, "pbkdf2-sha256") != 0)
        return false;
    // The rounds come from the stored text, so hashes made earlier still match after kHashRounds
    // changes. atoi gives 0 for text that is no number, which the range test refuses; the upper
    // bound limits the time one check can take.
    const int rounds = std::atoi(stored.substr(a + 1, b - a - 1).c_str());
    if (rounds < 1 || rounds > 10000000)
        return false;
    const std::string want = stored.substr(c + 1);
    const std::string got = DeriveHash(password, stored.substr(b + 1, c - b - 1), rounds);
    // CRYPTO_memcmp needs equal lengths, hence the size test first. Its time does not depend on
    // where the texts differ. The test for empty keeps a failed derivation from matching an empty
    // stored hash.
    return !got.empty() && got.size() == want.size() && CRYPTO_memcmp(got.data(), want.data(), got.size()) == 0;
}

} // namespace qalcen
