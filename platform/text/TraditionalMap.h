#pragma once
// Simplified-to-traditional map of single characters. Only the character
// table is used, never phrase tables: one character stays one character, so
// the width of a converted text never changes.

namespace plat {

// The first traditional candidate of c; c itself when it has none (or when
// the character table could not be loaded).
char16_t ToTraditional(char16_t c);

// False when the character table was not found; conversion then keeps the
// simplified forms.
bool TraditionalMapLoaded();

} // namespace plat
