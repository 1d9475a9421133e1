#pragma once
// What other programs send the main frame: the "Stock" number that names a
// security, and the WM_COPYDATA command that shows one.

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <string>

// "Stock" / "Query_Trade_Stock_Code" wParam: the first digit gives the
// market (6 Shenzhen, 7 Shanghai, others any: -1); a first digit of 3 or more
// is followed by the code, 0-2 by that many digit pairs that become letters
// ("00" A .. "25" Z) and the rest of the code. False for a negative number, a
// pair beyond Z or nothing left as a code.
bool DecodePeerStockParam(WPARAM wParam, int* market, std::string* code);

// WM_COPYDATA "Command=ChangeCode" block: the six characters after
// "CodeList=" and one more character. Reads at most size bytes (blocks of 40
// bytes or less are not examined); false when the block is no such command.
// found tells whether a code was there.
bool ParseChangeCodeBlock(const void* data, DWORD size, std::string* code, bool* found);

// The hide key: a key less than a second after the last accepted one, or
// while the hide question is open, is ignored.
class HotKeyGate {
public:
    bool Accept(int64_t nowMs, bool questionOpen);

private:
    int64_t m_last = -1;
};

constexpr int kMaxHiddenWindows = 1000;
extern const char* const kHideQuestionText;
