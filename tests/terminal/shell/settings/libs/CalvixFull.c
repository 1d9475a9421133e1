/* The calculation tool with both exports. */
#define EXPORT __attribute__((visibility("default")))
EXPORT int CALCTOOL_ShowFunc(void) { return 0; }
EXPORT void CALCTOOL_RegisterCallBack(void) {}
