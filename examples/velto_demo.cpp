// Opens the sample project through the wide entry points of the 3.14 engine, bound by name at run
// time, and prints its roots, its model tree, one set's elements and one value.
//
//   velto_demo [set [parameter [label ...]]]     (defaults: I p a x)

#include <boost/locale/encoding_utf.hpp>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "veltoifc/interface/engine_binding.h"

namespace {

using Engine = veltoifc_2_21::EngineBinding<veltoifc_2_21::EntryForm::W, wchar_t>;
using EngineString = veltoifc_2_21::EngineStringT<wchar_t>;
using EngineValue = veltoifc_2_21::EngineValueT<wchar_t>;

// Engine calls and their slots.
enum Slot {
  kAttributeStorage = 3,
  kAttributeDimension = 6,
  kAttributeRootDomain = 7,
  kIdentifierHandleCreate = 21,
  kIdentifierHandleDelete = 23,
  kValueCard = 30,
  kValueRetrieve = 35,
  kValueRetrieveText = 41,
  kSetOrdinalToName = 57,
  kSetNameToElement = 58,
  kProjectOpen = 77,
  kProjectClose = 79,
  kMeRootCount = 118,
  kMeOpenRoot = 119,
  kMeName = 126,
  kMeType = 128,
  kMeFirst = 144,
  kMeNext = 145,
};

// Passed unchanged as the flags of every handle this demo creates by name.
constexpr int kHandleFlags = 72;
constexpr int kMaxDepth = 64;  // the tree is walked recursively; a deeper one is refused, not overflowed

// The demo's names come from the command line; only ASCII widens without a character-set choice.
std::wstring widen(std::string_view text) {
  std::wstring wide;
  for (const char c : text) {
    // A byte above 0x7f belongs to some multibyte encoding. Instead of picking one, the name is
    // refused, so a UTF-8 'é' fails at its first byte.
    if (static_cast<unsigned char>(c) > 0x7f)
      throw std::runtime_error("not an ASCII name: " + std::string(text));
    // An ASCII byte has the same value as a wchar_t code unit in both UTF-16 and UTF-32, so a
    // plain cast is enough.
    wide.push_back(static_cast<wchar_t>(c));
  }
  return wide;
}

// UTF-8 for the terminal, from UTF-16 or UTF-32 (whichever wchar_t holds).
std::string toUtf8(std::wstring_view text) {
  return boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size());
}

// The engine's last error as text; read right after a failure, before another call clears it.
std::string lastError(Engine& engine) {
  try {
    // Zero-filled, so toUtf8(message.data()) stops at a NUL even when the engine writes nothing.
    std::vector<wchar_t> message(1024, L'\0');
    int code = 0;
    if (engine.apiLastError(&code, message.data(), static_cast<int>(message.size())) != 1) {
      return "the engine's last error could not be read";
    }
    return "engine error " + std::to_string(code) + ": " + toUtf8(message.data());
  } catch (const std::exception& error) {
    return std::string("the engine's last error could not be read: ") + error.what();
  }
}

// Only status 1 counts as success. Any other status throws with the call's name, the status and
// the last error, which is read here before another engine call can replace it.
void check(Engine& engine, int status, const std::string& what) {
  if (status != 1) {
    throw std::runtime_error(what + " failed with status " + std::to_string(status) + "; " +
                             lastError(engine));
  }
}

template <class Number>
std::string numberText(Number value) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back to the same value, so
  // 0.1 prints as 0.1; "?" appears only if the buffer is too small.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// Reads an engine text into a record, asking again with the size the engine reports when the
// first buffer was too small.
template <class Read>
std::wstring readText(Engine& engine, const std::string& what, Read&& read) {
  // The record carries this capacity into the call, and the length it holds afterwards is compared
  // with the capacity.
  std::vector<wchar_t> buffer(256);
  // Two tries at most. A 300-unit name fails the first (300 > 256), the buffer grows to 300, and
  // the second read fits; a length still above the capacity ends in the throw below.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EngineString record{static_cast<int32_t>(buffer.size()), buffer.data()};
    check(engine, read(&record), what);
    // The text is taken up to its NUL, not up to the reported length.
    if (record.length <= static_cast<int32_t>(buffer.size())) return std::wstring(buffer.data());
    buffer.resize(static_cast<std::size_t>(record.length));
  }
  throw std::runtime_error(what + ": the text kept growing");
}

// An identifier handle, deleted when it goes out of scope.
class IdentifierHandle {
 public:
  // Adopts a handle the engine already made, such as a domain handle, and deletes it at scope end
  // like one this class created.
  IdentifierHandle(Engine& engine, int handle) : engine(engine), handle(handle) {}
  // If creation fails, check throws from the constructor, so the destructor never runs and nothing
  // is deleted.
  IdentifierHandle(Engine& engine, const std::wstring& name) : engine(engine) {
    check(engine, engine.call<kIdentifierHandleCreate>(name.c_str(), nullptr, nullptr, kHandleFlags, &handle),
          "IdentifierHandleCreate(" + toUtf8(name) + ")");
  }
  IdentifierHandle(const IdentifierHandle&) = delete;
  IdentifierHandle& operator=(const IdentifierHandle&) = delete;
  ~IdentifierHandle() {
    // -1, the initial value, means no handle and is never passed to delete.
    if (handle == -1) return;
    try {
      // A destructor must not throw. A failed delete, or an exception from the call, is only
      // printed, which also keeps an unwinding error intact.
      if (engine.call<kIdentifierHandleDelete>(handle) != 1) {
        std::fprintf(stderr, "velto_demo: could not delete handle %d\n", handle);
      }
    } catch (const std::exception& error) {
      std::fprintf(stderr, "velto_demo: could not delete handle %d: %s\n", handle, error.what());
    }
  }
  int get() const { return handle; }

 private:
  Engine& engine;
  int handle = -1;
};

// The open project, closed when it goes out of scope.
class OpenProject {
 public:
  // The returned project handle is kept for the close. If the open fails, check throws and no
  // close is attempted.
  OpenProject(Engine& engine, const std::wstring& file) : engine(engine) {
    check(engine, engine.call<kProjectOpen>(file.c_str(), &handle), "ProjectOpen(" + toUtf8(file) + ")");
  }
  OpenProject(const OpenProject&) = delete;
  OpenProject& operator=(const OpenProject&) = delete;
  ~OpenProject() {
    try {
      // Close failures are printed, not thrown, for the same reason as in IdentifierHandle's
      // destructor.
      if (engine.call<kProjectClose>(handle, 0) != 1)
        std::fprintf(stderr, "velto_demo: could not close the project\n");
    } catch (const std::exception& error) {
      std::fprintf(stderr, "velto_demo: could not close the project: %s\n", error.what());
    }
  }

 private:
  Engine& engine;
  int handle = -1;
};

void printTree(Engine& engine, int node, int depth) {
  // This check runs before any engine call, so a node at depth 65 is not even named.
  if (depth > kMaxDepth) throw std::runtime_error("model tree deeper than " + std::to_string(kMaxDepth));
  const std::wstring name =
      readText(engine, "MeName", [&](EngineString* text) { return engine.call<kMeName>(node, text); });
  int type = 0;
  check(engine, engine.call<kMeType>(node, &type), "MeType(" + toUtf8(name) + ")");
  // The indent is two spaces per level plus two: a root prints after 2 spaces and its children
  // after 4. "%*s" with an empty string prints just the padding.
  std::printf("%*s%s (ME type %d)\n", 2 * (depth + 1), "", toUtf8(name).c_str(), type);
  int child = 0;
  // The loop treats 0 as no child. A 0 from MeFirst makes this node a leaf, and a 0 from MeNext
  // ends its siblings.
  check(engine, engine.call<kMeFirst>(node, &child), "MeFirst(" + toUtf8(name) + ")");
  while (child != 0) {
    printTree(engine, child, depth + 1);
    int next = 0;
    check(engine, engine.call<kMeNext>(child, &next), "MeNext");
    child = next;
  }
}

void printSet(Engine& engine, const std::wstring& setName) {
  // The set's handle is deleted when this function returns, whether it finishes or throws.
  const IdentifierHandle set(engine, setName);
  int card = 0;
  check(engine, engine.call<kValueCard>(set.get(), &card), "ValueCard(" + toUtf8(setName) + ")");
  std::printf("set %s has %d elements:", toUtf8(setName).c_str(), card);
  // Ordinals run from 1 to the cardinality, so a set of 3 asks for 1, 2 and 3; an empty set prints
  // only the heading.
  for (int ordinal = 1; ordinal <= card; ++ordinal) {
    const std::wstring label = readText(engine, "SetOrdinalToName", [&](EngineString* text) {
      return engine.call<kSetOrdinalToName>(set.get(), ordinal, text);
    });
    std::printf(" %s", toUtf8(label).c_str());
  }
  std::printf("\n");
}

void printValue(Engine& engine, const std::wstring& parameter, const std::vector<std::wstring>& labels) {
  const IdentifierHandle identifier(engine, parameter);
  const std::string shown = toUtf8(parameter);
  int dimension = 0;
  int sliced = 0;
  check(engine, engine.call<kAttributeDimension>(identifier.get(), &dimension, &sliced),
        "AttributeDimension(" + shown + ")");
  // One label per index: a two-dimensional parameter needs exactly two, and a scalar needs none,
  // which is what naming a parameter without labels gives.
  if (dimension != static_cast<int>(labels.size())) {
    throw std::runtime_error(shown + " has " + std::to_string(dimension) + " indices, but " +
                             std::to_string(labels.size()) + " labels were given");
  }
  // One slot per index plus one more, zero-filled; only the first dimension entries are used as
  // domain handles.
  std::vector<int> domain(static_cast<std::size_t>(dimension) + 1, 0);
  check(engine, engine.call<kAttributeRootDomain>(identifier.get(), domain.data()),
        "AttributeRootDomain(" + shown + ")");
  std::deque<IdentifierHandle> domainHandles;  // a deque never moves its elements
  // Each domain handle the engine returned is adopted, so it is deleted when printValue leaves,
  // even after a throw below.
  for (std::size_t i = 0; i < labels.size(); ++i) domainHandles.emplace_back(engine, domain[i]);

  // One slot per label plus one more, zero-filled; each label's element number is written to its
  // own position.
  std::vector<int> tuple(labels.size() + 1, 0);
  std::string tupleText;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string label = toUtf8(labels[i]);
    check(engine, engine.call<kSetNameToElement>(domain[i], labels[i].c_str(), &tuple[i]),
          "SetNameToElement(" + label + ")");
    // Element 0 is treated as a label that was not found, even though the call itself returned 1.
    if (tuple[i] == 0) {
      throw std::runtime_error("'" + label + "' is not an element of index " + std::to_string(i + 1) +
                               " of " + shown);
    }
    // With the defaults this builds "a, x".
    tupleText += (i == 0 ? "" : ", ") + label;
  }

  int storage = 0;
  check(engine, engine.call<kAttributeStorage>(identifier.get(), &storage),
        "AttributeStorage(" + shown + ")");
  std::string valueText;
  // Storage 4 is read through the text call and shown in quotes. Storage 1 prints the value's real
  // member, and any other storage prints its integer member.
  if (storage == 4) {
    valueText =
        "\"" +
        toUtf8(readText(engine, "ValueRetrieve(" + shown + ")",
                        [&](EngineString* text) {
                          return engine.call<kValueRetrieveText>(identifier.get(), tuple.data(), text);
                        })) +
        "\"";
  } else {
    EngineValue value{};
    check(engine, engine.call<kValueRetrieve>(identifier.get(), tuple.data(), &value),
          "ValueRetrieve(" + shown + ")");
    valueText = storage == 1 ? numberText(value.real) : numberText(value.integer);
  }
  std::printf("%s(%s) = %s\n", shown.c_str(), tupleText.c_str(), valueText.c_str());
}

int run(Engine& engine, int argc, char** argv) {
  // With no arguments, the set is I, the parameter is p and the labels are a and x.
  const std::wstring setName = widen(argc > 1 ? argv[1] : "I");
  const std::wstring parameter = widen(argc > 2 ? argv[2] : "p");
  std::vector<std::wstring> labels;
  // Labels come from the command line only once a parameter is given. Naming only a set keeps the
  // default labels a and x.
  if (argc > 2) {
    for (int i = 3; i < argc; ++i) labels.push_back(widen(argv[i]));
  } else {
    labels = {L"a", L"x"};
  }

  std::printf("engine: %s\n", STANDIN_ENGINE_V314);
  // Declared before any identifier handle, so the handles made by printSet and printValue are all
  // deleted while the project is still open.
  const OpenProject project(engine, widen(STANDIN_SAMPLE_PROJECT));
  std::printf("project: %s\n", STANDIN_SAMPLE_PROJECT);

  int roots = 0;
  check(engine, engine.call<kMeRootCount>(&roots), "MeRootCount");
  std::printf("roots: %d\n", roots);
  // Roots are numbered from 0. Each root is opened and printed with its whole subtree, starting at
  // depth 0.
  for (int root = 0; root < roots; ++root) {
    int node = 0;
    check(engine, engine.call<kMeOpenRoot>(root, &node), "MeOpenRoot(" + std::to_string(root) + ")");
    printTree(engine, node, 0);
  }
  printSet(engine, setName);
  printValue(engine, parameter, labels);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Any exception from constructing the binding or from run is printed below and becomes exit
    // status 1.
    Engine engine(STANDIN_ENGINE_V314, STANDIN_TIDEWIRE);
    return run(engine, argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velto_demo: %s\n", error.what());
  }
  // Reached only through the catch, since run either returns 0 or throws.
  return 1;
}
