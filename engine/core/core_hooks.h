// What the export layer and the test-hook exports need of the core.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace standin::hooks {

// The code the export layer reports for a C++ exception caught at the engine's edge.
inline constexpr int kInternalErrorCode = 90;

// The calling thread's last error (the text is cut to 1023 units).
void setLastError(int code, std::wstring_view message);
void clearLastError();

// Closes the project and drops handles, waiting procedures, the error list, walk mode and the
// log (which is switched on again). Numbers keep counting up.
void reset();

// The argument log (format in engine/README.md).
void logEnable(bool on);
size_t logSize();
std::optional<std::string> logLine(size_t index);
void logClear();

// Live handles: 0 all, 1 identifier, 2 procedure, 3 asynchronous run requests.
int liveHandles(int kind);
// The flags an identifier handle was created with; false when it is not live.
bool handleFlags(int handle, int* flags);
bool walkMode();
int waitingProcedures();
// Releases the procedures waiting at this moment.
void signal();
long long valueStoreBytes();
// The data of an identifier of the open project, for tests to read back without entry points:
// one UTF-8 line per value in tuple order, "label,label=value" (a set: one label per line;
// texts and element labels as they are, numbers in shortest form). False for an unknown name.
bool readBack(std::string_view utf8Name, std::string& lines);

// The four numbers GetVersionNumber reports (3, 14, 0, 0 until set).
void setBuildVersion(int major, int minor, int release, int build);

// UTF-8 for messages and names.
std::wstring fromUtf8(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

}  // namespace standin::hooks
