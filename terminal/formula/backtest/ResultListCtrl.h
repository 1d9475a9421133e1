#pragma once
// The result lists of the test and optimisation windows: the drag list's
// look and row calls, without its drag. Their item data are packed row keys
// (security << 16 | row) or formula numbers, which a chart view would take
// for a security.

#include "terminal/controls/DragListCtrl.h"

class CResultListCtrl : public CDragListCtrl {
public:
    using CDragListCtrl::CDragListCtrl;

protected:
    void mousePressEvent(QMouseEvent* e) override { QTreeWidget::mousePressEvent(e); }
    void mouseMoveEvent(QMouseEvent* e) override { QTreeWidget::mouseMoveEvent(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { QTreeWidget::mouseReleaseEvent(e); }
};
