#pragma once
// The market data's and the user files' questions to the user, answered by
// the terminal's window side: the program's message box and the desktop.

// Provides the terminal's notice; the program guard runs it too.
void BindUserNotice();
