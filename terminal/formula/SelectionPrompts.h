#pragma once
// The small dialogs of the selection windows that belong to the terminal
// around them: the one-line text box of a file name and the notes box of a
// selection plug-in. The program provides them once at start-up.

#include "platform/base/Route.h"

#include <string>

class QWidget;

class SelectionPrompts : public plat::Routed<SelectionPrompts> {
public:
    // A line of text (GBK); false when cancelled.
    virtual bool InputText(QWidget* owner, const std::string& title, const std::string& prompt,
                           const std::string& initial, std::string* out) = 0;
    // The notes of a plug-in (GBK title and text).
    virtual void ShowNote(QWidget* owner, const std::string& title, const std::string& text) = 0;

protected:
    ~SelectionPrompts() = default;
};
