#include "veltoifc/wide/velto_w_uni_314.h"

#include <memory>
#include <string>

#include "veltoifc/interface/engine_locator.h"
#include "veltoifc/interface/slot_algorithms.h"

namespace veltoifc_2_21 {

namespace {

// A null path names no engine: it fails like any other path without "libvelto".
std::string siblingPathOf(const char* enginePath) {
  return getTidewirePath(enginePath == nullptr ? std::string() : std::string(enginePath));
}

}  // namespace

iVeltoW_uni_314::iVeltoW_uni_314(const char* enginePath) : EngineBinding(enginePath, siblingPathOf) {}

iVeltoW_uni_314::~iVeltoW_uni_314() {
  // The members would go in this order anyway; spelled out so that a reordering of them cannot
  // unload the engine while its sibling is still loaded.
  for (std::atomic<void*>& entry : entryPointCache) entry.store(nullptr, std::memory_order_relaxed);
  tidewireLib.unload();
  engineLib.unload();
}

iVeltoW_uni_314* iVeltoW_uni_314::create(const char* enginePath) {
  // Ownership passes to the caller, who frees the object through iFactoryManage::release().
  return std::make_unique<iVeltoW_uni_314>(enginePath).release();
}

// The forwarding operations. The trailing result type is looked up in the class, where `C` is the
// caller's (and the engine's) character type.
#define VELTO_SLOT_FORWARD(slot, Operation, name, kind, cache, Result, parameters, arguments) \
  auto iVeltoW_uni_314::Operation parameters->Result { return call<slot> arguments; }
#define VELTO_SLOT_ADAPTED(...)
#define VELTO_SLOT_LOCAL(...)
#include "veltoifc/interface/slots.def"

int iVeltoW_uni_314::ProcedureRun(int procedure, int argCount, int* argTypes, EngineValue* args,
                                  int* result) {
  return procedureRun(procedure, argCount, argTypes, args, result);
}

int iVeltoW_uni_314::ProcedureAsyncRunCreate(int procedure, int argCount, int* argTypes, EngineValue* args,
                                             int* request) {
  return procedureAsyncRunCreate(procedure, argCount, argTypes, args, request);
}

int iVeltoW_uni_314::APILastError(int* code, wchar_t* message, int bufferLength) {
  return apiLastError(code, message, bufferLength);
}

void iVeltoW_uni_314::LoggerInitFromConfigfile(const wchar_t* file) { static_cast<void>(call<156>(file)); }

bool iVeltoW_uni_314::IsUnicode() { return true; }

char* iVeltoW_uni_314::ConvertToVelto(char* dst, std::size_t size, const wchar_t* src) {
  return copyToEngineSide<engine_char>(dst, size, src);
}

wchar_t* iVeltoW_uni_314::ConvertToVelto(wchar_t* dst, std::size_t size, const wchar_t* src) {
  return copyToEngineSide<engine_char>(dst, size, src);
}

wchar_t* iVeltoW_uni_314::ConvertFromVelto(wchar_t* dst, std::size_t size, const char* src) {
  return copyFromEngineSide<engine_char>(dst, size, src);
}

wchar_t* iVeltoW_uni_314::ConvertFromVelto(wchar_t* dst, std::size_t size, const wchar_t* src) {
  return copyFromEngineSide<engine_char>(dst, size, src);
}

}  // namespace veltoifc_2_21
