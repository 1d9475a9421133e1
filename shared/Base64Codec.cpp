/*
 * Turns bytes into Base64 text and back, in two forms that share one alphabet. The encode methods
 * of the class go through EncodeInto, which ends its text with "=" even when no padding is due,
 * while the free functions give the plain padded form on one line. Decoding runs through Decode,
 * which sorts characters by a table built at the first call. Its result tells whether an "=" ended
 * the text, not whether bytes came out.
 */
#include "shared/Base64Codec.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kSkip = 254;
constexpr uint8_t kInvalid = 255;
constexpr size_t kLineLength = 72;

// Writes the codec's form: groups of four, the short final group, then one
// more "="; with lineBreaks a CR LF follows every 72 characters of full
// groups (a line never grows past 72).
template <typename Out>
void EncodeInto(const std::vector<uint8_t>& src, Out& out, bool lineBreaks)
{
    const size_t n = src.size();
    size_t full = n / 3;
    // 54 source bytes make 72 characters, so n / 54 counts the CR LF pairs; the 1 is for the "="
    // after a multiple of three bytes.
    out.reserve(out.size() + (n + 2) / 3 * 4 + 1 + (lineBreaks ? (n / 54) * 2 : 0));
    size_t line = 0;
    const uint8_t* p = src.data();
    for (size_t g = 0; g < full; ++g, p += 3) {
        const uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
        line += 4;
        // Exactly 54 bytes thus give 72 characters, CR LF and the "=" on a line of its own. With
        // breaks on, line is at most 68 after the loop, which leaves room for the short final
        // group.
        if (lineBreaks && line >= kLineLength) {
            out.push_back('\r');
            out.push_back('\n');
            line = 0;
        }
    }
    switch (n % 3) {
    case 1:
        out.push_back(kAlphabet[p[0] >> 2]);
        out.push_back(kAlphabet[(p[0] & 3) << 4]);
        out.push_back('=');
        break;
    case 2:
        out.push_back(kAlphabet[p[0] >> 2]);
        out.push_back(kAlphabet[((p[0] & 3) << 4) | (p[1] >> 4)]);
        out.push_back(kAlphabet[(p[1] & 15) << 2]);
        break;
    default:
        break;
    }
    // Completes the padding of a short group or stands alone after full ones: "M" gives TQ==, "Ma"
    // gives TWE=, "Man" gives TWFu= and empty input gives a single =.
    out.push_back('=');
}

} // namespace

CBase64Codec::CBase64Codec()
{
    // Only the marker entry is set here; the others hold no value until Decode calls
    // InitDecodeTable.
    m_decodeTable[0] = 0;
}

CBase64Codec::~CBase64Codec() = default;

void CBase64Codec::InitDecodeTable()
{
    // The fill comes first: it turns entry 0 into 255, so the table no longer reads as unbuilt,
    // and the alphabet and white space then overwrite their own entries.
    for (uint8_t& v : m_decodeTable)
        v = kInvalid;
    for (int i = 0; i < 64; ++i)
        m_decodeTable[uint8_t(kAlphabet[i])] = uint8_t(i);
    for (uint8_t c : {'\t', '\n', '\r', ' '})
        m_decodeTable[c] = kSkip;
}

int CBase64Codec::DecodeString(const std::string& source, std::vector<uint8_t>& output)
{
    return Decode(reinterpret_cast<const uint8_t*>(source.data()), source.size(), output);
}

int CBase64Codec::DecodeBytes(const std::vector<uint8_t>& source, std::vector<uint8_t>& output)
{
    if (&source == &output) {
        // Decode resizes output before it reads the source, so decoding a vector into itself needs
        // a copy.
        const std::vector<uint8_t> copy(source);
        return Decode(copy.data(), copy.size(), output);
    }
    return Decode(source.data(), source.size(), output);
}

int CBase64Codec::Decode(const uint8_t* src, size_t length, std::vector<uint8_t>& output)
{
    if (m_decodeTable[0] == 0)
        InitDecodeTable();
    // An upper bound, cut to written at the end: 8 characters reserve 7 bytes and yield at most 6.
    output.assign(1 + length / 4 * 3 + (length % 4) * 3 / 4, 0);
    size_t written = 0;
    size_t pos = 0;
    for (;;) {
        uint8_t v[4];
        int got = 0;
        for (; got < 4; ++got) {
            while (pos < length && m_decodeTable[src[pos]] == kSkip)
                ++pos;
            if (pos >= length) {
                // Between groups the bytes stay: "TWFu" keeps three bytes and returns 0 for want
                // of an "=", while "TWF" ends inside a group and loses everything.
                if (got == 0) {
                    output.resize(written);
                    return 0;
                }
                output.clear();
                return 0;
            }
            const uint8_t c = src[pos++];
            if (c == '=') {
                // '=' first: nothing more; second: no byte; third: one more
                // byte; fourth: two more bytes.
                if (got >= 2)
                    output[written++] = uint8_t(v[0] << 2 | v[1] >> 4);
                if (got == 3)
                    output[written++] = uint8_t(v[1] << 4 | v[2] >> 2);
                output.resize(written);
                return 1;
            }
            const uint8_t d = m_decodeTable[c];
            if (d == kInvalid) {
                output.clear();
                return 0;
            }
            v[got] = d;
        }
        output[written++] = uint8_t(v[0] << 2 | v[1] >> 4);
        output[written++] = uint8_t(v[1] << 4 | v[2] >> 2);
        output[written++] = uint8_t(v[2] << 6 | v[3]);
    }
}

int CBase64Codec::EncodeToString(const std::vector<uint8_t>& source, std::string& output)
{
    output.clear();
    EncodeInto(source, output, true);
    return 1;
}

int CBase64Codec::EncodeToBytes(const std::vector<uint8_t>& source, std::vector<uint8_t>& output)
{
    // The clear below would empty the source. The nested call gets two distinct vectors, so it
    // does not copy again.
    if (&source == &output) {
        const std::vector<uint8_t> copy(source);
        return EncodeToBytes(copy, output);
    }
    output.clear();
    EncodeInto(source, output, false);
    return 1;
}

std::string Base64EncodeStandard(const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    // One or two bytes may be left over; with none, as for length 0, no padding is added.
    if (length - i == 1) {
        out.push_back(kAlphabet[p[i] >> 2]);
        out.push_back(kAlphabet[(p[i] & 3) << 4]);
        out += "==";
    } else if (length - i == 2) {
        out.push_back(kAlphabet[p[i] >> 2]);
        out.push_back(kAlphabet[((p[i] & 3) << 4) | (p[i + 1] >> 4)]);
        out.push_back(kAlphabet[(p[i + 1] & 15) << 2]);
        out.push_back('=');
    }
    return out;
}

std::string Base64EncodeStandard(std::string_view data)
{
    return Base64EncodeStandard(data.data(), data.size());
}
