/*
 * "Info Messages": the message service that both hosts offer, each to its own plug-in.
 */
#ifndef QDL_HOST_MESSAGES_H
#define QDL_HOST_MESSAGES_H

#ifdef __cplusplus
extern "C" {
#endif

#define QDL_SERVICE_MESSAGES "Info Messages"

/* Shows one line of information or of error, and a second line below it when `second` is not
 * null.  Both texts are the plug-in's: the host copies or prints them before it returns. */
typedef struct MessageFuncs {
    void (*info)(const char *text, const char *second);
    void (*error)(const char *text, const char *second);
} MessageFuncs;

#ifdef __cplusplus
}
#endif

#endif
