/*
 * Moves text between files, GBK strings and display strings, and screens names and links before
 * they are used. Reading loads the bytes, deciphers them and then cuts at the first zero byte;
 * writing enciphers its own copy and replaces the file. Both display conversions share one
 * splitter, so no double-byte character is cut between two pieces. The access code matcher reads
 * the code again for each character, while its position stays with its owner.
 */
#include "trading/account/AccountText.h"

#include <QString>

#include <cstring>
#include <vector>

#include <openssl/crypto.h>

#include "platform/fs/File.h"
#include "platform/ini/Profile.h"
#include "platform/sys/Process.h"
#include "platform/text/CodePage.h"
#include "shared/Blowfish.h"
#include "shared/TextConvert.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeText.h"
#include "trading/shell/DesktopOpeners.h"

namespace accounttext {

namespace {

// Pieces well inside the conversion buffers (a Big5 text may grow).
constexpr int kAccountTextPiece = 16000;

// Splits a double-byte text into pieces that end at whole characters.
template <class F> void ForEachAccountTextPiece(UINT codePage, const std::string& text, F take)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        // The limit is tested before a character is added, so a piece can pass it by a byte: one
        // ASCII byte and 8000 two-byte characters end at 16001.
        while (end < text.size() && end - at < size_t(kAccountTextPiece)) {
            const int step = plat::CharBytes(codePage, text.data() + end, int(text.size() - end));
            // A step of zero still counts as one byte, or the loop would never end.
            end += size_t(step > 0 ? step : 1);
        }
        take(std::string(text, at, end - at));
        at = end;
    }
}

} // namespace

void CipherWholeBlocks(std::string& bytes, const std::string& key, bool encipher)
{
    // Rounds down to whole blocks: 21 bytes give 16, and the last 5 stay as they are. The length
    // never changes, so no padding has to be removed.
    const uint32_t whole = uint32_t(bytes.size() / 8 * 8);
    if (whole == 0)
        return;
    CBlowfish fish(key.data(), uint16_t(key.size()));
    if (encipher)
        fish.EncryptBuffer(bytes.data(), whole);
    else
        fish.DecryptBuffer(bytes.data(), whole);
    // A plain memset before the object dies could be optimized away.
    OPENSSL_cleanse(&fish, sizeof(fish));
}

TextRead ReadEncipheredText(const std::string& winPath, const std::string& key, std::string& out)
{
    out.clear();
    plat::File probe;
    if (!probe.Open(winPath, plat::File::modeRead | plat::File::shareDenyNone))
        return TextRead::Missing;
    const long long size = probe.GetLength();
    probe.Close();
    if (size < 0)
        return TextRead::Missing;
    // Tested before the read, whose failure could not tell a file that is too large from a missing
    // one.
    if (size_t(size) >= kTextBufferSize)
        return TextRead::TooLarge;
    if (!plat::ReadWholeFile(winPath, out, kTextBufferSize - 1))
        return TextRead::Missing;
    CipherWholeBlocks(out, key, false);
    // Must follow the deciphering, since enciphered bytes may hold zeros anywhere.
    if (const size_t zero = out.find('\0'); zero != std::string::npos)
        out.resize(zero);
    return TextRead::Ok;
}

bool WriteEncipheredText(const std::string& winPath, const std::string& key, std::string text)
{
    if (text.size() >= kTextBufferSize)
        return false;
    CipherWholeBlocks(text, key, true);
    return plat::WriteFileAtomic(winPath, text);
}

bool ReadPlainText(const std::string& winPath, std::string& out)
{
    out.clear();
    if (!plat::ReadWholeFile(winPath, out, kTextBufferSize - 1)) {
        out.clear();
        return false;
    }
    if (const size_t zero = out.find('\0'); zero != std::string::npos)
        out.resize(zero);
    return true;
}

QString LongDisplayText(const std::string& gbk)
{
    QString shown;
    // Each piece goes from GBK to Big5 and then to Unicode.
    ForEachAccountTextPiece(936, gbk, [&](const std::string& piece) {
        shown += plat::DecodeText(950, ConvertText(piece.c_str()));
    });
    return shown;
}

std::string LongGbkText(const QString& shown)
{
    const std::string big5 = plat::EncodeText(950, shown);
    std::string gbk;
    ForEachAccountTextPiece(950, big5, [&](const std::string& piece) { gbk += ConvertToGbkText(piece.c_str()); });
    return gbk;
}

bool IsPlainFileName(const std::string& gbk)
{
    if (gbk.empty() || gbk.find("..") != std::string::npos)
        return false;
    for (size_t i = 0; i < gbk.size();) {
        // Steps by character because the second byte of a GBK character can equal a backslash
        // (0x81 0x5C); a byte search would refuse such names.
        const int step = plat::CharBytes(936, gbk.data() + i, int(gbk.size() - i));
        if (step <= 1) {
            const char c = gbk[i];
            if (c == '\\' || c == '/' || c == ':')
                return false;
            ++i;
        } else {
            i += size_t(step);
        }
    }
    return true;
}

const char* MarketTypeName(int marketType)
{
    static const char* const kNames[] = {
        "深圳Ａ股", "上海Ａ股", "深圳Ｂ股", "上海Ｂ股", "深圳国债期货", "上海国债期货", "地方柜台", "商品期货", "资金帐号",
        "客户号",   "深沪合一", "创业证券", "三板人民币", "三板美元", "三板港币", "开放式基金", "深圳回购", "上海回购",
    };
    return marketType >= 0 && marketType < int(sizeof(kNames) / sizeof(kNames[0])) ? kNames[marketType] : "";
}

std::string AccessCode()
{
    char code[16] = {};
    const std::string cfg =
        g_clientConfig.connectCfg.empty() ? g_clientConfig.programFolder + "connect.cfg" : g_clientConfig.connectCfg;
    GetPrivateProfileStringA("OTHER", "ACCESSCODE", "gaib", code, sizeof(code), cfg.c_str());
    // An entry that is present but empty yields an empty string, not the default. This fallback
    // keeps the code non-empty, which Feed needs to index it.
    return code[0] ? std::string(code) : std::string("gaib");
}

bool AccessCodeMatcher::Feed(char c)
{
    const std::string code = AccessCode();
    // The position belongs to the owner and the code may have become shorter, so an index out of
    // range starts over.
    if (m_position < 0 || size_t(m_position) >= code.size())
        m_position = 0;
    // With "gaib", typing "gagaib" does not match: the second "g" fails against "i" and is used up
    // by the reset.
    if (c != code[size_t(m_position)]) {
        m_position = 0;
        return false;
    }
    if (size_t(++m_position) < code.size())
        return false;
    m_position = 0;
    return true;
}

bool OpenSettingsLink(const std::string& gbk)
{
    std::string url = gbk;
    while (!url.empty() && (url.back() == ' ' || url.back() == '\t'))
        url.pop_back();
    while (!url.empty() && (url.front() == ' ' || url.front() == '\t'))
        url.erase(url.begin());
    // Checks the trimmed copy, the same string that is opened below.
    if (!plat::IsWebAddress(url))
        return false;
    DesktopOpeners* openers = DesktopOpenersOrTrace("settings link");
    return openers && openers->OpenWebAddress(url);
}

} // namespace accounttext
