/* A fundamentals library with a broken catalogue: the structure count is
   whatever the test set, structure 1 has fields without names and fields
   whose count is huge. */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static int g_count = 0;
static long g_infoCalls = 0;

EXPORT void BadCatalogueSetCount(int count) { g_count = count; g_infoCalls = 0; }
EXPORT long BadCatalogueInfoCalls(void) { return g_infoCalls; }

EXPORT int Fisdat_Init(const char* u, const char* p, int a, int b, const char* c, const char* d, const char* e, int f)
{
    (void)u; (void)p; (void)a; (void)b; (void)c; (void)d; (void)e; (void)f;
    return 1;
}
EXPORT int Fisdat_GetData(const char* code, int16_t market, int a, int b, int period, int c, int d, int e, int f,
                          int g, int16_t id, char* record, int h, int i)
{
    (void)code; (void)market; (void)a; (void)b; (void)period; (void)c; (void)d; (void)e; (void)f; (void)g;
    (void)h; (void)i; (void)id;
    memset(record, 'x', 32768);
    return 1;
}
EXPORT void Fisdat_Uninit(void) {}
EXPORT int GetStructCount(void) { return g_count; }
EXPORT int GetStructInfo(int index, int* fields, int16_t* id, int32_t* extra)
{
    ++g_infoCalls;
    if (index > 1)
        return 0;
    *fields = index == 0 ? 2 : 2000000000;
    *id = (int16_t)(index + 1);
    *extra = 0;
    return 1;
}
EXPORT int GetFieldInfo(int16_t id, int field, char* type, int* size, int* offset, const char** name, int32_t* extra)
{
    *type = 'c';
    *size = 8;
    *offset = field * 8;
    *extra = 0;
    /* Structure 1: the first field has no name; structure 2 names none past its tenth. */
    if (id == 1)
        *name = field == 0 ? NULL : "NAMED";
    else
        *name = field < 10 ? "F" : NULL;
    return 1;
}
