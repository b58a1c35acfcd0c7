/*
 * Module ABI shared by the hosts and the plug-ins.
 *
 * A plug-in is a shared library that exports one symbol, `_mod_descrip`.  The host reads the
 * descriptor, checks its three identification words, calls `startup` (which must return
 * QDL_STARTUP_OK), walks the server list up to its all-zero record and activates the server of
 * the class it serves.  Everything else the plug-in needs it asks for by service name through
 * the `LookupServiceFunc` that the activation receives.
 *
 * Plain C, no dependencies beyond <stdint.h>: the hosts and the plug-ins know nothing else of
 * each other.
 */
#ifndef QDL_HOST_MODULE_H
#define QDL_HOST_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QDL_MODULE_SYNC 0x04121994u
#define QDL_MODULE_FORMAT 2u
#define QDL_MODULE_MACHINE 0x300u
#define QDL_STARTUP_OK 4

/* The only version of the host interface that the plug-ins accept. */
#define QDL_HOST_VERSION 1

/* Answers the record of a named service, or null when the host does not offer it.
 * The second argument is always 0. */
typedef void *(*LookupServiceFunc)(const char *name, void *reserved);

/* A server's activation: (version, service lookup, the host's local record, server data).
 * The local record is the Modeler's `CommandSequence` or the Layout's `GenericLayout`. */
typedef int (*ActivateFunc)(int32_t version, LookupServiceFunc lookupService, void *local,
                            void *serverData);

typedef int (*StartupFunc)(void);
typedef void (*ShutdownFunc)(void);

/* One entry of the server list; the list ends with an all-zero record. */
typedef struct ServerRecord {
    const char *className;  /* "CommandSequence" or "LayoutGeneric" */
    const char *serverName; /* "QuendalLite/Pro" or "Quendal3DPro" */
    ActivateFunc activate;
} ServerRecord;

/* The exported module descriptor.  On a 32-bit build all six fields are 32 bits wide; on a
 * 64-bit build the three function and pointer fields are pointer-sized (after 4 bytes of
 * padding that follow the machine word). */
typedef struct ModuleDescriptor {
    uint32_t sync;         /* QDL_MODULE_SYNC */
    uint32_t moduleFormat; /* QDL_MODULE_FORMAT */
    uint32_t machine;      /* QDL_MODULE_MACHINE */
    StartupFunc startup;
    ShutdownFunc shutdown;
    const ServerRecord *servers;
} ModuleDescriptor;

#define QDL_DESCRIPTOR_SYMBOL "_mod_descrip"

#if defined(__cplusplus)
#define QDL_STATIC_ASSERT static_assert
#else
#define QDL_STATIC_ASSERT _Static_assert
#endif

#if UINTPTR_MAX > 0xFFFFFFFFu
QDL_STATIC_ASSERT(sizeof(ModuleDescriptor) == 40, "descriptor: 3 words, pad, 3 pointers");
QDL_STATIC_ASSERT(__builtin_offsetof(ModuleDescriptor, startup) == 16, "startup at 16");
QDL_STATIC_ASSERT(__builtin_offsetof(ModuleDescriptor, servers) == 32, "servers at 32");
#else
QDL_STATIC_ASSERT(sizeof(ModuleDescriptor) == 24, "descriptor: six 32-bit fields");
QDL_STATIC_ASSERT(__builtin_offsetof(ModuleDescriptor, startup) == 12, "startup at 12");
QDL_STATIC_ASSERT(__builtin_offsetof(ModuleDescriptor, shutdown) == 16, "shutdown at 16");
QDL_STATIC_ASSERT(__builtin_offsetof(ModuleDescriptor, servers) == 20, "servers at 20");
QDL_STATIC_ASSERT(sizeof(ServerRecord) == 12, "server record: three 32-bit fields");
#endif
QDL_STATIC_ASSERT(__builtin_offsetof(ModuleDescriptor, machine) == 8, "machine word at 8");

/* Marks the one symbol a plug-in exports (a DLL exports exactly what is marked dllexport). */
#if defined(_WIN32)
#define QDL_EXPORT __declspec(dllexport)
#else
#define QDL_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
}
#endif

#endif
