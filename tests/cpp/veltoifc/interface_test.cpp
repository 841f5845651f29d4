/*
 * Checks the shape of the engine interface and its entry-point table, at compile time and at run
 * time. Static asserts require both character forms of iVeltoT to be abstract with virtual
 * destructors, and fix the signatures of operations whose member form differs from the entry point
 * of the same slot. The table tests read rows through entryPointRow and kEntryPoints and compare
 * each row's kind and name with the names boundName gives for each form. A probe class checks that
 * release on iFactoryManage reaches a derived destructor.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <type_traits>

#include "veltoifc/interface/engine_records.h"
#include "veltoifc/interface/entry_points.h"
#include "veltoifc/interface/factory_manage.h"
#include "veltoifc/interface/velto_interface.h"

namespace {

using veltoifc_2_21::EngineStringT;
using veltoifc_2_21::EngineValueT;
using veltoifc_2_21::EntryForm;
using veltoifc_2_21::EntryKind;
using veltoifc_2_21::EntryPointType;
using veltoifc_2_21::iVeltoT;

// Both forms of the interface exist, are abstract and are destroyed through their base.
static_assert(std::is_abstract_v<iVeltoT<char>> && std::is_abstract_v<iVeltoT<wchar_t>>);
static_assert(std::has_virtual_destructor_v<iVeltoT<char>> &&
              std::has_virtual_destructor_v<iVeltoT<wchar_t>>);
static_assert(std::has_virtual_destructor_v<veltoifc_2_21::iFactoryManage>);

// Operations whose shape differs from their entry point's.
using W = iVeltoT<wchar_t>;
using A = iVeltoT<char>;
// The member ProcedureRun has five parameters, while the slot 70 entry point has four and lacks
// the second int.
static_assert(
    std::is_same_v<decltype(&W::ProcedureRun), int (W::*)(int, int, int*, EngineValueT<wchar_t>*, int*)>);
static_assert(std::is_same_v<EntryPointType<70, wchar_t>, int (*)(int, int*, EngineValueT<wchar_t>*, int*)>);
// APILastError adds a trailing int that slot 76's entry point lacks.
static_assert(std::is_same_v<decltype(&A::APILastError), int (A::*)(int*, char*, int)>);
static_assert(std::is_same_v<EntryPointType<76, char>, int (*)(int*, char*)>);
// The member returns void while slot 156's entry point returns int, so the two can differ in
// whether a result is handed back.
static_assert(std::is_same_v<decltype(&W::LoggerInitFromConfigfile), void (W::*)(const wchar_t*)>);
static_assert(std::is_same_v<EntryPointType<156, wchar_t>, int (*)(const wchar_t*)>);
static_assert(
    std::is_same_v<decltype(&W::install_DataChangeListener), void (W::*)(VeltoDataChangeListener*)>);
// These operations are pinned only in their member form.
static_assert(std::is_same_v<decltype(&W::DLLGetTidewire), void* (W::*)()>);
static_assert(std::is_same_v<decltype(&A::NewCasesUse64Bit), void* (A::*)()>);
static_assert(std::is_same_v<decltype(&A::IsUnicode), bool (A::*)()>);
static_assert(std::is_same_v<decltype(&A::ErrorMessage), const char* (A::*)(int)>);
// Slots 1 and 41 take an EngineStringT, while slot 35 takes an EngineValueT.
static_assert(std::is_same_v<EntryPointType<1, char>, int (*)(int, EngineStringT<char>*)>);
static_assert(std::is_same_v<EntryPointType<41, wchar_t>, int (*)(int, int*, EngineStringT<wchar_t>*)>);
static_assert(std::is_same_v<EntryPointType<35, wchar_t>, int (*)(int, int*, EngineValueT<wchar_t>*)>);

// One expected row: the slot, its kind, its base name, and the names expected for the A and W
// forms.
struct NameCase {
  int slot;
  EntryKind kind;
  std::string_view plain;
  std::string_view a;
  std::string_view w;
};

// Names whose spelling is easy to get wrong, and the listener names that are bound decorated.
TEST(EntryPointTable, KeepsTheEnginesExactNames) {
  // Plain rows bind the same name in every form, while Str and Aw rows add A or W, e.g. slot 1
  // binds VeltoAttributeNameA and VeltoAttributeNameW. Slots 4 and 5 share names but differ in
  // kind.
  const NameCase cases[] = {
      {1, EntryKind::Str, "VeltoAttributeName", "VeltoAttributeNameA", "VeltoAttributeNameW"},
      {2, EntryKind::Plain, "VeltoAttributeType", "VeltoAttributeType", "VeltoAttributeType"},
      {4, EntryKind::Aw, "VeltoAttributeDefault", "VeltoAttributeDefaultA", "VeltoAttributeDefaultW"},
      {5, EntryKind::Str, "VeltoAttributeDefault", "VeltoAttributeDefaultA", "VeltoAttributeDefaultW"},
      {71, EntryKind::Aw, "VeltoProcedureAsyncRunCreate", "VeltoProcedureAsyncRunCreateA",
       "VeltoProcedureAsyncRunCreateW"},
      {76, EntryKind::Str, "VeltoAPILastError", "VeltoAPILastErrorA", "VeltoAPILastErrorW"},
      {85, EntryKind::Plain, "veltoapi_get_control", "veltoapi_get_control", "veltoapi_get_control"},
      {86, EntryKind::Plain, "velto_release_control", "velto_release_control", "velto_release_control"},
      {87, EntryKind::Plain, "velto_has_control", "velto_has_control", "velto_has_control"},
      {112, EntryKind::Plain, "AddVirtualDataFileSystem", "AddVirtualDataFileSystem",
       "AddVirtualDataFileSystem"},
      {113, EntryKind::Plain, "RemoveVirtualDataFileSystem", "RemoveVirtualDataFileSystem",
       "RemoveVirtualDataFileSystem"},
      {114, EntryKind::Plain, "NewCasesUse64Bit", "NewCasesUse64Bit", "NewCasesUse64Bit"},
      {116, EntryKind::Plain, "DLLGetTidewire", "DLLGetTidewire", "DLLGetTidewire"},
      {156, EntryKind::Str, "VeltLoggerInitFromConfigfile", "VeltLoggerInitFromConfigfileA",
       "VeltLoggerInitFromConfigfileW"},
      {157, EntryKind::Plain, "?velto_install_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z",
       "?velto_install_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z",
       "?velto_install_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z"},
      {158, EntryKind::Plain, "?velto_uninstall_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z",
       "?velto_uninstall_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z",
       "?velto_uninstall_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.slot);
    const veltoifc_2_21::EntryPointRow& row = veltoifc_2_21::entryPointRow(c.slot);
    EXPECT_EQ(row.kind, c.kind);
    EXPECT_EQ(row.name, c.plain);
    EXPECT_EQ(row.boundName(EntryForm::Plain), c.plain);
    EXPECT_EQ(row.boundName(EntryForm::A), c.a);
    EXPECT_EQ(row.boundName(EntryForm::W), c.w);
    // Of the slots listed here, only slot 116 may be flagged sibling.
    EXPECT_EQ(row.sibling, c.slot == 116);
  }
}

// Rows must run in ascending slot order with no gap except 107 to 111.
TEST(EntryPointTable, HasARowForEveryEntryPointSlotAndNoneForTheLocalOnes) {
  int expectedSlot = 1;
  for (const veltoifc_2_21::EntryPointRow& row : veltoifc_2_21::kEntryPoints) {
    // Skips the slots that have no row, so the next row expected after 106 is 112.
    if (expectedSlot == 107) expectedSlot = 112;
    EXPECT_EQ(row.slot, expectedSlot);
    ++expectedSlot;
  }
  // After the loop the counter is one past the last row, so 159 means the last slot is 158: 106
  // rows for 1–106 plus 47 for 112–158, 153 in all.
  EXPECT_EQ(expectedSlot, 159);
}

// Records its own destruction in a flag owned by the test, which outlives the object.
class ReleaseProbe : public veltoifc_2_21::iFactoryManage {
 public:
  explicit ReleaseProbe(bool& destroyed) : destroyed(destroyed) {}
  ~ReleaseProbe() override { destroyed = true; }

 private:
  bool& destroyed;
};

TEST(FactoryManage, ReleaseDestroysThroughTheVirtualDestructor) {
  bool destroyed = false;
  // Ownership is handed to a raw pointer, so only release() can free the object; if it did not
  // destroy it, the flag would stay false.
  veltoifc_2_21::iFactoryManage* object = std::make_unique<ReleaseProbe>(destroyed).release();
  object->release();
  EXPECT_TRUE(destroyed);
}

}  // namespace
