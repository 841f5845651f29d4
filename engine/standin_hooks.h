/* Test hooks of the stand-in engine. Every engine build exports them (C types only, so that
 * ctypes can call them); tests reach them through dlsym/ctypes on the already loaded file.
 * No entry point of the engine starts with "StandIn". */
#ifndef STANDIN_HOOKS_H
#define STANDIN_HOOKS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Close the project and drop every handle, fault, log line and call count. */
void StandInReset(void);

/* Make calls of an entry point fail: `entryPoint` is the plain name ("VeltoProjectOpen"), which
 * covers its A, W and plain exports alike. The first `skip` calls pass; the next `times` calls
 * (-1: all) return `status` without doing anything, with last error (`code`, UTF-8 `message`).
 * Returns 1, or 0 for a name the build does not export. */
int StandInInjectFault(const char* entryPoint, int skip, int times, int status, int code,
                       const char* message);
void StandInClearFaults(void);

/* Calls of one exported name ("VeltoProjectOpenW") since the last reset; 0 for unknown names. */
long long StandInCallCount(const char* exportedName);

/* The argument log: one UTF-8 line per logged call (format in engine/README.md). */
void StandInLogEnable(int enabled); /* on after load and reset */
int StandInLogSize(void);
/* Copies line `index` (cut and terminated within `size`), returns the size the whole line
 * needs with its terminator, or -1 when there is no such line. */
int StandInLogLine(int index, char* buffer, int size);
void StandInLogClear(void);

/* Live handles: 0 all, 1 identifier (argument, domain and range handles included),
 * 2 procedure, 3 asynchronous run requests. */
int StandInLiveHandles(int kind);
/* The flags an identifier handle was created with; returns 1, or 0 when it is not live. */
int StandInHandleFlags(int handle, int* flags);

/* 1 while walk mode is on (MeOpenRoot(48390712) on, MeOpenRoot(48390756) off). */
int StandInWalkMode(void);

/* Procedures blocked in a "wait" step, and the signal that releases all of them. */
int StandInWaitingProcedures(void);
void StandInSignal(void);

/* Bytes held by the value store of the current project. */
long long StandInValueStoreBytes(void);

/* The stored data of an identifier of the open project, one UTF-8 line per value in tuple order
 * ("label,label=value"; a set gives one label per line), each ending in '\n'. Copied cut and
 * terminated within `size`; returns the size the whole text needs, or -1 for an unknown name. */
int StandInReadBack(const char* identifier, char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
