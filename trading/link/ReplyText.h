#pragma once
// Display texts of reply fields, the saved pages of multi-page answers,
// list sorting, position revaluation at a new price, and the error texts
// of the gateway and the security server.

#include <cstdint>
#include <string>

class COrdicom;

// One saved page of a paged query; the head is part 0.
struct ReplyPartNode {
    int32_t totalRows = 0;
    int32_t rowsReceived = 0;
    int32_t length = 0;
    uint8_t* payload = nullptr;
    ReplyPartNode* next = nullptr;
    ReplyPartNode* last = nullptr;  // kept in the head
};
// The query forms' list and the ETF basket components' list.
extern ReplyPartNode g_replyParts;
extern ReplyPartNode g_auxReplyParts;

// Saves a copy of a page (the packed rows after the application header)
// at the end of a list; the first page goes into the head. 0 when the page
// is empty, larger than a reply can be, or memory runs out.
int AppendReplyPart(ReplyPartNode& head, const uint8_t* payload, int length, int totalRows, int rowsReceived);
int CountReplyParts(const ReplyPartNode& head);

// Part index in the low 16 bits, line (from 1) in the high 16 bits.
inline int MakePartAndLine(int part, int line)
{
    return int((uint32_t(line) << 16) | (uint32_t(part) & 0xFFFF));
}

struct PositionCell {
    int32_t column;
    char text[30];
};

// The field ids of a list layout's columns.
struct FieldIdSet {
    int count = 0;
    int ids[31] = {};
};

std::string FormatFieldValue(int fieldId, const char* raw);
int IsNumericFieldId(int fieldId);
int ContainsFieldId(const FieldIdSet& set, int fieldId);
int CompareCellTexts(const std::string& a, const std::string& b, int order, int kind);
int RevaluePositionRow(double* valueChange, int* currency, int partAndLine, double newPrice, int columnsWanted,
                       PositionCell cells[3]);
int IsWtFunctionSupported(short functionNumber);
int OpenReplyPartLine(COrdicom& buffer, int partAndLine, int replyStructure);
int OpenReplyPartLine(const ReplyPartNode& head, COrdicom& buffer, int partAndLine, int replyStructure);
void FreeReplyPartList();
void FreeAuxReplyPartList();
void FreeReplyParts(ReplyPartNode& head);
const char* GetGatewayErrorText(int code);
const char* GetSecurityServerErrorText(int code);
std::string TrimPriceText(const std::string& text, const std::string& format);

std::string IntToCString(int value);
std::string LongToCString(long value);
std::string UShortToCString(unsigned short value);
std::string PriceToCString(float value, int decimals);
std::string FormatLong(long value);
