#pragma once
// The take-over of the holdings and journal the trading client downloaded
// from its trading counter (behind BROKER_SetInvestData): the holdings
// become user 0's current holdings, the journal is mapped to
// the plug-in's business codes and written as user 0's current journal.
// A per-counter text file in the program folder maps the counter's
// business texts.

#include "account_plugin/data/AccountRecords.h"

#include <string>
#include <vector>

class CBrokerData;

// One row of the mapping: two counter texts, the plug-in's code, a fourth
// word kept as read. Words keep their whole length: one over 59 bytes
// matches no business field.
struct CounterMapRow {
    std::string column[4];
};

// Grows with every take-over; emptied by the plug-in's exit.
std::vector<CounterMapRow>& CounterMapTable();
// 0 "演示柜台" (and any unknown name), 1 "Ulvaro接口", 2 "Vesk2.0接口".
int CounterIndex(const char* counterName);
// Appends the file's rows: every four words a row (a last incomplete row is
// not a row). False when the file cannot be read.
bool ReadCounterMapFile(const std::string& path);
// Converts one journal row in place for the counter.
void ConvertHostJournalRow(JournalRecord& row, int counterIndex);
// The trading client writes a security row's cost price as a 32-bit value
// at offset 24 and the held quantity in the next four bytes; the plug-in
// reads a 64-bit cost there. The cost is widened in place (cash rows are
// left as they are), so a quantity never lands in the cost's upper half.
void ConvertHostHoldingRow(HoldingRecord& row);

// After the host's account became account 0 of user 0 (BROKER_SetZjzh):
// reads the counter's mapping, converts the holdings and the journal
// and deletes both host files. In broker mode, which has no account store,
// only the host's files are deleted. The caller reloads the controller.
void TakeOverHostData(CBrokerData& data, const char* counterName, const char* holdingsPath,
                      const char* journalPath);
