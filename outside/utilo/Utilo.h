#pragma once
// The maker's small utility library: MD5 texts and the build number of the
// about box.

// The MD5 digest of the bytes as 32 upper-case hexadecimal digits and a
// terminating zero; out holds at least 33 bytes. A null or negative-length
// buffer is taken as empty.
void MD5_Buffer(const void* data, int length, char* out);
// MD5_Buffer of a zero-terminated text (null: empty).
void MD5_String(const char* text, char* out);
// The build text from the compiler's date ("Mmm dd yyyy") and time
// ("hh:mm:ss") texts: "yyyymmdd.hhmm"; "0" when either text is not of that
// form. out holds at least `size` bytes (16 is enough); returns out.
char* MakeBuildNo(const char* date, const char* time, char* out, int size);
