#pragma once
// The routes the terminal's window-free parts take up to the shell: what the
// quote lists ask of the group tree and the block tables.

// Provides them for the program's life; the program guard runs it too.
void ProvideCoreRoutes();
