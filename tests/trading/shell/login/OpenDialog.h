#pragma once
// The dialog a modal run has open, for steps that act inside it.

#include <QApplication>
#include <QWidget>

namespace dialogtest {

// The visible top-level window of type T; null when none is open.
template <class T>
T* OpenDialog()
{
    T* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<T*>(w); d && d->isVisible())
            found = d;
    return found;
}

} // namespace dialogtest
