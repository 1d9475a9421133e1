/*
 * Stacks two arrow buttons that fill the control and send their clicks through Step.
 */
#include "trading/formkit/UpDown.h"

#include <QToolButton>
#include <QVBoxLayout>

CUpDown::CUpDown(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int delta : {1, -1}) {
        auto* b = new QToolButton(this);
        b->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        // Holding an arrow down repeats the step.
        b->setAutoRepeat(true);
        // The edit beside the arrows keeps the focus during a click.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(b, &QToolButton::clicked, this, [this, delta] { Step(delta); });
        column->addWidget(b);
    }
}
