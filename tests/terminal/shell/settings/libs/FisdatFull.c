/* The fundamentals-data library with its six exports. */
#define EXPORT __attribute__((visibility("default")))
EXPORT int Fisdat_Init(void) { return 1; }
EXPORT int Fisdat_GetData(void) { return 0; }
EXPORT void Fisdat_Uninit(void) {}
EXPORT int GetStructCount(void) { return 0; }
EXPORT int GetStructInfo(void) { return 0; }
EXPORT int GetFieldInfo(void) { return 0; }
