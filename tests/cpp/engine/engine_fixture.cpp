/*
 * Implements the EngineTest fixture and its helpers over the 3.14 build. The constructor loads the
 * file and binds the W and A entry points and the test hooks from it. SetUp resets the hooks and
 * opens the contract project, and TearDown resets again so that no state reaches the next test.
 * The helpers call the wide entry points. On a refused call they report the engine's last error as
 * a non-fatal failure and still return whatever the out-parameter holds.
 */
#include "engine_fixture.h"

#include <boost/locale/encoding_utf.hpp>
#include <ostream>

namespace enginetest {

// ENGINE_TESTS_DIR must expand to a string literal, since it is joined to the file name by literal
// concatenation.
std::string contractProjectPath() { return ENGINE_TESTS_DIR "/contract_project.json"; }

// Converts wide engine text to UTF-8 through Boost.Locale, for failure messages.
std::string utf8(std::wstring_view text) {
  return boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size());
}

void PrintTo(const Row& row, std::ostream* os) {
  *os << "(";
  // Prints e.g. "(3,1) 1.5" for a row with tuple {3,1} and value 1.5.
  for (size_t i = 0; i < row.tuple.size(); ++i) *os << (i > 0 ? "," : "") << row.tuple[i];
  *os << ") " << row.value;
}

// lib is declared before w, a and hooks, so it is loaded before they look their names up in it.
EngineTest::EngineTest() : lib(STANDIN_ENGINE_V314), w(lib, "W"), a(lib, "A"), hooks(lib) {}

void EngineTest::SetUp() {
  hooks.Reset();
  project = open(contractProjectPath());
}

void EngineTest::TearDown() { hooks.Reset(); }

int EngineTest::open(const std::string& path) {
  int handle = 0;
  // The path is widened byte by byte with unitsOf, not decoded as UTF-8.
  const std::wstring wide = unitsOf(path);
  if (w.ProjectOpen(wide.c_str(), &handle) != 1) {
    const LastError error = lastError();
    ADD_FAILURE() << "cannot open " << path << ": code " << error.code << " " << utf8(error.text);
  }
  return handle;
}

int EngineTest::handle(std::wstring_view name, int flags) {
  const std::wstring text(name);
  int created = 0;
  if (w.IdentifierHandleCreate(text.c_str(), nullptr, nullptr, flags, &created) != 1) {
    const LastError error = lastError();
    ADD_FAILURE() << "no handle for " << utf8(name) << ": code " << error.code << " " << utf8(error.text);
  }
  return created;
}

int EngineTest::procedure(std::wstring_view name) {
  const std::wstring text(name);
  int created = 0;
  int count = 0;
  // Receives the procedure's argument count and types, which this helper does not return.
  int types[32] = {};
  if (w.ProcedureHandleCreate(text.c_str(), &created, &count, types) != 1) {
    const LastError error = lastError();
    ADD_FAILURE() << "no procedure handle for " << utf8(name) << ": code " << error.code << " "
                  << utf8(error.text);
  }
  return created;
}

int EngineTest::element(int set, std::wstring_view label) {
  const std::wstring text(label);
  // Starts as kCanary, so a result the call never wrote shows as that pattern rather than 0.
  int found = kCanary;
  EXPECT_EQ(w.SetNameToElement(set, text.c_str(), &found), 1) << utf8(label);
  return found;
}

int EngineTest::addElement(int set, std::wstring_view label) {
  const std::wstring text(label);
  int number = 0;
  int created = 0;
  EXPECT_EQ(w.SetElementNumber(set, text.c_str(), 1, &number, &created), 1) << utf8(label);
  return number;
}

std::wstring EngineTest::elementName(int set, int element) {
  wchar_t buffer[512] = {};
  Value<wchar_t> name{};
  name.string = {512, buffer};
  EXPECT_EQ(w.SetElementToName(set, element, &name), 1) << element;
  return buffer;
}

LastError EngineTest::lastError() {
  // The buffer is zeroed, so a message the engine does not write reads as empty.
  std::vector<wchar_t> buffer(4096, L'\0');
  LastError error{};
  error.status = w.APILastError(&error.code, buffer.data());
  error.text = buffer.data();
  return error;
}

std::vector<Row> EngineTest::rows(int handle, int dimension) {
  int storage = 0;
  EXPECT_EQ(w.AttributeStorage(handle, &storage), 1);
  EXPECT_EQ(w.ValueResetHandle(handle), 1);
  std::vector<Row> all;
  constexpr int kRoom = 64;
  // Tuples arrive packed, dimension ints per row. A scalar with dimension 0 still gets one int of
  // room per row, and each of its rows gets an empty tuple.
  std::vector<int> tuples(static_cast<size_t>(kRoom * (dimension > 0 ? dimension : 1)));
  std::vector<Value<wchar_t>> values(kRoom);
  for (;;) {
    // count goes in as the room, 64, and comes back as the rows delivered. After ValueResetHandle
    // restarted the walk, rows are fetched 64 at a time until a call delivers 0.
    int count = kRoom;
    if (w.ValueNextMulti(handle, &count, tuples.data(), values.data()) != 1) {
      ADD_FAILURE() << "ValueNextMulti failed: " << utf8(lastError().text);
      break;
    }
    if (count == 0) break;
    for (int row = 0; row < count; ++row) {
      const auto first = tuples.begin() + row * dimension;
      const Value<wchar_t>& value = values[static_cast<size_t>(row)];
      all.push_back({std::vector<int>(first, first + dimension),
                     storage == 1 ? value.real : static_cast<double>(value.integer)});
    }
  }
  return all;
}

int EngineTest::card(int handle) {
  int count = kCanary;
  EXPECT_EQ(w.ValueCard(handle, &count), 1);
  return count;
}

}  // namespace enginetest
