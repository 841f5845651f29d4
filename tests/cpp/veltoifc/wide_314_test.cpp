/*
 * Tests for iVeltoW_uni_314, the wchar_t binding of the veltoifc_2_21 interface for the 3.14
 * engine library, run against the engine built at STANDIN_ENGINE_V314 and its sibling library at
 * STANDIN_TIDEWIRE. A table-driven sweep calls every bound interface slot once and checks, through
 * StandInHooks call counts, that each reached its own export. Further tests pin down
 * APILastError's buffer handling, ProcedureRun's argument check and array passing, the
 * ConvertToVelto and ConvertFromVelto copy rule, failures over a missing, partial or misnamed
 * library, unloading of both libraries, and lengths of characters outside the BMP. Each test
 * builds its own object and reads a "before" count ahead of every call it checks, so counts left
 * by earlier calls never matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "loaded_library.h"
#include "paths.h"
#include "scratch_dir.h"
#include "standin_hooks_access.h"
#include "veltoifc/interface/engine_locator.h"
#include "veltoifc/interface/method_not_supported.h"
#include "veltoifc/wide/velto_w_uni_314.h"

namespace {

using standin_test::directoryOf;
using standin_test::HeldLibrary;
using standin_test::isLoaded;
using standin_test::PreloadedLibrary;
using standin_test::ScratchDir;
using standin_test::StandInHooks;
using veltoifc_2_21::iFactoryManage;
using veltoifc_2_21::iVeltoW_uni_314;
using veltoifc_2_21::MethodNotSupportedException;
using W = veltoifc_2_21::iVeltoT<wchar_t>;
using EngineString = W::EngineString;
using EngineValue = W::EngineValue;

// The file name carries the engine name, so construction over this path succeeds (compare
// PathWithoutTheEngineNameThrowsAndUnloads). Only binding an entry point then fails, which lets
// tests separate engine-free behaviour from bound calls.
constexpr const char* kMissingEngine = "/nonexistent/dir/libvelto3.dll";
// ProcedureRun raises this text as a plain runtime_error before it binds anything, so it is the
// same with or without a loaded engine.
constexpr const char* kStringArgument =
    "ProcedureRun does not support Storage::String arguments. Please use a Storage::Handle approach.";
// The char overloads of the copy helpers raise this on a wide object; the check needs no engine.
constexpr const char* kMismatch = "ConvertToVelto type mismatch with underlying Velto";

// The address a library's own export answers, asked without loading the library.
void* exportedResult(const char* libraryPath, const char* name) {
  const HeldLibrary library(libraryPath);
  // The export is called as a no-argument function returning void*; tests compare the result with
  // what DLLGetTidewire returns through the interface.
  return library.fn<void*()>(name)();
}

// What `operation` throws: its message, and whether it was the binding error.
struct Thrown {
  // Stays empty when nothing was thrown, so any message comparison made by the caller also fails.
  std::string message;
  // Tells MethodNotSupportedException, raised when an export cannot be bound, apart from the
  // binding's other runtime_errors.
  bool notSupported = false;
};

// Only std::runtime_error and its subclasses are caught; anything else escapes and fails the test
// through gtest.
Thrown thrownBy(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::runtime_error& error) {
    // MethodNotSupportedException must derive from std::runtime_error to reach this handler; the
    // dynamic_cast then reports whether the error is that subclass.
    return {error.what(), dynamic_cast<const MethodNotSupportedException*>(&error) != nullptr};
  }
  // Returning an empty Thrown after the failure also makes the caller's message check fail, which
  // keeps the report specific.
  ADD_FAILURE() << "nothing thrown";
  return {};
}

// Out-parameters and harmless inputs for the sweep.
struct Scratch {
  // Eight rows of 32 ints give each out-parameter its own slot or array; calls such as
  // MeAllowedChildTypes pass 32 as the capacity of a row.
  int ints[8][32] = {};
  wchar_t texts[4][64] = {};
  // Each EngineString starts with capacity 64 and points at its own 64-unit row of texts, so a
  // string result can never run past its row.
  EngineString strings[4] = {{64, texts[0]}, {64, texts[1]}, {64, texts[2]}, {64, texts[3]}};
  EngineValue values[4] = {};
  // Used as a double out-parameter and, in slots 112 and 113, only as some valid address to hand
  // over.
  double number = 0;
  void* pointers[4] = {};
};

// Handle 0 is never live in the engine, so calls on it fail cleanly after being counted.
constexpr int kNoHandle = 0;
// A name no object in the engine has, so the lookups and creates that take it fail after being
// counted.
constexpr const wchar_t* kName = L"no_such_name";

// One row of the sweep: an interface slot number, the export its call must reach, and a call that
// exercises it.
struct SweepCase {
  int slot;
  // The export whose call count must rise by one; null for the sibling library's entry point,
  // whose library counts nothing (its marker is checked instead).
  const char* exported;
  // A plain function pointer, so each row's lambda must capture nothing and works only through the
  // W and Scratch it is given.
  void (*call)(W&, Scratch&);
};

// Every entry-point slot, called through the interface, with the export the 3.14 engine must see.
const SweepCase kSweep[] = {
    {1, "VeltoAttributeNameW", [](W& v, Scratch& s) { v.AttributeName(kNoHandle, &s.strings[0]); }},
    {2, "VeltoAttributeType", [](W& v, Scratch& s) { v.AttributeType(kNoHandle, s.ints[0]); }},
    {3, "VeltoAttributeStorage", [](W& v, Scratch& s) { v.AttributeStorage(kNoHandle, s.ints[0]); }},
    {4, "VeltoAttributeDefaultW", [](W& v, Scratch& s) { v.AttributeDefault(kNoHandle, &s.values[0]); }},
    {5, "VeltoAttributeDefaultW", [](W& v, Scratch& s) { v.AttributeDefault(kNoHandle, &s.strings[0]); }},
    {6, "VeltoAttributeDimension",
     [](W& v, Scratch& s) { v.AttributeDimension(kNoHandle, s.ints[0], s.ints[1]); }},
    {7, "VeltoAttributeRootDomain", [](W& v, Scratch& s) { v.AttributeRootDomain(kNoHandle, s.ints[0]); }},
    {8, "VeltoAttributeDeclarationDomain",
     [](W& v, Scratch& s) { v.AttributeDeclarationDomain(kNoHandle, s.ints[0]); }},
    {9, "VeltoAttributeCallDomain", [](W& v, Scratch& s) { v.AttributeCallDomain(kNoHandle, s.ints[0]); }},
    {10, "VeltoAttributeRestriction", [](W& v, Scratch& s) { v.AttributeRestriction(kNoHandle, s.ints[0]); }},
    {11, "VeltoAttributeSlicing", [](W& v, Scratch& s) { v.AttributeSlicing(kNoHandle, s.ints[0]); }},
    {12, "VeltoAttributePermutation", [](W& v, Scratch& s) { v.AttributePermutation(kNoHandle, s.ints[0]); }},
    {13, "VeltoAttributeFlagsSet", [](W& v, Scratch&) { v.AttributeFlagsSet(kNoHandle, 4); }},
    {14, "VeltoAttributeFlagsGet", [](W& v, Scratch& s) { v.AttributeFlagsGet(kNoHandle, s.ints[0]); }},
    {15, "VeltoAttributeElementRange",
     [](W& v, Scratch& s) { v.AttributeElementRange(kNoHandle, s.ints[0]); }},
    {16, "VeltoAttributeCompoundDimension",
     [](W& v, Scratch& s) { v.AttributeCompoundDimension(kNoHandle, s.ints[0]); }},
    {17, "VeltoAttributeCompoundDomain",
     [](W& v, Scratch& s) { v.AttributeCompoundDomain(kNoHandle, s.ints[0]); }},
    {18, "VeltoAttributeSetUnitW", [](W& v, Scratch&) { v.AttributeSetUnit(kNoHandle, L"kg", L"g"); }},
    {19, "VeltoAttributeGetUnitW", [](W& v, Scratch& s) { v.AttributeGetUnit(kNoHandle, &s.strings[0]); }},
    {20, "VeltoAttributeSubsetOf", [](W& v, Scratch& s) { v.AttributeSubsetOf(kNoHandle, s.ints[0]); }},
    {21, "VeltoIdentifierHandleCreateW",
     [](W& v, Scratch& s) { v.IdentifierHandleCreate(kName, s.ints[0], s.ints[1], 0, s.ints[2]); }},
    {22, "VeltoIdentifierHandleCreatePermutedW",
     [](W& v, Scratch& s) {
       // The permuted create takes one array more than slot 21; each goes to its own Scratch row
       // so that no two out-parameters share storage.
       v.IdentifierHandleCreatePermuted(kName, s.ints[0], s.ints[1], s.ints[2], 0, s.ints[3]);
     }},
    {23, "VeltoIdentifierHandleDelete", [](W& v, Scratch&) { v.IdentifierHandleDelete(kNoHandle); }},
    {24, "VeltoIdentifierEmpty", [](W& v, Scratch&) { v.IdentifierEmpty(kNoHandle); }},
    {25, "VeltoIdentifierCleanup", [](W& v, Scratch&) { v.IdentifierCleanup(kNoHandle); }},
    {26, "VeltoIdentifierUpdate", [](W& v, Scratch&) { v.IdentifierUpdate(kNoHandle); }},
    {27, "VeltoIdentifierDataVersion",
     [](W& v, Scratch& s) { v.IdentifierDataVersion(kNoHandle, s.ints[0]); }},
    {28, "VeltoIdentifierSetUnitW", [](W& v, Scratch&) { v.IdentifierSetUnit(kNoHandle, L"kg", L"g"); }},
    {29, "VeltoIdentifierGetUnitW", [](W& v, Scratch& s) { v.IdentifierGetUnit(kNoHandle, &s.strings[0]); }},
    {30, "VeltoValueCard", [](W& v, Scratch& s) { v.ValueCard(kNoHandle, s.ints[0]); }},
    {31, "VeltoValueResetHandle", [](W& v, Scratch&) { v.ValueResetHandle(kNoHandle); }},
    {32, "VeltoValueSearchW", [](W& v, Scratch& s) { v.ValueSearch(kNoHandle, s.ints[0], &s.values[0]); }},
    {33, "VeltoValueNextW", [](W& v, Scratch& s) { v.ValueNext(kNoHandle, s.ints[0], &s.values[0]); }},
    {34, "VeltoValueNextMultiW",
     [](W& v, Scratch& s) { v.ValueNextMulti(kNoHandle, s.ints[0], s.ints[1], s.values); }},
    {35, "VeltoValueRetrieveW",
     [](W& v, Scratch& s) { v.ValueRetrieve(kNoHandle, s.ints[0], &s.values[0]); }},
    {36, "VeltoValueAssignW", [](W& v, Scratch& s) { v.ValueAssign(kNoHandle, s.ints[0], &s.values[0]); }},
    {37, "VeltoValueAssignMultiW",
     [](W& v, Scratch& s) { v.ValueAssignMulti(kNoHandle, 1, s.ints[0], s.values); }},
    {38, "VeltoValueSearchW", [](W& v, Scratch& s) { v.ValueSearch(kNoHandle, s.ints[0], &s.strings[0]); }},
    {39, "VeltoValueNextW", [](W& v, Scratch& s) { v.ValueNext(kNoHandle, s.ints[0], &s.strings[0]); }},
    {40, "VeltoValueNextMultiW",
     [](W& v, Scratch& s) { v.ValueNextMulti(kNoHandle, s.ints[0], s.ints[1], s.strings); }},
    {41, "VeltoValueRetrieveW",
     [](W& v, Scratch& s) { v.ValueRetrieve(kNoHandle, s.ints[0], &s.strings[0]); }},
    {42, "VeltoValueAssignW", [](W& v, Scratch& s) { v.ValueAssign(kNoHandle, s.ints[0], &s.strings[0]); }},
    {43, "VeltoValueAssignMultiW",
     [](W& v, Scratch& s) { v.ValueAssignMulti(kNoHandle, 1, s.ints[0], s.strings); }},
    {44, "VeltoValueDoubleToMapval", [](W& v, Scratch& s) { v.ValueDoubleToMapval(1.5, &s.number); }},
    {45, "VeltoValueMapvalToDouble", [](W& v, Scratch& s) { v.ValueMapvalToDouble(0, &s.number); }},
    {46, "VeltoSetElementNumberW",
     [](W& v, Scratch& s) { v.SetElementNumber(kNoHandle, kName, 0, s.ints[0], s.ints[1]); }},
    {47, "VeltoSetAddElementW", [](W& v, Scratch& s) { v.SetAddElement(kNoHandle, kName, s.ints[0]); }},
    {48, "VeltoSetAddElementMulti", [](W& v, Scratch& s) { v.SetAddElementMulti(kNoHandle, 1, s.ints[0]); }},
    {49, "VeltoSetAddElementRecursiveW",
     [](W& v, Scratch& s) { v.SetAddElementRecursive(kNoHandle, kName, s.ints[0]); }},
    {50, "VeltoSetAddElementRecursiveMulti",
     [](W& v, Scratch& s) { v.SetAddElementRecursiveMulti(kNoHandle, 1, s.ints[0]); }},
    {51, "VeltoSetDeleteElement", [](W& v, Scratch&) { v.SetDeleteElement(kNoHandle, 1); }},
    {52, "VeltoSetDeleteElementMulti",
     [](W& v, Scratch& s) { v.SetDeleteElementMulti(kNoHandle, 1, s.ints[0]); }},
    {53, "VeltoSetRenameElementW", [](W& v, Scratch&) { v.SetRenameElement(kNoHandle, 1, kName); }},
    {54, "VeltoSetElementToOrdinal",
     [](W& v, Scratch& s) { v.SetElementToOrdinal(kNoHandle, 1, s.ints[0]); }},
    {55, "VeltoSetElementToNameW", [](W& v, Scratch& s) { v.SetElementToName(kNoHandle, 1, &s.strings[0]); }},
    {56, "VeltoSetOrdinalToElement",
     [](W& v, Scratch& s) { v.SetOrdinalToElement(kNoHandle, 1, s.ints[0]); }},
    {57, "VeltoSetOrdinalToNameW", [](W& v, Scratch& s) { v.SetOrdinalToName(kNoHandle, 1, &s.strings[0]); }},
    {58, "VeltoSetNameToElementW", [](W& v, Scratch& s) { v.SetNameToElement(kNoHandle, kName, s.ints[0]); }},
    {59, "VeltoSetNameToOrdinalW", [](W& v, Scratch& s) { v.SetNameToOrdinal(kNoHandle, kName, s.ints[0]); }},
    {60, "VeltoSetCompoundToTuple", [](W& v, Scratch& s) { v.SetCompoundToTuple(kNoHandle, 1, s.ints[0]); }},
    {61, "VeltoSetTupleToCompound",
     [](W& v, Scratch& s) { v.SetTupleToCompound(kNoHandle, s.ints[0], s.ints[1]); }},
    {62, "VeltoSetAddTupleToCompound",
     [](W& v, Scratch& s) { v.SetAddTupleToCompound(kNoHandle, s.ints[0], s.ints[1]); }},
    {63, "VeltoSetAddTupleToCompoundRecursive",
     [](W& v, Scratch& s) { v.SetAddTupleToCompoundRecursive(kNoHandle, s.ints[0], s.ints[1]); }},
    {64, "VeltoSetIsCalendar", [](W& v, Scratch&) { v.SetIsCalendar(kNoHandle); }},
    {65, "VeltoSetElementToDate",
     [](W& v, Scratch& s) {
       // Six separate rows receive the date parts, one out-parameter each.
       v.SetElementToDate(kNoHandle, 1, s.ints[0], s.ints[1], s.ints[2], s.ints[3], s.ints[4], s.ints[5]);
     }},
    {66, "VeltoSetDateToElement",
     [](W& v, Scratch& s) { v.SetDateToElement(kNoHandle, 2000, 1, 1, 0, 0, 0, s.ints[0]); }},
    {67, "VeltoProcedureHandleCreateW",
     [](W& v, Scratch& s) { v.ProcedureHandleCreate(kName, s.ints[0], s.ints[1], s.ints[2]); }},
    {68, "VeltoProcedureHandleDelete", [](W& v, Scratch&) { v.ProcedureHandleDelete(kNoHandle); }},
    {69, "VeltoProcedureArgumentHandleCreate",
     [](W& v, Scratch& s) { v.ProcedureArgumentHandleCreate(kNoHandle, 0, s.ints[0]); }},
    {70, "VeltoProcedureRunW",
     [](W& v, Scratch& s) { v.ProcedureRun(kNoHandle, 0, s.ints[0], s.values, s.ints[1]); }},
    {71, "VeltoProcedureAsyncRunCreateW",
     [](W& v, Scratch& s) { v.ProcedureAsyncRunCreate(kNoHandle, 0, s.ints[0], s.values, s.ints[1]); }},
    {72, "VeltoProcedureAsyncRunDelete", [](W& v, Scratch&) { v.ProcedureAsyncRunDelete(kNoHandle); }},
    {73, "VeltoProcedureAsyncRunStatus",
     [](W& v, Scratch& s) { v.ProcedureAsyncRunStatus(kNoHandle, s.ints[0], s.ints[1]); }},
    {74, "VeltoAPIPassMessageW", [](W& v, Scratch&) { v.APIPassMessage(0, L"hello"); }},
    {75, "VeltoAPIStatus", [](W& v, Scratch& s) { v.APIStatus(s.ints[0]); }},
    {76, "VeltoAPILastErrorW", [](W& v, Scratch& s) { v.APILastError(s.ints[0], s.texts[0], 64); }},
    {77, "VeltoProjectOpenW",
     [](W& v, Scratch& s) { v.ProjectOpen(L"/nonexistent/project.json", s.ints[0]); }},
    {78, "VeltoServerProjectOpenW",
     [](W& v, Scratch& s) { v.ServerProjectOpen(L"/nonexistent/project.json", s.ints[0]); }},
    {79, "VeltoProjectClose", [](W& v, Scratch&) { v.ProjectClose(kNoHandle, 0); }},
    {80, "VeltoProjectSwitchW", [](W& v, Scratch&) { v.ProjectSwitch(L"/nonexistent/project.json", 0); }},
    {81, "VeltoProjectWindow", [](W& v, Scratch& s) { v.ProjectWindow(&s.pointers[0]); }},
    {82, "VeltoProjectInterface", [](W& v, Scratch& s) { v.ProjectInterface(&s.pointers[0]); }},
    {83, "VeltoControlGet", [](W& v, Scratch&) { v.ControlGet(0); }},
    {84, "VeltoControlRelease", [](W& v, Scratch&) { v.ControlRelease(); }},
    {85, "veltoapi_get_control", [](W& v, Scratch&) { v.api_get_control(0); }},
    {86, "velto_release_control", [](W& v, Scratch&) { v.release_control(); }},
    {87, "velto_has_control", [](W& v, Scratch&) { v.has_control(); }},
    {88, "VeltoInterruptCallbackInstall", [](W& v, Scratch&) { v.InterruptCallbackInstall(nullptr); }},
    {89, "VeltoInterruptPending", [](W& v, Scratch&) { v.InterruptPending(); }},
    {90, "VeltoThreadAttach", [](W& v, Scratch&) { v.ThreadAttach(); }},
    {91, "VeltoThreadDetach", [](W& v, Scratch&) { v.ThreadDetach(); }},
    {92, "VeltoErrorStatus", [](W& v, Scratch&) { v.ErrorStatus(); }},
    {93, "VeltoErrorCount", [](W& v, Scratch&) { v.ErrorCount(); }},
    {94, "VeltoErrorMessageW", [](W& v, Scratch&) { v.ErrorMessage(-1); }},
    {95, "VeltoErrorSeverity", [](W& v, Scratch&) { v.ErrorSeverity(-1); }},
    {96, "VeltoErrorCodeW", [](W& v, Scratch&) { v.ErrorCode(-1); }},
    {97, "VeltoErrorCategoryW", [](W& v, Scratch&) { v.ErrorCategory(-1); }},
    {98, "VeltoErrorNumberOfLocations", [](W& v, Scratch&) { v.ErrorNumberOfLocations(-1); }},
    {99, "VeltoErrorFilenameW", [](W& v, Scratch&) { v.ErrorFilename(-1); }},
    {100, "VeltoErrorNodeW", [](W& v, Scratch&) { v.ErrorNode(-1, 0); }},
    {101, "VeltoErrorAttributeNameW", [](W& v, Scratch&) { v.ErrorAttributeName(-1, 0); }},
    {102, "VeltoErrorLine", [](W& v, Scratch&) { v.ErrorLine(-1, 0); }},
    {103, "VeltoErrorColumn", [](W& v, Scratch&) { v.ErrorColumn(-1); }},
    {104, "VeltoErrorDelete", [](W& v, Scratch&) { v.ErrorDelete(-1); }},
    {105, "VeltoErrorClear", [](W& v, Scratch&) { v.ErrorClear(); }},
    {106, "VeltoErrorRaiseW", [](W& v, Scratch&) { v.ErrorRaise(1, L"raised", L"E1"); }},
    {112, "AddVirtualDataFileSystem", [](W& v, Scratch& s) { v.AddVirtualDataFileSystem(&s.number, false); }},
    {113, "RemoveVirtualDataFileSystem", [](W& v, Scratch& s) { v.RemoveVirtualDataFileSystem(&s.number); }},
    {114, "NewCasesUse64Bit", [](W& v, Scratch&) { v.NewCasesUse64Bit(); }},
    {115, "VeltoGetTidewire", [](W& v, Scratch&) { v.GetTidewire(); }},
    {116, nullptr,
     [](W& v,
        Scratch&) { EXPECT_EQ(v.DLLGetTidewire(), exportedResult(STANDIN_TIDEWIRE, "DLLGetTidewire")); }},
    {117, "VeltoGetVersionNumber",
     [](W& v, Scratch& s) { v.GetVersionNumber(s.ints[0], s.ints[1], s.ints[2], s.ints[3]); }},
    {118, "VeltoMeRootCount", [](W& v, Scratch& s) { v.MeRootCount(s.ints[0]); }},
    {119, "VeltoMeOpenRoot", [](W& v, Scratch& s) { v.MeOpenRoot(0, s.ints[0]); }},
    {120, "VeltoMeCreateRuntimeLibraryW",
     [](W& v, Scratch& s) { v.MeCreateRuntimeLibrary(kName, L"prefix", s.ints[0]); }},
    {121, "VeltoMeOpenNodeW", [](W& v, Scratch& s) { v.MeOpenNode(kName, 0, s.ints[0]); }},
    {122, "VeltoMeNodeExistsW", [](W& v, Scratch& s) { v.MeNodeExists(kName, 0, s.ints[0]); }},
    {123, "VeltoMeCreateNodeW", [](W& v, Scratch& s) { v.MeCreateNode(kName, 0, 0, 0, s.ints[0]); }},
    {124, "VeltoMeCloseNode", [](W& v, Scratch&) { v.MeCloseNode(kNoHandle); }},
    {125, "VeltoMeDestroyNode", [](W& v, Scratch&) { v.MeDestroyNode(kNoHandle); }},
    {126, "VeltoMeNameW", [](W& v, Scratch& s) { v.MeName(kNoHandle, &s.strings[0]); }},
    {127, "VeltoMeRelativeNameW", [](W& v, Scratch& s) { v.MeRelativeName(kNoHandle, 0, &s.strings[0]); }},
    {128, "VeltoMeType", [](W& v, Scratch& s) { v.MeType(kNoHandle, s.ints[0]); }},
    {129, "VeltoMeTypeFromVeltoType", [](W& v, Scratch&) { v.MeTypeFromVeltoType(1); }},
    {130, "VeltoMeTypeFromName", [](W& v, Scratch& s) { v.MeTypeFromName(s.texts[0]); }},
    {131, "VeltoMeAttrFromVeltoAttr", [](W& v, Scratch&) { v.MeAttrFromVeltoAttr(1); }},
    {132, "VeltoMeAttrFromName", [](W& v, Scratch& s) { v.MeAttrFromName(s.texts[0]); }},
    {133, "VeltoMeTypeNameW", [](W& v, Scratch& s) { v.MeTypeName(-1, &s.strings[0]); }},
    {134, "VeltoMeAllowedChildTypes",
     [](W& v, Scratch& s) { v.MeAllowedChildTypes(kNoHandle, s.ints[0], 32, s.ints[1]); }},
    {135, "VeltoMeGetAttributeW", [](W& v, Scratch& s) { v.MeGetAttribute(kNoHandle, 1, &s.strings[0]); }},
    {136, "VeltoMeSetAttributeW", [](W& v, Scratch&) { v.MeSetAttribute(kNoHandle, 1, L"text"); }},
    {137, "VeltoMeAttributes", [](W& v, Scratch& s) { v.MeAttributes(kNoHandle, s.ints[0], 32, s.ints[1]); }},
    {138, "VeltoMeAttributeNameW", [](W& v, Scratch& s) { v.MeAttributeName(1, &s.strings[0]); }},
    {139, "VeltoMeNodeRenameW", [](W& v, Scratch&) { v.MeNodeRename(kNoHandle, kName); }},
    {140, "VeltoMeNodeMoves", [](W& v, Scratch&) { v.MeNodeMoves(0, 0, 0); }},
    {141, "VeltoMeNodeChangeType", [](W& v, Scratch&) { v.MeNodeChangeType(kNoHandle, 1); }},
    {142, "VeltoMeNodeAllowedTypes",
     [](W& v, Scratch& s) { v.MeNodeAllowedTypes(kNoHandle, s.ints[0], 32, s.ints[1]); }},
    {143, "VeltoMeParent", [](W& v, Scratch& s) { v.MeParent(kNoHandle, s.ints[0]); }},
    {144, "VeltoMeFirst", [](W& v, Scratch& s) { v.MeFirst(kNoHandle, s.ints[0]); }},
    {145, "VeltoMeNext", [](W& v, Scratch& s) { v.MeNext(kNoHandle, s.ints[0]); }},
    {146, "VeltoMeImportNodeW", [](W& v, Scratch&) { v.MeImportNode(kNoHandle, L"/nonexistent/in", L""); }},
    {147, "VeltoMeExportNodeW", [](W& v, Scratch&) { v.MeExportNode(kNoHandle, L"/nonexistent/out", L""); }},
    {148, "VeltoMeCompile", [](W& v, Scratch&) { v.MeCompile(kNoHandle); }},
    {149, "VeltoMeCompileIgnoreWarnings", [](W& v, Scratch&) { v.MeCompileIgnoreWarnings(kNoHandle, 0); }},
    {150, "VeltoMeIsRunnable", [](W& v, Scratch& s) { v.MeIsRunnable(kNoHandle, s.ints[0]); }},
    {151, "VeltoMeIsReadOnly", [](W& v, Scratch& s) { v.MeIsReadOnly(kNoHandle, s.ints[0]); }},
    {152, "VeltoMeSetAnnotationW", [](W& v, Scratch&) { v.MeSetAnnotation(kNoHandle, L"a", L"b"); }},
    {153, "VeltoExecutionInterrupt", [](W& v, Scratch&) { v.ExecutionInterrupt(); }},
    {154, "VeltoAttributeSetCalendarConventionW",
     [](W& v, Scratch&) { v.AttributeSetCalendarConvention(kNoHandle, L"convention"); }},
    {155, "VeltoLoggerInitWriteToConsole", [](W& v, Scratch&) { v.LoggerInitWriteToConsole(); }},
    {156, "VeltLoggerInitFromConfigfileW",
     [](W& v, Scratch&) { v.LoggerInitFromConfigfile(L"/nonexistent/logger.cfg"); }},
    // The decorated names cannot be ELF exports; the engine exports the C names inside them.
    {157, "velto_install_DataChangeListener", [](W& v, Scratch&) { v.install_DataChangeListener(nullptr); }},
    {158, "velto_uninstall_DataChangeListener",
     [](W& v, Scratch&) { v.uninstall_DataChangeListener(nullptr); }},
};

// Checks the table itself: every slot from 1 to 158 apart from 107 to 111, which is 153 slots,
// must appear exactly once.
TEST(Wide314, SweepCoversEveryEntryPointSlot) {
  std::set<int> expected;
  for (int slot = 1; slot <= 158; ++slot) {
    // For example slot 106 goes in and slot 107 does not; slot 112 goes in again.
    if (slot < 107 || slot > 111) expected.insert(slot);  // 107 to 111 bind no entry point
  }
  std::set<int> swept;
  // insert reports false for a second row with the same slot, which names the duplicate instead of
  // only failing the set comparison.
  for (const SweepCase& row : kSweep) EXPECT_TRUE(swept.insert(row.slot).second) << "slot " << row.slot;
  EXPECT_EQ(swept, expected);
}

// Runs all rows in table order on one object with one shared Scratch. Rows such as 4 and 5, or 32
// and 38, name the same export for the EngineValue and the EngineString overloads; because the
// count is read again for each row, each overload must still add exactly one.
TEST(Wide314, EveryEntryPointSlotReachesItsOwnExport) {
  iVeltoW_uni_314 velto(STANDIN_ENGINE_V314);
  const StandInHooks engine(STANDIN_ENGINE_V314);
  Scratch scratch;
  for (const SweepCase& row : kSweep) {
    SCOPED_TRACE("slot " + std::to_string(row.slot));
    // The sibling row has no export to count; its zero is never compared.
    const long long before = row.exported == nullptr ? 0 : engine.callCount(row.exported);
    try {
      // Engine-side failures come back as return values, so any exception here, including a
      // binding error, is a failure of the row.
      row.call(velto, scratch);
    } catch (const std::exception& error) {
      ADD_FAILURE() << "threw: " << error.what();
    }
    // The sibling row checks itself inside its lambda instead.
    if (row.exported != nullptr) {
      EXPECT_EQ(engine.callCount(row.exported), before + 1) << row.exported;
    }
  }
}

// Each of the two keeps its own cache entry, whichever is bound first.
TEST(Wide314, NeighbouringSlotsCallTheirOwnEntryPointInEitherOrder) {
  // Both orders run on a fresh object, so each slot is tried once as the first to bind and once as
  // the second.
  const std::vector<std::vector<int>> orders = {{154, 139}, {139, 154}};
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE("first slot " + std::to_string(order.front()));
    iVeltoW_uni_314 velto(STANDIN_ENGINE_V314);
    const StandInHooks engine(STANDIN_ENGINE_V314);
    for (const int slot : order) {
      // Both counts are read before every call, so the call must raise its own export by one and
      // leave the other unchanged. For example, with order {154, 139} the first call moves the
      // convention count from c to c+1 and leaves rename at r.
      const long long convention = engine.callCount("VeltoAttributeSetCalendarConventionW");
      const long long rename = engine.callCount("VeltoMeNodeRenameW");
      if (slot == 154) {
        velto.AttributeSetCalendarConvention(kNoHandle, L"convention");
      } else {
        velto.MeNodeRename(kNoHandle, L"name");
      }
      EXPECT_EQ(engine.callCount("VeltoAttributeSetCalendarConventionW"), convention + (slot == 154 ? 1 : 0));
      EXPECT_EQ(engine.callCount("VeltoMeNodeRenameW"), rename + (slot == 139 ? 1 : 0));
    }
  }
}

// One buffer length for APILastError and the layout of the 1200-unit buffer expected afterwards,
// split into message, zeros and untouched canary.
struct LastErrorCase {
  // Passed unchanged as APILastError's length argument, including the negative and zero cases.
  int bufferLength;
  std::size_t messageUnits;  // units of the message expected at the start of the buffer
  std::size_t zeroUntil;     // then zeros up to here (exclusive)
  std::size_t canaryFrom;    // and nothing written from here on
};

// The engine holds a 300-unit message; each case calls APILastError again with a different length,
// and the message stays available across the calls.
TEST(Wide314, LastErrorCopiesTheEnginesMessageByTheBufferLength) {
  std::string message;
  // Letters cycle from a to z, so the message is longer than the 256-unit case and each cut point
  // is visible in the text.
  for (int i = 0; i < 300; ++i) message += static_cast<char>('a' + i % 26);
  // Every character is ASCII, so the widening gives exactly one unit per character and 300 units
  // in all.
  const std::wstring wideMessage(message.begin(), message.end());
  const LastErrorCase cases[] = {
      {-1, 300, 301, 301},      // the engine writes into the caller's buffer
      {256, 255, 256, 256},     // cut to 255 units and terminated
      {1, 0, 1, 1},             // only the terminator
      {0, 0, 0, 0},             // nothing at all
      {1000, 300, 1000, 1000},  // zero-filled after the message's end
  };

  iVeltoW_uni_314 velto(STANDIN_ENGINE_V314);
  const StandInHooks engine(STANDIN_ENGINE_V314);
  // Makes the engine's project open fail so that the engine holds error code 42 and this message;
  // the next line confirms the failure through ProjectOpen's return of 0.
  engine.injectFault("VeltoProjectOpen", 0, -1, 0, 42, message.c_str());
  int project = 0;
  ASSERT_EQ(velto.ProjectOpen(L"/nonexistent/project.json", &project), 0);

  // Any value the function never writes; a unit still holding it was left untouched.
  constexpr wchar_t kCanary = L'\x2603';
  for (const LastErrorCase& c : cases) {
    SCOPED_TRACE("bufferLength " + std::to_string(c.bufferLength));
    // 1200 units exceed the largest length, 1000, so every case keeps a canary tail to check.
    std::vector<wchar_t> buffer(1200, kCanary);
    int code = -1;
    const long long before = engine.callCount("VeltoAPILastErrorW");
    // Each case expects a return of 1 and exactly one engine call, whatever the length.
    EXPECT_EQ(velto.APILastError(&code, buffer.data(), c.bufferLength), 1);
    EXPECT_EQ(engine.callCount("VeltoAPILastErrorW"), before + 1);
    EXPECT_EQ(code, 42);
    // With length 256: units 0 to 254 hold the first 255 letters, unit 255 is zero, and units 256
    // to 1199 still hold the canary.
    EXPECT_EQ(std::wstring(buffer.data(), c.messageUnits), wideMessage.substr(0, c.messageUnits));
    for (std::size_t i = c.messageUnits; i < c.zeroUntil; ++i) ASSERT_EQ(buffer[i], L'\0') << "unit " << i;
    for (std::size_t i = c.canaryFrom; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kCanary) << "unit " << i;
  }
}

// A failing fetch writes nothing into the own buffer; its status comes back unchanged.
TEST(Wide314, LastErrorReturnsTheEnginesStatus) {
  // Here the engine's fetch itself fails with status 7; the error code 99 and its text are what
  // the caller must not receive.
  iVeltoW_uni_314 velto(STANDIN_ENGINE_V314);
  const StandInHooks engine(STANDIN_ENGINE_V314);
  engine.injectFault("VeltoAPILastError", 0, -1, 7, 99, "unused");
  constexpr wchar_t kCanary = L'#';
  for (const int bufferLength : {-1, 0, 1, 256}) {
    SCOPED_TRACE("bufferLength " + std::to_string(bufferLength));
    std::vector<wchar_t> buffer(300, kCanary);
    int code = -1;
    EXPECT_EQ(velto.APILastError(&code, buffer.data(), bufferLength), 7);
    // Units below a positive length are zeroed and nothing else is written: with length 1 only
    // buffer[0] becomes zero, while with -1 and 0 the whole buffer keeps its canary.
    const std::size_t zeroed = bufferLength > 0 ? static_cast<std::size_t>(bufferLength) : 0;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], i < zeroed ? L'\0' : kCanary) << "unit " << i;
    }
  }
}

// Runs over the engine and over kMissingEngine; the refusal is expected to be identical in both
// cases.
TEST(Wide314, ProcedureRunRefusesAStringArgumentBeforeBinding) {
  for (const char* path : {STANDIN_ENGINE_V314, kMissingEngine}) {
    SCOPED_TRACE(path);
    iVeltoW_uni_314 velto(path);
    // With argCount 2 the check sees both type words; this pair is refused with kStringArgument.
    int argTypes[] = {1, 4};
    EngineValue args[2] = {};
    int result = -1;
    const Thrown thrown = thrownBy([&] { velto.ProcedureRun(kNoHandle, 2, argTypes, args, &result); });
    EXPECT_EQ(thrown.message, kStringArgument);
    // A plain runtime_error, not a binding failure, so callers can tell a refused argument from a
    // missing export.
    EXPECT_FALSE(thrown.notSupported);
    // The result out-parameter keeps its -1, so nothing was written before the throw.
    EXPECT_EQ(result, -1);
    // Only the real engine can be asked for counts; the missing path has no library to hook.
    if (path == std::string(STANDIN_ENGINE_V314)) {
      // A count of zero shows that the refusal came before any call into the engine.
      EXPECT_EQ(StandInHooks(path).callCount("VeltoProcedureRunW"), 0);
    }
  }
}

// One way of running a procedure: its trace name, the prefix of the engine's log line, the
// argCount handed to the interface, and the call itself.
struct ProcedureCase {
  const char* name;
  const char* logged;  // the engine's log line starts with this
  int argCount;
  int (*call)(W&, int procedure, int argCount, int* argTypes, EngineValue* args, int* out);
};

// The engine reads one type word and one value per declared argument: it gets the arrays in their
// places and no count, and logs what it read.
TEST(Wide314, ProcedureRunsPassTheirArraysWithoutTheCount) {
  // Both cases pass the same two arrays. The first passes argCount 1, so the check sees only the
  // first type word and lets the call through; the second passes 2 to a call that makes no such
  // check. In both the engine logs both arguments, because it reads as many as the procedure
  // declares, which shows that the count itself is not passed on.
  const ProcedureCase cases[] = {
      {"ProcedureRun, the string type beyond argCount", "VeltoProcedureRun", 1,
       [](W& v, int p, int n, int* t, EngineValue* a, int* out) { return v.ProcedureRun(p, n, t, a, out); }},
      {"ProcedureAsyncRunCreate, not checked", "VeltoProcedureAsyncRunCreate", 2,
       [](W& v, int p, int n, int* t, EngineValue* a, int* out) {
         return v.ProcedureAsyncRunCreate(p, n, t, a, out);
       }},
  };
  const ScratchDir dir;
  // A project with one procedure, Echo, that declares a double argument and a string argument and
  // returns 7.
  const std::filesystem::path project =
      dir.write("procedure.json", R"({"roots": [{"name": "Echo", "kind": "procedure",
      "arguments": [{"name": "x", "storage": "double"}, {"name": "note", "storage": "string"}],
      "body": [{"op": "return", "value": 7}]}]})");

  iVeltoW_uni_314 velto(STANDIN_ENGINE_V314);
  const StandInHooks engine(STANDIN_ENGINE_V314);
  int projectHandle = 0;
  // The procedure can only be found once the project is open, so this must succeed first.
  ASSERT_EQ(velto.ProjectOpen(project.wstring().c_str(), &projectHandle), 1);
  for (const ProcedureCase& c : cases) {
    SCOPED_TRACE(c.name);
    int procedure = 0;
    int argCount = 0;
    int declaredTypes[32] = {};
    // The engine reports the declared count, 2, which is how many type words and values it later
    // reads.
    ASSERT_EQ(velto.ProcedureHandleCreate(L"Echo", &procedure, &argCount, declaredTypes), 1);
    ASSERT_EQ(argCount, 2);

    int argTypes[] = {1, 4};
    wchar_t note[] = L"abc";
    EngineValue args[2] = {};
    args[0].real = 1.5;
    // An EngineString over note with length 4, the array's size including its terminator.
    args[1].string = {4, note};
    int out = 0;
    EXPECT_EQ(c.call(velto, procedure, c.argCount, argTypes, args, &out), 1);
    // Only a non-zero result is checked; the returned value itself is not compared.
    EXPECT_NE(out, 0);

    // The logged line carries both type words and both values, for example "VeltoProcedureRun
    // procedure=<handle> types=1,4 values=1.5,"abc"".
    const std::string expected =
        std::string(c.logged) + " procedure=" + std::to_string(procedure) + " types=1,4 values=1.5,\"abc\"";
    // The log keeps its lines across both cases, so the expected line is searched for anywhere
    // rather than taken as the last one.
    const std::vector<std::string> log = engine.logLines();
    EXPECT_NE(std::find(log.begin(), log.end(), expected), log.end()) << "expected log line: " << expected;
  }
}

// Needs no engine: the mismatch is raised for the char overloads on a wchar_t object before any
// library lookup.
TEST(Wide314, NarrowEngineSideCopiesThrowTheMismatch) {
  iVeltoW_uni_314 velto(kMissingEngine);
  char narrow[8] = "narrow";
  wchar_t wide[8] = L"wide";
  const std::vector<std::function<void()>> copies = {
      [&] { velto.ConvertToVelto(narrow, sizeof narrow, L"text"); },
      [&] { velto.ConvertFromVelto(wide, 8, "text"); },
  };
  for (std::size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "ConvertToVelto to char" : "ConvertFromVelto from char");
    const Thrown thrown = thrownBy(copies[i]);
    EXPECT_EQ(thrown.message, kMismatch);
    EXPECT_FALSE(thrown.notSupported);
  }
  // Both buffers keep their contents, so the throw comes before any write.
  EXPECT_STREQ(narrow, "narrow");
  EXPECT_STREQ(wide, L"wide");
}

// One copy case: destination size, source, whether the destination is null, and the exact units
// expected in the destination.
struct CopyCase {
  const char* name;
  std::size_t size;
  const wchar_t* source;
  bool nullDestination;
  const wchar_t* written;  // the destination's first `size` units; null: nothing written, null returned
};

TEST(Wide314, WideCopiesFollowTheCopyRule) {
  using Copy = wchar_t* (W::*)(wchar_t*, std::size_t, const wchar_t*);
  const std::pair<const char*, Copy> slots[] = {
      {"ConvertToVelto", static_cast<Copy>(&W::ConvertToVelto)},
      {"ConvertFromVelto", static_cast<Copy>(&W::ConvertFromVelto)},
  };
  // The rule traced: at most size-1 units are copied, then zeros fill the rest up to size. For
  // example, size 4 and "abcdef" give "abc\0", and size 6 and "ab" give "ab\0\0\0\0". Size 0, a
  // null source or a null destination write nothing and return null.
  const CopyCase cases[] = {
      {"cut to size - 1", 4, L"abcdef", false, L"abc\0"},
      {"zero-filled after the text", 6, L"ab", false, L"ab\0\0\0\0"},
      {"exact fit", 4, L"abc", false, L"abc\0"},
      {"size 1", 1, L"abc", false, L"\0"},
      {"size 0", 0, L"abc", false, nullptr},
      {"null source", 4, nullptr, false, nullptr},
      {"null destination", 4, L"abc", true, nullptr},
  };
  iVeltoW_uni_314 velto(STANDIN_ENGINE_V314);
  W& base = velto;
  constexpr wchar_t kCanary = L'~';
  for (const auto& [slotName, copy] : slots) {
    for (const CopyCase& c : cases) {
      SCOPED_TRACE(std::string(slotName) + ": " + c.name);
      // Twelve units exceed the largest size, 6, so writes past size are caught by the canary
      // check.
      std::array<wchar_t, 12> buffer;
      buffer.fill(kCanary);
      wchar_t* destination = c.nullDestination ? nullptr : buffer.data();
      wchar_t* returned = (base.*copy)(destination, c.size, c.source);
      // Cases that expect nothing written check zero units for content and the whole buffer for
      // canaries.
      const std::size_t written = c.written == nullptr ? 0 : c.size;
      // On success the destination itself is returned.
      EXPECT_EQ(returned, c.written == nullptr ? nullptr : buffer.data());
      EXPECT_EQ(std::wstring(buffer.data(), written),
                std::wstring(c.written == nullptr ? L"" : c.written, written));
      for (std::size_t i = written; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kCanary) << "unit " << i;
    }
  }
}

// IsUnicode gives the same answer with no library, so it does not depend on a bound entry point.
TEST(Wide314, IsUnicodeWithOrWithoutAnEngine) {
  for (const char* path : {STANDIN_ENGINE_V314, kMissingEngine}) {
    SCOPED_TRACE(path);
    iVeltoW_uni_314 velto(path);
    EXPECT_TRUE(velto.IsUnicode());
  }
}

// Over a missing library the object still builds and its engine-free parts work; only entry points
// fail.
TEST(Wide314, OverAMissingPathOnlyTheEntryPointsFail) {
  iVeltoW_uni_314 velto(kMissingEngine);
  EXPECT_TRUE(velto.IsUnicode());
  wchar_t buffer[4];
  EXPECT_EQ(velto.ConvertToVelto(buffer, 4, L"abcdef"), buffer);
  // The copy rule holds without an engine: four units hold "abc" and the terminator.
  EXPECT_EQ(std::wstring(buffer, 4), std::wstring(L"abc\0", 4));
  // The second attempt must fail in the same way, so a failed lookup never turns into a call.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    EngineString name{0, nullptr};
    const Thrown thrown = thrownBy([&] { velto.AttributeName(1, &name); });
    // The message names the export that could not be bound.
    EXPECT_EQ(thrown.message, "VeltoAttributeNameW not found.");
    EXPECT_TRUE(thrown.notSupported);
  }
}

// DLLGetTidewire is bound in the sibling library; the engine's own GetTidewire, slot 115, has to
// give a different address.
TEST(Wide314, SiblingEntryPointIsBoundInTheSiblingLibrary) {
  iVeltoW_uni_314 velto(STANDIN_ENGINE_V314);
  void* sibling = velto.DLLGetTidewire();
  EXPECT_EQ(sibling, exportedResult(STANDIN_TIDEWIRE, "DLLGetTidewire"));
  EXPECT_NE(sibling, nullptr);
  EXPECT_NE(sibling, velto.GetTidewire());
}

// One missing entry point of the partial build: a trace name, the call, and the exact message
// expected.
struct PartialCase {
  const char* name;
  std::function<void(W&)> call;
  const char* message;
};

// The partial build has no sibling and only a few entry points: the rest fail one by one.
TEST(Wide314, BesideThePartialBuildMissingEntryPointsThrowNamingThemselves) {
  iVeltoW_uni_314 velto(STANDIN_ENGINE_PARTIAL);
  int out = 0;
  EngineString text{0, nullptr};
  EngineValue value{};
  // One case for each kind of binding, under the names the cases use; the listener's message
  // carries the decorated name, unlike the C name counted in the sweep.
  const PartialCase cases[] = {
      {"sibling", [](W& v) { v.DLLGetTidewire(); }, "DLLGetTidewire not found."},
      {"str", [&](W& v) { v.AttributeName(1, &text); }, "VeltoAttributeNameW not found."},
      {"aw", [&](W& v) { v.ValueRetrieve(1, &out, &value); }, "VeltoValueRetrieveW not found."},
      {"plain", [](W& v) { v.IdentifierHandleDelete(1); }, "VeltoIdentifierHandleDelete not found."},
      {"procedure run", [&](W& v) { v.ProcedureRun(1, 0, &out, &value, &out); },
       "VeltoProcedureRunW not found."},
      {"dropped result", [](W& v) { v.LoggerInitFromConfigfile(L"x"); },
       "VeltLoggerInitFromConfigfileW not found."},
      {"listener", [](W& v) { v.install_DataChangeListener(nullptr); },
       "?velto_install_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z not found."},
  };
  for (const PartialCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Thrown thrown = thrownBy([&] { c.call(velto); });
    EXPECT_EQ(thrown.message, c.message);
    EXPECT_TRUE(thrown.notSupported);
  }

  // After all those failures an entry point that the partial build does export still binds and is
  // called exactly once.
  const StandInHooks engine(STANDIN_ENGINE_PARTIAL);
  int type = -1;
  EXPECT_NO_THROW(velto.AttributeType(kNoHandle, &type));
  EXPECT_EQ(engine.callCount("VeltoAttributeType"), 1);
}

// A path that does not name the engine fails the construction, and the engine loaded for it is
// unloaded again.
TEST(Wide314, PathWithoutTheEngineNameThrowsAndUnloads) {
  const ScratchDir dir;
  // The copy is byte-identical to the engine, but its file name lacks the engine name that
  // construction checks for.
  const std::string copy = dir.copy(STANDIN_ENGINE_V314, "engine_copy.so").string();
  for (const char* path : {static_cast<const char*>(nullptr), copy.c_str()}) {
    SCOPED_TRACE(path == nullptr ? "null path" : path);
    // Both a null path and the renamed copy fail in the constructor with the same plain
    // runtime_error.
    const Thrown thrown = thrownBy([&] { iVeltoW_uni_314 velto(path); });
    EXPECT_EQ(thrown.message, "libvelto not found");
    EXPECT_FALSE(thrown.notSupported);
    // The copy must not stay loaded after the failed construction, even though the library had
    // been opened for the check.
    EXPECT_FALSE(isLoaded(copy));
  }
  // The factory function fails for the same path and must not leave the library loaded either.
  EXPECT_THROW(iVeltoW_uni_314::create(copy.c_str()), std::runtime_error);
  EXPECT_FALSE(isLoaded(copy));
  // The copy itself loads, so the checks above saw a real unload.
  EXPECT_NO_THROW(PreloadedLibrary{copy});
}

// One way of ending a created object, given the raw pointer that create returned.
struct EndCase {
  const char* name;
  void (*end)(iVeltoW_uni_314*);
};

// However the object ends, it unloads the sibling and the engine.
TEST(Wide314, EndingTheObjectUnloadsBothLibraries) {
  // The object is ended once through iFactoryManage's release and once by deleting it through the
  // W interface.
  const EndCase cases[] = {
      {"release through the factory base",
       [](iVeltoW_uni_314* velto) { static_cast<iFactoryManage*>(velto)->release(); }},
      {"delete through the interface", [](iVeltoW_uni_314* velto) { std::unique_ptr<W> owner(velto); }},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    iVeltoW_uni_314* velto = iVeltoW_uni_314::create(STANDIN_ENGINE_V314);
    ASSERT_NE(velto, nullptr);
    int type = 0;
    // The object uses both the engine and the sibling before it ends, so each is confirmed loaded
    // beforehand.
    velto->AttributeType(kNoHandle, &type);
    velto->DLLGetTidewire();
    EXPECT_TRUE(isLoaded(STANDIN_ENGINE_V314));
    EXPECT_TRUE(isLoaded(STANDIN_TIDEWIRE));
    c.end(velto);
    EXPECT_FALSE(isLoaded(STANDIN_ENGINE_V314));
    EXPECT_FALSE(isLoaded(STANDIN_TIDEWIRE));
  }
}

// Wide strings are the platform's wchar_t. Where it holds UTF-16 units (Windows) a character
// outside the BMP is a surrogate pair and counts two units in every length; where it holds code
// points (Linux) it counts one.
TEST(Wide314, CharactersOutsideTheBmpCountTheirUnits) {
  // Units per character outside the BMP: 2 where wchar_t is two bytes, otherwise 1.
  constexpr int kCharacterUnits = sizeof(wchar_t) == 2 ? 2 : 1;
  // The label is x, one character outside the BMP, then y: 4 units on Windows and 3 on Linux.
  const std::wstring label = L"x\U0001F600y";
  ASSERT_EQ(label.size(), static_cast<std::size_t>(2 + kCharacterUnits));
  const ScratchDir scratch;
  // The second element of set S is written with a JSON surrogate-pair escape; the test expects it
  // to read back equal to label.
  const std::filesystem::path project = scratch.write(
      "project.json", R"({"roots": [{"name": "S", "kind": "set", "elements": ["a", "x\ud83d\ude00y"]}]})");

  iVeltoW_uni_314 velto(STANDIN_ENGINE_V314);
  int projectHandle = 0;
  ASSERT_EQ(velto.ProjectOpen(project.wstring().c_str(), &projectHandle), 1);
  int set = 0;
  // Creating the set's handle succeeds here with null pointers for the two array out-parameters.
  ASSERT_EQ(velto.IdentifierHandleCreate(L"S", nullptr, nullptr, 0, &set), 1);

  // The whole name; the reported length counts its units and the terminator.
  std::vector<wchar_t> buffer(16, L'#');
  EngineString name{16, buffer.data()};
  ASSERT_EQ(velto.SetOrdinalToName(set, 2, &name), 1);
  // With 2 units per character: 2 + 2 + 1 = 5; with 1: 2 + 1 + 1 = 4.
  EXPECT_EQ(name.length, 2 + kCharacterUnits + 1);
  EXPECT_EQ(std::wstring(buffer.data()), label);

  // A buffer of three units holds two and the terminator: on Windows the cut falls inside the pair.
  std::fill(buffer.begin(), buffer.end(), L'#');
  name = {3, buffer.data()};
  ASSERT_EQ(velto.SetOrdinalToName(set, 2, &name), 1);
  // The reported length stays the full length even though the buffer held less.
  EXPECT_EQ(name.length, 2 + kCharacterUnits + 1);
  // On Windows the two units kept are x and the first half of the pair; on Linux they are x and
  // the whole character.
  EXPECT_EQ(std::wstring(buffer.data()), label.substr(0, 2));
  // Unit 3 keeps its fill, so nothing was written beyond the capacity of three units.
  EXPECT_EQ(buffer[3], L'#');

  // The label is found by its units, and a label made here comes back unit for unit.
  int element = 0;
  EXPECT_EQ(velto.SetNameToElement(set, label.c_str(), &element), 1);
  int ordinal = 0;
  EXPECT_EQ(velto.SetElementToOrdinal(set, element, &ordinal), 1);
  // The lookup by label found the element at ordinal 2, the one the project declared.
  EXPECT_EQ(ordinal, 2);
  // Two characters outside the BMP and one BMP letter, which makes 2 * kCharacterUnits + 1 units.
  const std::wstring made = L"\U0001F600\U00010000z";
  int created = 0;
  ASSERT_EQ(velto.SetElementNumber(set, made.c_str(), 1, &element, &created), 1);
  // 1 reports that the element did not exist and was created by this call.
  EXPECT_EQ(created, 1);
  name = {16, buffer.data()};
  ASSERT_EQ(velto.SetElementToName(set, element, &name), 1);
  // The length adds the terminator, for example 2 * 2 + 2 = 6 on Windows.
  EXPECT_EQ(name.length, 2 * kCharacterUnits + 2);
  EXPECT_EQ(std::wstring(buffer.data()), made);
}

// After a directory probe the engine is known by its bare name; its sibling is then found by its
// bare name in the same directory.
TEST(Wide314, BareEngineNameFindsTheSiblingThroughTheDllDirectory) {
  // Only the DLL directory can lead the loader there.
  ASSERT_THROW(PreloadedLibrary{"Tidewire.dll"}, std::runtime_error)
      << "the loader's own search finds the sibling";

  // The probe scans the engine's directory, reports Engine314 and gives back the bare file name,
  // not a full path.
  const std::string directory = directoryOf(STANDIN_ENGINE_V314);
  std::string path;
  ASSERT_EQ(veltoifc_2_21::probeEngineLibrary(directory.c_str(), path), veltoifc_2_21::Engine314);
  ASSERT_EQ(path, "libvelto3.dll");

  // Construction with the bare name has to find the sibling in the same directory; the sibling is
  // loaded right after construction, before any call.
  iVeltoW_uni_314 velto(path.c_str());
  EXPECT_TRUE(isLoaded(STANDIN_TIDEWIRE));
  EXPECT_EQ(velto.DLLGetTidewire(), exportedResult(STANDIN_TIDEWIRE, "DLLGetTidewire"));
  // The counted call confirms that the object bound the very engine found by the probe.
  const StandInHooks engine(STANDIN_ENGINE_V314);
  int type = 0;
  velto.AttributeType(kNoHandle, &type);
  EXPECT_EQ(engine.callCount("VeltoAttributeType"), 1);
}

}  // namespace
