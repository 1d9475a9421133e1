#pragma once
// The controls the option pages are made of, each carrying its id.

#include "platform/ui/Dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <initializer_list>
#include <vector>

namespace options {

inline QLineEdit* Edit(QWidget* page, int id, int width = 60)
{
    auto* e = new QLineEdit(page);
    plat::Dialog::SetItemId(e, id);
    e->setFixedWidth(width);
    return e;
}

inline QCheckBox* Check(QWidget* page, int id, const QString& text)
{
    auto* c = new QCheckBox(text, page);
    plat::Dialog::SetItemId(c, id);
    return c;
}

// Radios exclude each other within their own group only (see Group).
inline QRadioButton* Radio(QWidget* page, int id, const QString& text)
{
    auto* r = new QRadioButton(text, page);
    plat::Dialog::SetItemId(r, id);
    r->setAutoExclusive(false);
    return r;
}

inline void Group(std::vector<QRadioButton*> group)
{
    for (QRadioButton* r : group)
        QObject::connect(r, &QRadioButton::clicked, r, [r, group] {
            for (QRadioButton* o : group)
                o->setChecked(o == r);
        });
}

} // namespace options
