/* An advanced-quotes library that lacks PREXQ_SetValue. */
#define EXPORT __attribute__((visibility("default")))
/* Compiled as C, so a lookup by name finds these seven symbols unmangled; only PREXQ_Init returns
   a non-zero value. */
EXPORT int PREXQ_Init(void) { return 1; }
EXPORT void PREXQ_Scheme(void) {}
EXPORT int PREXQ_ShowFunc(void) { return 0; }
EXPORT void PREXQ_RegisterCallBack(void) {}
EXPORT void PREXQ_GetHQACK(void) {}
EXPORT int PREXQ_ProcessMsg(void) { return 0; }
EXPORT void PREXQ_Exit(void) {}
