#pragma once
// A report list whose columns are the visible fields of one answer
// structure of the field dictionary, filled from the saved pages of a
// paged query: each row points back at its page and line (the row value),
// takes its text colour from the profit field 204 and can be revalued at a
// new price.

#include <QFontMetricsF>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/Gdi.h"

class COrdicom;
class CWtReportCtrl;
struct ReplyPartNode;

namespace formkit {

struct FormReply;

struct DictColumn {
    int fieldId = 0;
    int kind = 1;         // header kind: 2 texts, 3 decimals, 1 others
    int headerWidth = 0;  // of the title, measured
};

// The header kind of a dictionary field type: 2 for 1, 10 and 11, 3 for
// 5 to 7, else 1.
int ColumnKindOfFieldType(int type);

// Display forms and widths of the cells of one fill. A fill of many rows
// converts and measures every cell; shaping and converting each text anew
// costs more per row the more the heap holds, so ASCII texts (their own
// display form) are measured from a table of character advances and other
// texts are converted and measured once per fill.
class CellTexts {
public:
    explicit CellTexts(const QFont& font);
    // The display (Big5) form of a GBK text.
    std::string Shown(const std::string& gbk);
    // The width of a display text (its advances, rounded up).
    int Width(const std::string& big5);

private:
    QFontMetricsF m_metrics;
    double m_ascii[128];
    std::unordered_map<std::string, std::string> m_shown;
    std::unordered_map<std::string, int> m_widths;
};

// structure is the answer structure of the list (the request function + 1).
class DictList {
public:
    DictList(CWtReportCtrl* list, int structure, int maxColumns = 100);

    int Structure() const { return m_structure; }
    void SetStructure(int structure) { m_structure = structure; }
    // Builds the centred columns (hidden fields left out, at most the cap);
    // returns their count.
    int BuildColumns();
    const std::vector<DictColumn>& Columns() const { return m_columns; }
    // The list column of a field, -1 when it is not shown.
    int ColumnOfField(int fieldId) const;

    // Paging into the saved parts (the client's shared list by default).
    void SetParts(ReplyPartNode* parts) { m_parts = parts; }
    ReplyPartNode& Parts() const { return *m_parts; }
    void BeginPaging();
    enum class Page {
        Failed, // gateway error, no rows that parse, a refusal: what is stored stays
        More,   // ask the next page from RowsReceived()
        Done,   // every row is in (or the part was empty)
    };
    Page TakePage(const FormReply& reply);
    int RowsReceived() const;
    int TotalRows() const;
    bool HasRows() const;

    // Fills the list from the saved parts: rows whose line passes the
    // filter (all when empty), cells in display form, colour by field 204,
    // background back, widths to the widest text. Returns the rows.
    using LineFilter = std::function<bool(const COrdicom& line)>;
    int Fill(const LineFilter& filter, COLORREF back);
    // Every saved line with its row value; the visitor returns false to stop.
    void ForEachLine(const std::function<bool(const COrdicom& line, int rowValue)>& visit) const;
    // Opens a row's saved line; false when it is gone.
    bool OpenRow(int row, COrdicom& line) const;

    // Revalues a row at a new price through RevaluePositionRow and writes
    // price, market value and profit into their columns (red, blue, black by
    // the new profit). False when the row's line is gone.
    bool RevalueRow(int row, double price);

    // Text of a field of the current line (GBK), of at most maxBytes.
    static std::string Field(const COrdicom& line, int fieldId);
    static std::string Field(const COrdicom& line, int fieldId, int maxBytes);

private:
    CWtReportCtrl* m_list;
    int m_structure;
    int m_maxColumns;
    std::vector<DictColumn> m_columns;
    ReplyPartNode* m_parts;
};

} // namespace formkit
