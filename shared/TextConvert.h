#pragma once
// The one conversion from the code's simplified GBK text to the traditional
// Big5 text the user sees, character by character (widths stay), and the
// notice for features the traditional edition leaves out.

#include <cstddef>

// Every conversion writes into one process-wide buffer of this size.
constexpr int kConvertBufferSize = 33792;
// UTF-16 units of the scratch buffer callers of ConvertGbkToBig5 provide.
constexpr int kConvertScratchUnits = 33792;
// Longest source that converts; a longer one gives an empty text.
constexpr int kConvertMaxSource = 33782;

// dst must hold kConvertBufferSize bytes. Returns the bytes written (without
// the terminating zero); 0 with an empty dst for an empty, missing or too
// long source. Characters Big5 lacks become "?". A text that would grow
// beyond dst (the euro sign is one GBK byte but two Big5 bytes) is cut at a
// character boundary. scratch may be null: the table path needs none.
int ConvertGbkToBig5(char* dst, const char* src, char16_t* scratch);

// Converts src into the shared buffer and returns it; valid until the next
// conversion. src may be null (empty text) or the shared buffer itself.
char* ConvertText(const char* src);

// Converts text and copies the result back over it. The result never takes
// more bytes than the source held: a text that would grow is cut at a
// character boundary. Returns text.
char* ConvertTextInPlace(char* text);

// ConvertTextInPlace for a text held in a field of width bytes (a text not
// terminated within them is taken as its first width - 1 bytes), without
// the shared buffer: threads may convert fields side by side. A text of
// ASCII alone is left as it is.
char* ConvertFieldInPlace(char* text, size_t width);

// The trading client clears the whole shared buffer before each conversion.
// One library serves every program, so this is a switch set at start-up.
void SetConvertClearsBuffer(bool clear);
bool ConvertClearsBuffer();

// Tells the user that the traditional edition does not offer a feature.
// Returns 1. A message box: in qorshared (shared/ui), not qorshared_base.
int ShowNotSupportedInTraditional();
