#pragma once
// Helpers shared by the request object's builder files.

#include <cstdint>

#include "shared/SecurityRecord.h"

namespace wtreq {

// Copies at most size bytes of text (never half a double-byte character)
// and zeroes the rest of the field; a text shorter than the field keeps
// its terminator.
void CopyFixed(uint8_t* dst, int size, const char* text);
void Put16(uint8_t* p, unsigned v);
void Put32(uint8_t* p, uint32_t v);
// The clear text of a password record into out (NUL-terminated). The
// record itself is never touched. -1 when it does not decipher or the
// text does not fit out.
int RevealPassword(const SecurePwdRecord& record, char* out, int outSize);
void Wipe(void* p, int n);

} // namespace wtreq
