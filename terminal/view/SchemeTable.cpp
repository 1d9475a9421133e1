/*
 * Holds the scheme table and working colours as statics created on first use.
 */
#include "terminal/view/SchemeTable.h"

SchemeTable& Schemes()
{
    static SchemeTable table;
    return table;
}

WorkingColourRecords& WorkingColours()
{
    static WorkingColourRecords records;
    return records;
}
