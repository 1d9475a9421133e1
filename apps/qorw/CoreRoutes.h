#pragma once
// The routes the terminal's window-free parts take up to the shell: what the
// quote lists ask of the group tree and the block tables, and what the quote
// links report (a failure text, the main link lost after the login).

// Provides them for the program's life; the program guard runs it too.
void ProvideCoreRoutes();
