/* An engine that lacks only CTV_SetConfiguration: the client refuses it. */
#define EXPORT __attribute__((visibility("default")))
EXPORT unsigned int CTV_InitialSession(void) { return 0; }
EXPORT unsigned int CTV_GetSelfCertificate(void) { return 0; }
EXPORT unsigned int CTV_VerifyCertificate(void) { return 0; }
EXPORT unsigned int CTV_EnvelopeEx(void) { return 0; }
EXPORT unsigned int CTV_SignData(void) { return 0; }
EXPORT unsigned int CTV_VerifySignData(void) { return 0; }
EXPORT unsigned int CTV_ClearSession(void) { return 0; }
