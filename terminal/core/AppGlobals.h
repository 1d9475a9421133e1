#pragma once
// The application's globals live with the start-up code; this path is kept
// for the file utilities and the proxy settings until they leave this folder.
#include "terminal/shell/app/AppGlobals.h"
