// Entry points that only check their arguments and accept (control, interrupts, threads,
// logger, listeners, virtual file systems), the version and the marker addresses.
#include "entry_support.h"
#include "standin.h"

namespace standin {
namespace {

// Distinct addresses that tell the markers apart.
const char kNewCasesMarker = 'N';
const char kTidewireMarker = 'T';
const char kSiblingTidewireMarker = 'S';

}  // namespace

// Control calls hold no state: getting, releasing and asking for control all succeed.
int VeltoControlGet(int arg0) {
  (void)arg0;
  return 1;
}

int VeltoControlRelease() { return 1; }

int veltoapi_get_control(int arg0) {
  (void)arg0;
  return 1;
}

int velto_release_control() { return 1; }

int velto_has_control() { return 1; }

int VeltoInterruptCallbackInstall(void* callback) {
  (void)callback;
  return 1;
}

// No interrupt is ever reported pending, since installed callbacks are not kept.
int VeltoInterruptPending() { return 0; }

int VeltoThreadAttach() { return 1; }

int VeltoThreadDetach() { return 1; }

int AddVirtualDataFileSystem(void* arg0, bool arg1) {
  (void)arg1;
  // Only the file-system pointer is checked; the flag is ignored and nothing is registered.
  return arg0 != nullptr ? 1 : nullArgument(L"fileSystem");
}

int RemoveVirtualDataFileSystem(void* arg0) { return arg0 != nullptr ? 1 : nullArgument(L"fileSystem"); }

// The caller receives the address of a constant; only the address distinguishes the markers, and
// the byte it points at must not be written.
void* NewCasesUse64Bit() { return const_cast<char*>(&kNewCasesMarker); }

void* VeltoGetTidewire() { return const_cast<char*>(&kTidewireMarker); }

void* DLLGetTidewire() { return const_cast<char*>(&kSiblingTidewireMarker); }

int VeltoGetVersionNumber(void* major, void* minor, void* release, void* build) {
  // All four outputs are checked before any is written, so a failure never leaves partial output.
  if (major == nullptr || minor == nullptr || release == nullptr || build == nullptr) {
    return nullArgument(L"major, minor, release or build");
  }
  // The untyped pointers are written as ints, so each must point at storage for an int.
  const auto version = buildVersion();
  *static_cast<int*>(major) = version[0];
  *static_cast<int*>(minor) = version[1];
  *static_cast<int*>(release) = version[2];
  *static_cast<int*>(build) = version[3];
  return 1;
}

int VeltoExecutionInterrupt() { return 1; }

int VeltoLoggerInitWriteToConsole() { return 1; }

template <class C>
int VeltLoggerInitFromConfigfile(const C* file) {
  // The file is not opened; only the pointer is checked.
  return file != nullptr ? 1 : nullArgument(L"file");
}

// Listeners are not kept, so no data-change notifications are sent.
void velto_install_DataChangeListener(VeltoDataChangeListener* listener) { (void)listener; }

void velto_uninstall_DataChangeListener(VeltoDataChangeListener* listener) { (void)listener; }

template int VeltLoggerInitFromConfigfile<char>(const char*);
template int VeltLoggerInitFromConfigfile<wchar_t>(const wchar_t*);

}  // namespace standin
