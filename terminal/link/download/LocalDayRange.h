#pragma once
// The span of the local day lines of one security, read from the first
// and last 32-byte records of its day file under the history root.

#include <cstdint>

// The last record's date; the first record's date goes to *firstDate.
// 0 (and *firstDate 0) when the file is missing or holds no whole record.
int32_t GetDayFileDateRange(int market, const char* code, int32_t* firstDate);
// Whole days between the first and the last date of the Shanghai index
// "000001"; 0 without local day lines or with dates that do not exist.
int GetLocalDaySpanDays();

// The two dates of a day file's bytes (first record, last whole record);
// false when it holds no whole record.
bool DayFileDates(const uint8_t* bytes, uint64_t size, int32_t* first, int32_t* last);
