#pragma once
// Message boxes in the Windows manner: texts are Big5 display bytes, the
// MB_ flags choose buttons, icon and default button, the answer is the id of
// the button pressed (IDOK, IDCANCEL, IDYES, ...).

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

#include <QString>

#include <functional>

class QWidget;

// Shows a modal box and returns the button pressed. A null caption shows
// "錯誤". Without a QApplication (a command-line tool) the text goes to
// stderr and the default button is the answer.
int MessageBoxA(HWND owner, const char* textBig5, const char* captionBig5, UINT type);

namespace plat {

// Answers boxes instead of showing them (tests, unattended runs): while a
// hook is set no window opens and its return value is the answer. An empty
// function removes the hook.
using MessageBoxHook = std::function<int(HWND owner, const QString& text, const QString& caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Unattended runs of a program (QOR_UNATTENDED=1 in the environment, as the
// end-to-end tests start the programs): every box writes "caption: text" to
// stderr and answers its default button. Nothing happens otherwise.
void InstallUnattendedMessageBoxes();
// True in such a run: a program that would wait for clicks runs without
// its windows instead.
bool IsUnattendedRun();

// The window layer, which maps a window handle to the widget that parents
// the box; without it a box has no parent.
class BoxOwners : public Routed<BoxOwners> {
public:
    virtual QWidget* OwnerOf(HWND owner) = 0;
};

// The id a box of this type answers when it is closed without a choice or
// cannot be shown: the default button of its set.
int DefaultMessageBoxAnswer(UINT type);

} // namespace plat
