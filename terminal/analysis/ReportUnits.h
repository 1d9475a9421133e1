#pragma once
// The four report tables of the report-analysis view: the hot-sector report
// (report 0), the historical quote report (1), the strength analysis report
// (2) and the interval analysis report (3).

#include "terminal/analysis/reports/QjReport.h"
#include "terminal/analysis/reports/QrReport.h"
#include "terminal/analysis/reports/RmReport.h"
#include "terminal/analysis/reports/ZbReport.h"
