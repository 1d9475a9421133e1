#pragma once
// The entry points of the certificate engine the trading client loads by
// name (Certivo.dll; libCertivo.so here). Every call returns 0 on success
// or an engine code (CertivoCore.h). Relative file names are taken from
// the folder the engine was loaded from (the program folder), else from the
// current folder. Device type 2 means files; the algorithm arguments are 7
// for the envelope and 3 for the digest.

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int (*CTV_InitialSession_t)(int* session, int keyDevice, const char* keyFile, const char* password,
                                             int reserved, int chainDevice, const char* chainFile,
                                             const char* chainPassword);
typedef unsigned int (*CTV_GetSelfCertificate_t)(int session, int device, const char* certFile, const char* password,
                                                 unsigned char* out, int* length);
typedef unsigned int (*CTV_VerifyCertificate_t)(int session, const unsigned char* cert, int length);
// mode 1 seals for the peer's certificate, 2 opens with the session's key
// (peer empty); *outLength holds the room on entry, the length on return.
typedef unsigned int (*CTV_EnvelopeEx_t)(int session, int mode, const unsigned char* in, int inLength,
                                         unsigned char* out, int* outLength, const unsigned char* peerCert,
                                         int peerLength, int algorithm);
typedef unsigned int (*CTV_SignData_t)(int session, const unsigned char* data, int length, int algorithm,
                                       unsigned char* signature, int* signatureLength);
typedef unsigned int (*CTV_VerifySignData_t)(int session, const unsigned char* data, int length, int algorithm,
                                             const unsigned char* signature, int signatureLength,
                                             const unsigned char* signerCert, int signerLength);
typedef unsigned int (*CTV_ClearSession_t)(int session);
typedef unsigned int (*CTV_SetConfiguration_t)(const char* name, const char* value);

#ifdef __cplusplus
}
#endif
