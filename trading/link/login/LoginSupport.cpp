/*
 * Serves the login with captcha and password tests, a table of session texts, a request to quit,
 * and the strokes of captcha digits. The tests decipher a by-value copy of a record through
 * g_localCrypto and wipe that copy before they return, so the caller's record stays enciphered.
 * The session table is cleared and filled from outside, then read by AddSessionEchoFields, which
 * puts into a request those stored texts whose ids the request's structure defines.
 */
#include "trading/link/login/LoginSupport.h"

#include <cstring>

#include <QCoreApplication>
#include <QMetaObject>

#include <openssl/crypto.h>

#include "outside/ordicom/Ordicom.h"
#include "trading/link/WtSession.h"

SessionEchoTable g_sessionEcho;

void SessionEchoTable::Clear()
{
    // OPENSSL_cleanse, unlike a plain memset, is not optimised away, so the old session's texts
    // really leave memory.
    OPENSSL_cleanse(texts, sizeof(texts));
    count = 0;
    std::memset(ids, 0, sizeof(ids));
}

bool SessionEchoTable::Set(int fieldId, const char* text)
{
    if (fieldId < 1401 || fieldId > 1408)
        return false;
    // Stops at the entry with the same id or at count. A second text for 1403 thus overwrites its
    // slot and count stays as it was.
    int slot = 0;
    while (slot < count && ids[slot] != fieldId)
        ++slot;
    if (slot == count) {
        if (count >= 8)
            return false;
        ++count;
    }
    ids[slot] = fieldId;
    // Zeroing first removes the tail of a longer earlier text and supplies the terminator, since
    // at most 255 bytes are copied. A null text leaves an empty entry.
    std::memset(texts[slot], 0, sizeof(texts[slot]));
    if (text)
        std::strncpy(texts[slot], text, sizeof(texts[slot]) - 1);
    return true;
}

int MakeCaptchaRecord(SecurePwdRecord& record, const unsigned char* digits, int count)
{
    return g_localCrypto.EncryptRecord(record, reinterpret_cast<const char*>(digits), count);
}

int IsCaptchaCorrect(SecurePwdRecord code, const char* typed)
{
    const int n = g_localCrypto.DecryptRecord(code);
    int result = 0;
    // The typed length must equal the deciphered count. The record holds values, so a typed '7'
    // becomes 7 before the comparison.
    if (n > 0 && typed && int(std::strlen(typed)) == n) {
        result = 1;
        for (int i = 0; i < n; ++i) {
            if (typed[i] - '0' != int(code.text[i]))
                result = 0;
        }
    }
    OPENSSL_cleanse(&code, sizeof(code));
    return result;
}

int IsWeakPassword(SecurePwdRecord password)
{
    const int n = g_localCrypto.DecryptRecord(password);
    int weak = 0;
    if (n >= 6) {
        // Three equal, falling or rising leading characters make a password weak: 111, 321 or 123,
        // but not 112. A deciphered length below 6 gives 0.
        const int c0 = password.text[0], c1 = password.text[1], c2 = password.text[2];
        weak = (c0 == c1 && c1 == c2) || (c0 - c1 == 1 && c1 - c2 == 1) || (c1 - c0 == 1 && c2 - c1 == 1);
    }
    OPENSSL_cleanse(&password, sizeof(password));
    return weak;
}

int PowerOffComputer()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return 0;
    // Queued, so the current handler returns to the event loop before the application quits.
    QMetaObject::invokeMethod(app, "quit", Qt::QueuedConnection);
    return 1;
}

void AddSessionEchoFields(COrdicom* buffer, int structureId)
{
    if (!buffer)
        return;
    const int fields = g_wtDict.GetFieldNum(structureId);
    for (int i = 0; i < fields; ++i) {
        const int id = g_wtDict.GetFieldID(structureId, i);
        if (id < 1401 || id > 1408)
            continue;
        for (int k = 0; k < g_sessionEcho.count && k < 8; ++k) {
            if (g_sessionEcho.ids[k] == id) {
                buffer->SetItemValue(id, g_sessionEcho.texts[k], 0);
                break;
            }
        }
    }
}

namespace {

void Line(CaptchaPen& p, int x0, int y0, int x1, int y1)
{
    p.MoveTo(x0, y0);
    p.LineTo(x1, y1);
}

} // namespace

void DrawCaptchaDigit(CaptchaPen& pen, int left, int top, int right, int bottom, unsigned digit)
{
    if (digit > 9)
        return;
    // A box from 0 to 20 across and 0 to 24 down gives x 10, l 6, r 14, t 2, b 22 and m 12.
    const int x = left + (right - left) / 2;
    const int t = top + 2, b = bottom - 2;
    const int m = t + (b - t) / 2;
    const int l = x - 4, r = x + 4; // about ten pixels wide with the doubled strokes
    auto vert = [&](int xx, int y0, int y1) {
        Line(pen, xx, y0, xx, y1);
        Line(pen, xx + 1, y0, xx + 1, y1);
    };
    auto horz = [&](int y, int x0, int x1) { Line(pen, x0, y, x1, y); };
    // Rounded corners as one-pixel steps.
    auto corners = [&](int y0, int y1) {
        Line(pen, l + 1, y0 + 1, l + 2, y0 + 1);
        Line(pen, r - 1, y0 + 1, r, y0 + 1);
        Line(pen, l + 1, y1 - 1, l + 2, y1 - 1);
        Line(pen, r - 1, y1 - 1, r, y1 - 1);
    };
    switch (digit) {
    case 0:
        horz(t, l + 2, r);
        horz(b, l + 2, r);
        vert(l, t + 2, b - 1);
        vert(r - 1, t + 2, b - 1);
        corners(t, b);
        break;
    case 1:
        Line(pen, x - 1, top + 4, x, top + 3);
        Line(pen, x, top + 3, x, bottom - 3);
        Line(pen, x + 1, top + 3, x + 1, bottom - 3);
        Line(pen, x - 1, bottom - 3, x + 2, bottom - 3);
        break;
    case 2:
        horz(t, l, r);
        vert(r - 1, t, m);
        horz(m, l, r);
        vert(l, m, b);
        horz(b, l, r + 1);
        break;
    case 3:
        horz(t, l, r);
        horz(m, l + 2, r);
        horz(b, l, r);
        vert(r - 1, t, b + 1);
        break;
    case 4:
        vert(l, t, m + 1);
        horz(m, l, r + 1);
        vert(r - 2, t, b + 1);
        break;
    case 5:
        horz(t, l, r + 1);
        vert(l, t, m);
        horz(m, l, r);
        vert(r - 1, m, b);
        horz(b, l, r);
        break;
    case 6:
        horz(t, l + 2, r);
        vert(l, t + 2, b - 1);
        horz(m, l, r);
        vert(r - 1, m, b - 1);
        horz(b, l + 2, r - 1);
        corners(t, b);
        break;
    case 7:
        horz(t, l, r + 1);
        // The slanted stroke as one-pixel steps.
        for (int y = t + 1, xx = r - 1; y < b && xx >= x - 2; y += 2, --xx)
            Line(pen, xx, y, xx, y + 2);
        vert(x - 2, m + 2, b + 1);
        break;
    case 8:
        horz(t, l, r);
        horz(m, l, r);
        horz(b, l, r);
        vert(l, t, b + 1);
        vert(r - 1, t, b + 1);
        break;
    case 9:
        horz(t, l + 2, r - 1);
        vert(l, t + 2, m);
        horz(m, l, r);
        vert(r - 1, t + 2, b - 1);
        horz(b, l + 2, r - 1);
        corners(t, b);
        break;
    }
}
