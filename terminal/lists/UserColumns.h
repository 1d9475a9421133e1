#pragma once
// Group lists: tables the broker's server delivers as text files, one file
// per group of the group tree (hq_cache\solvNN.dat, its description texts
// in solvNN.tat), one "#$#" section per item of the group. A section's first
// line declares the columns, the other lines are the rows. A column is a
// text field of the file, a built-in column named by its "$" field code, or
// a computed column whose expression combines "$" fields, text fields of the
// same row and numbers.
//
// The quote grid owns one CUserColumnList, loads it when it switches to a
// group list and asks it for the cells of the columns 110-329 while
// painting, sorting and totalling. GUI thread only.

#include "terminal/lists/ListCatalog.h"
#include "terminal/lists/QuoteColumns.h"

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct StockRecord;
struct QuoteSnapshot;

// One column definition of a list's header line.
struct UserColumn {
    int32_t position = 0;      // index of the definition in the header (from 0)
    char title[40] = "NULL";   // at most 39 bytes
    int16_t width = 9;         // characters
    int32_t format = 0;        // 0 text, 1 "F", 2 "D"
    int32_t kind = 0;          // 0 text field, 1 built-in column, 2 computed column
    int32_t number = -1;       // built-in number (kind 1), 110 + position (0), 220 + position (2)
    std::string source = "NULL"; // text column's name, or the expression without its "^"
};

// The group of a node of the group tree, as the ListCatalog answers; false
// for a node that is no group or without a catalogue.
bool LookupUserListGroup(int nodeIndex, UserListGroup* out);

class CUserColumnList {
public:
    static constexpr int kMaxRows = 6000;
    static constexpr int kMaxFields = 100;
    static constexpr int kMaxLineChars = 1022;
    static constexpr int kMaxCodeChars = 15;
    static constexpr size_t kMaxSubstitution = 255;
    // Larger files are refused as if no buffer could be had.
    static constexpr int64_t kMaxFileBytes = int64_t(256) << 20;
    static constexpr double kMissingNumber = 7654321;
    static constexpr int kGroupUpdateCommand = 33501;

    // The column table gives the field codes and formats the built-in
    // columns the expressions name (the quote grid passes itself).
    explicit CUserColumnList(const CQuoteColumnTable& columns);
    CUserColumnList(const CUserColumnList&) = delete;
    CUserColumnList& operator=(const CUserColumnList&) = delete;

    // The grid's row table of kMaxRows entries, filled by each load with the
    // security number of each row (-(r + 1) for a row without one). Until
    // set the list uses a table of its own.
    void SetRowTable(int16_t* rows) { m_rowTable = rows ? rows : m_ownRows; }
    const int16_t* RowTable() const { return m_rowTable; }
    // Owner of the warning boxes.
    void SetOwner(HWND owner) { m_owner = owner; }
    // Asks the main frame to run the data update (command 33501) before a
    // load; default: sent to the modules' main frame when there is one.
    std::function<void()> requestGroupUpdate;

    // Loads the section of item `item` of the group at tree node
    // `nodeIndex`. 1 when the list was replaced (columns, rows and row table
    // are then those of the section, possibly empty after a message), 0
    // when the file was not read and the previous list stays.
    int LoadListFile(int nodeIndex, int item);
    // The same from a list file already in memory (deciphered when the
    // group is enciphered).
    int LoadListBuffer(const char* data, size_t size, int item, int encrypted);

    // One column definition "source&title&format&width": 1 when it has exactly
    // four fields. Computed columns get -2 until a load renumbers them.
    int ParseColumnSpec(UserColumn& out, const char* text) const;

    // Security number of a stored row, -1 when the list has no code column
    // or no security has the row's code.
    int16_t GetRowSecurity(int row) const;
    // Field `field` of a stored row, cut to size - 1 bytes on a character
    // boundary; empty when the row has fewer fields.
    void GetListCellText(char* buffer, size_t size, int row, int field) const;
    // The field as a number; 7654321 when the row has fewer fields.
    double GetListCellNumber(int row, int field) const;
    // When a text column has exactly this name, text becomes the row's
    // field of that column (the first such column in header order).
    void SubstituteListColumn(const char* name, int row, std::string& text) const;
    // Display text and value of a built-in column named by its code.
    void GetFieldCodeValue(const char* code, const StockRecord* stock, const QuoteSnapshot* quote,
                           const DsQuoteExtra* extra, CellStyle* style, float* value, std::string* text) const;
    // Value and text of a computed column for one row: "error" and 0 when
    // the expression cannot be evaluated, "--- " and 0 when a "$" field it
    // names has no figure for the security.
    void EvaluateColumnExpression(const char* expression, int row, const StockRecord* stock,
                                  const QuoteSnapshot* quote, const DsQuoteExtra* extra, CellStyle* style,
                                  float* value, std::string* text) const;

    // One cell of a user column (110-219 text fields, 220-329 computed) for
    // the stored row `row` (its index before any sorting). 1 when the cell
    // has a value; otherwise the value is 7654321 and the text "--- " or
    // the reason shown.
    int FormatUserCell(int column, int row, const StockRecord* stock, const QuoteSnapshot* quote,
                       const DsQuoteExtra* extra, CellStyle* style, float* value, std::string* text) const;
    // The values of one user column for a set of stored rows, with each
    // row's security and quote taken from the security table; 7654321 where
    // a row has none. For sorting and the statistics rows.
    void EvaluateRows(int column, const int16_t* rowIndexes, int count, int decimals, float* values) const;

    // The description text: part s + 2 of the "#$#"-separated file (the
    // text after the first marker for s = 0), deciphered in memory when the
    // group is enciphered. 1 when the file was opened.
    int ReadListDescription(const std::string& path, int section, std::string* text, int encrypted) const;
    // The same for the group at a tree node, with s = 0.
    int ReadGroupDescription(int nodeIndex, std::string* text) const;
    // User folder + "hq_cache\" + stem + NN + extension (".dat", ".tat").
    static std::string GroupFilePath(const UserListGroup& group, const char* extension);

    const std::vector<UserColumn>& Columns() const { return m_columns; }
    // The column of a number 110-329; null for none.
    const UserColumn* FindColumn(int number) const;
    const std::vector<std::string>& Rows() const { return m_rows; }
    // The column numbers in header order and their alignment (2 right, 0 left).
    const std::vector<int>& ColumnNumbers() const { return m_numbers; }
    const std::vector<int>& Alignments() const { return m_alignments; }
    int CodeColumn() const { return m_codeColumn; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    bool IsLoaded() const { return m_loaded; }

private:
    void RequestGroupFilesIfDue();
    void Warn(const char* text) const;
    void ClearList();
    void TakeHeader(char* line, int lineNumber);
    void TakeRow(char* line);
    // Field `field` of a stored row split in `copy` (kMaxLineChars + 2
    // bytes); null when the row has no such field.
    const char* RowField(int row, int field, char* copy) const;
    // Text of a "$" field for an expression: empty when it has no figure.
    std::string FieldOperand(const char* code, const StockRecord* stock, const QuoteSnapshot* quote,
                             const DsQuoteExtra* extra, const CellStyle& style) const;

    const CQuoteColumnTable& m_table;
    std::vector<UserColumn> m_columns;
    std::vector<std::string> m_rows;
    std::vector<int> m_numbers;
    std::vector<int> m_alignments;
    int m_codeColumn = -1;
    bool m_loaded = false;
    bool m_headerFailed = false;
    HWND m_owner = nullptr;
    int16_t m_ownRows[kMaxRows];
    int16_t* m_rowTable = m_ownRows;
};
