#pragma once
// Small functions of the login dialogs and the request builders: the
// verification code, the weak-password test, the session echo fields and
// the end of an attempt to probe other customers' accounts.

#include <string>

#include "shared/SecurityRecord.h"

class COrdicom;

// Session echo table: the texts the login answer returned for the field ids
// 1401 to 1408, to be sent again with every later gateway request.
struct SessionEchoTable {
    int count = 0;
    int ids[8] = {};
    char texts[8][256] = {};

    void Clear();
    // Adds or replaces one entry; false for an id outside 1401..1408.
    bool Set(int fieldId, const char* text);
};
extern SessionEchoTable g_sessionEcho;

// The verification code record holds the digit values 0 to 9 (not their
// characters), enciphered with the local key. Both work on copies.
int IsCaptchaCorrect(SecurePwdRecord code, const char* typed);
int IsWeakPassword(SecurePwdRecord password);
// Makes a verification-code record of digit values.
int MakeCaptchaRecord(SecurePwdRecord& record, const unsigned char* digits, int count);

// Strokes of one verification-code digit, drawn through the caller's pen.
class CaptchaPen {
public:
    virtual ~CaptchaPen() = default;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
};
void DrawCaptchaDigit(CaptchaPen& pen, int left, int top, int right, int bottom, unsigned digit);

// Ends the trading client (instead of switching the computer off, which
// would lose the work of every other program). Returns 1 when the end was
// requested.
int PowerOffComputer();

void AddSessionEchoFields(COrdicom* buffer, int structureId);
