#pragma once
// The selection windows' text box and notes box as a test answers them;
// none set: the box is cancelled, the notes are dropped.

#include "terminal/formula/SelectionPrompts.h"

#include "platform/base/Route.h"

#include <functional>
#include <string>

namespace formulatest {

class FakeSelectionPrompts final : public SelectionPrompts {
public:
    FakeSelectionPrompts() : m_route(this) {}
    std::function<bool(QWidget* owner, const std::string& title, const std::string& prompt,
                       const std::string& initial, std::string* out)>
        input;
    std::function<void(QWidget* owner, const std::string& title, const std::string& text)> note;

    bool InputText(QWidget* owner, const std::string& title, const std::string& prompt, const std::string& initial,
                   std::string* out) override
    {
        return input && input(owner, title, prompt, initial, out);
    }
    void ShowNote(QWidget* owner, const std::string& title, const std::string& text) override
    {
        if (note)
            note(owner, title, text);
    }

private:
    plat::ScopedRoute<SelectionPrompts> m_route;
};

} // namespace formulatest
