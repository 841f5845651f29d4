// Value entry points: reading an identifier's values in tuple order, looking values up and
// storing them, one at a time or in batches. A record is read and written by the identifier's
// storage, since both record forms of a pair reach the same entry point.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "data_ops.h"
#include "entry_support.h"
#include "standin.h"

namespace standin {
namespace {

using text::Msg;

// Up to `n` rows after the handle's cursor: tuples packed, payload bits `stride` bytes apart.
size_t readAfter(const Node* node, const ReadCursor& cursor, size_t n, int32_t* tuples, void* payloads,
                 size_t stride) {
  // Set-like identifiers have no stored rows: each member is a one-element tuple whose payload is
  // 1. Element 0 means both "not started" and "no more", so members {3, 7} after cursor 3 give 7,
  // and the next call stops.
  if (isSetLike(node)) {
    const MemberSet& members = setOf(node)->set->members;
    int32_t element = cursor.started ? cursor.last[0] : 0;
    auto* out = static_cast<unsigned char*>(payloads);
    const uint64_t one = 1;
    size_t k = 0;
    for (; k < n; ++k) {
      element = members.nextAfter(element);
      if (element == 0) break;
      tuples[k] = element;
      // Copying a whole uint64 lets the payload land at any stride, such as inside each of a
      // caller's value records.
      std::memcpy(out + k * stride, &one, sizeof one);
    }
    return k;
  }
  // A null start makes the rows read from the first one.
  return node->values->rows->read(cursor.started ? cursor.last.data() : nullptr, n, tuples, payloads, stride);
}

// Remembers the last tuple delivered so the next read continues after it. Only `dimension` entries
// are copied, and the rest of `last` keeps older values.
void advance(ReadCursor& cursor, const int32_t* lastTuple, int dimension) {
  cursor.started = true;
  std::copy_n(lastTuple, dimension, cursor.last.begin());
}

bool holdsData(const Node* node) {
  if (isDataIdentifier(node)) return true;
  // fail() returns 0, so this records the wrong-kind error and yields false.
  return fail(Code::kWrongKind, Msg() << text::quoted(node->name) << L" holds no values") != 0;
}

// Writes one value record by the identifier's storage.
template <class C>
void writeValue(const Node* node, uint64_t payload, EngineValueT<C>& value) {
  // Storage 4 payloads are passed to the identifier's texts; any other storage copies the payload
  // bits unchanged into the record.
  if (storageOf(node) == 4) {
    text::output(value.string, node->values->texts.get(payload));
  } else {
    std::memcpy(&value.integer, &payload, sizeof payload);
  }
}

// A string record that can take text: checked before anything is written.
template <class C>
bool textSlotUsable(const Node* node, const EngineValueT<C>& value) {
  // Records of other storages pass, and a text record passes only if its string can take output.
  // Otherwise the null argument is reported and its status is turned into a bool.
  if (storageOf(node) != 4 || text::outputUsable(&value.string)) return true;
  return nullArgument(L"value.text") != 0;
}

template <class C>
void logTuple(const char* entryPoint, int handle, const int* tuple, int dimension) {
  // Checked first so the caller's tuple is read only while logging is on.
  if (calllog::enabled())
    calllog::Line(entryPoint).add("handle", handle).tuple("tuple", tuple, dimension).commit();
}

// The dimension to log a tuple with, before the handle is known to be good.
int loggedDimension(Engine& e, int handle) {
  // An unknown handle, or one without a node, gives 0, so the log reads no units from the caller's
  // tuple.
  const auto it = e.handles.find(handle);
  return it != e.handles.end() && it->second.node != nullptr ? dimensionOf(it->second.node) : 0;
}

template <class C>
data::Datum datumOf(const Node* node, const EngineValueT<C>& value) {
  data::Datum datum;
  // Storage 1 fills the real, storage 4 the text, and every other storage the integer.
  switch (storageOf(node)) {
    case 1:
      datum.kind = data::Datum::Kind::kReal;
      datum.real = value.real;
      break;
    case 4:
      datum.kind = data::Datum::Kind::kText;
      datum.text = text::inputRecord(value.string);
      break;
    default:
      datum.kind = data::Datum::Kind::kInteger;
      datum.integer = value.integer;
      break;
  }
  return datum;
}

template <class C>
bool textInputUsable(const Node* node, const EngineValueT<C>& value) {
  // A null text is rejected only with a positive length: text null with length 5 fails, text null
  // with length 0 passes.
  if (storageOf(node) != 4 || value.string.text != nullptr || value.string.length <= 0) return true;
  return nullArgument(L"value.text") != 0;
}

}  // namespace

int VeltoValueCard(int handle, int* count) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr || !holdsData(node)) return 0;
  if (count == nullptr) return nullArgument(L"count");
  *count = isSetLike(node) ? setOf(node)->set->members.size() : static_cast<int>(node->values->rows->size());
  return 1;
}

int VeltoValueResetHandle(int handle) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Handle* h = findHandle(e, handle, HandleKind::kIdentifier);
  if (h == nullptr) return 0;
  // The next Next or NextMulti then starts again from the first value.
  h->cursor.started = false;
  return 1;
}

template <class C>
int VeltoValueSearch(int handle, int* tuple, EngineValueT<C>* value) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // Logged before the handle is checked, so failing calls appear in the log too.
  logTuple<C>("VeltoValueSearch", handle, tuple, loggedDimension(e, handle));
  Handle* h = findHandle(e, handle, HandleKind::kIdentifier);
  if (h == nullptr || !holdsData(h->node)) return 0;
  const Node* node = h->node;
  const int dimension = dimensionOf(node);
  if (tuple == nullptr && dimension > 0) return nullArgument(L"tuple");
  if (value == nullptr) return nullArgument(L"value");
  if (!textSlotUsable(node, *value)) return 0;
  // A zero-dimension identifier with a null tuple still gets a start to check; `dimension` is
  // taken as at most kMaxDimension.
  std::array<int32_t, kMaxDimension> start{};
  if (dimension > 0) std::copy_n(tuple, dimension, start.begin());
  if (!data::checkTuple(node, start.data(), Code::kOutsideIndex)) return 0;
  std::array<int32_t, kMaxDimension> found{};
  uint64_t payload = 0;
  bool hit = false;
  if (isSetLike(node)) {
    const MemberSet& members = setOf(node)->set->members;
    // A member equal to the start is returned as is, otherwise the next member after it.
    found[0] = members.contains(start[0]) ? start[0] : members.nextAfter(start[0]);
    payload = 1;
    hit = found[0] != 0;
  } else {
    // Finds the first row at or after `start`, with its tuple and payload.
    hit = node->values->rows->lowerBound(start.data(), found.data(), payload);
  }
  if (!hit)
    return fail(Code::kNoMoreValues,
                Msg() << text::quoted(node->name) << L" has no value at or after the tuple");
  // The caller's tuple is overwritten with the row found.
  std::copy_n(found.begin(), dimension, tuple);
  writeValue(node, payload, *value);
  // Moves the cursor so a following Next returns the row after the one found.
  advance(h->cursor, found.data(), dimension);
  return 1;
}

template <class C>
int VeltoValueNext(int handle, int* tuple, EngineValueT<C>* value) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Handle* h = findHandle(e, handle, HandleKind::kIdentifier);
  if (h == nullptr || !holdsData(h->node)) return 0;
  const Node* node = h->node;
  const int dimension = dimensionOf(node);
  if (tuple == nullptr && dimension > 0) return nullArgument(L"tuple");
  if (value == nullptr) return nullArgument(L"value");
  if (!textSlotUsable(node, *value)) return 0;
  std::array<int32_t, kMaxDimension> row{};
  uint64_t payload = 0;
  // One row into local scratch; the payload is a single uint64, so its stride is its size.
  if (readAfter(node, h->cursor, 1, row.data(), &payload, sizeof payload) == 0) {
    return fail(Code::kNoMoreValues, Msg() << L"no further value of " << text::quoted(node->name));
  }
  std::copy_n(row.begin(), dimension, tuple);
  writeValue(node, payload, *value);
  advance(h->cursor, row.data(), dimension);
  return 1;
}

template <class C>
int VeltoValueNextMulti(int handle, int* count, int* tuples, EngineValueT<C>* values) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // Read before any check so the log line can show it even when the call fails.
  const int asked = count != nullptr ? *count : 0;
  int delivered = 0;
  // Running the body as a lambda lets every return path reach the single log line below.
  const int status = [&]() -> int {
    Handle* h = findHandle(e, handle, HandleKind::kIdentifier);
    if (h == nullptr || !holdsData(h->node)) return 0;
    if (count == nullptr) return nullArgument(L"count");
    if (asked < 0) return negativeCount(L"count", asked);
    // Asking for none succeeds without touching tuples or values, even when they are null.
    if (asked == 0) return 1;
    const Node* node = h->node;
    const int dimension = dimensionOf(node);
    if (tuples == nullptr && dimension > 0) return nullArgument(L"tuples");
    if (values == nullptr) return nullArgument(L"values");
    size_t k = 0;
    if (storageOf(node) != 4) {
      // Payload bits go straight into each record's integer field, one record apart.
      k = readAfter(node, h->cursor, static_cast<size_t>(asked), tuples, &values[0].integer,
                    sizeof(EngineValueT<C>));
      // The cursor moves past the last of the k rows delivered.
      if (k > 0) advance(h->cursor, tuples + (k - 1) * static_cast<size_t>(dimension), dimension);
    } else {
      // Texts: every slot that will be written is checked before anything is. The scratch rows
      // are sized by what the identifier holds, not by what the caller asks for.
      const size_t room = std::min(static_cast<size_t>(asked), node->values->rows->size());
      // Example: asked 1000, 3 rows held, dimension 2 gives room 3, 6 tuple units and 3 slots. The
      // max keeps the buffer non-empty when room or dimension is 0.
      std::vector<int32_t> rowTuples(std::max<size_t>(room, 1) * static_cast<size_t>(std::max(dimension, 1)));
      std::vector<uint64_t> slots(room);
      k = readAfter(node, h->cursor, slots.size(), rowTuples.data(), slots.data(), sizeof(uint64_t));
      for (size_t r = 0; r < k; ++r) {
        // Checked after reading into scratch but before any record, tuple or cursor changes, so a
        // failure leaves all of them as they were.
        if (!text::outputUsable(&values[r].string)) return nullArgument(L"values[].text");
      }
      for (size_t r = 0; r < k; ++r) text::output(values[r].string, node->values->texts.get(slots[r]));
      if (dimension > 0) std::copy_n(rowTuples.begin(), k * static_cast<size_t>(dimension), tuples);
      if (k > 0) advance(h->cursor, rowTuples.data() + (k - 1) * static_cast<size_t>(dimension), dimension);
    }
    // *count is written only on success, so a failing call leaves the caller's count as it was.
    delivered = static_cast<int>(k);
    *count = delivered;
    return 1;
  }();
  if (calllog::enabled()) {
    calllog::Line("VeltoValueNextMulti")
        .add("handle", handle)
        .add("asked", asked)
        .add("delivered", delivered)
        .commit();
  }
  return status;
}

template <class C>
int VeltoValueRetrieve(int handle, int* tuple, EngineValueT<C>* value) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  logTuple<C>("VeltoValueRetrieve", handle, tuple, loggedDimension(e, handle));
  Node* node = handleNode(e, handle);
  if (node == nullptr || !holdsData(node)) return 0;
  const int dimension = dimensionOf(node);
  if (tuple == nullptr && dimension > 0) return nullArgument(L"tuple");
  if (value == nullptr) return nullArgument(L"value");
  if (!textSlotUsable(node, *value)) return 0;
  // Retrieve needs an exact tuple, reports kOutsideIndex otherwise and never moves the cursor.
  if (!data::checkTuple(node, tuple, Code::kOutsideIndex)) return 0;
  if (storageOf(node) == 4) {
    text::output(value->string, data::textAt(node, tuple));
  } else {
    const uint64_t bits = data::bitsAt(node, tuple);
    std::memcpy(&value->integer, &bits, sizeof bits);
  }
  return 1;
}

template <class C>
int VeltoValueAssign(int handle, int* tuple, EngineValueT<C>* value) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  logTuple<C>("VeltoValueAssign", handle, tuple, loggedDimension(e, handle));
  Node* node = handleNode(e, handle);
  if (node == nullptr || !holdsData(node)) return 0;
  const int dimension = dimensionOf(node);
  if (tuple == nullptr && dimension > 0) return nullArgument(L"tuple");
  if (value == nullptr) return nullArgument(L"value");
  if (!textInputUsable(node, *value)) return 0;
  // The datum follows the identifier's storage, and data::assign's result becomes the status.
  return data::assign(*e.project, node, tuple, datumOf(node, *value)) ? 1 : 0;
}

template <class C>
int VeltoValueAssignMulti(int handle, int count, int* tuples, EngineValueT<C>* values) {
  // Logged before the lock and before any check, so every call appears with its handle and count.
  if (calllog::enabled())
    calllog::Line("VeltoValueAssignMulti").add("handle", handle).add("count", count).commit();
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr || !holdsData(node)) return 0;
  if (count < 0) return negativeCount(L"count", count);
  if (count == 0) return 1;
  const int dimension = dimensionOf(node);
  if (tuples == nullptr && dimension > 0) return nullArgument(L"tuples");
  if (values == nullptr) return nullArgument(L"values");
  // Set-like identifiers skip the read-only check.
  if (!isSetLike(node) && isReadOnly(node))
    return fail(Code::kReadOnly, Msg() << text::quoted(node->name) << L" is read-only");
  const auto rows = static_cast<size_t>(count);
  const auto stride = static_cast<size_t>(dimension);
  const bool texts = storageOf(node) == 4;
  // All rows are checked first, so a bad row stores nothing.
  for (size_t r = 0; r < rows; ++r) {
    // Tuples are packed `dimension` units apart: with dimension 2, row 3 starts at tuples + 6.
    const int32_t* tuple = tuples + r * stride;
    if (!data::checkTuple(node, tuple, Code::kBadElement)) return 0;
    if (texts) {
      if (!textInputUsable(node, values[r])) return 0;
    } else if (isSetLike(node)) {
      // Set-like rows are checked as a member and its integer value.
      if (!data::checkMembership(node, tuple[0], values[r].integer)) return 0;
    } else {
      uint64_t bits = 0;
      std::memcpy(&bits, &values[r].integer, sizeof bits);
      // Other rows are checked as the raw bits that will be stored.
      if (!data::acceptBits(node, bits)) return 0;
    }
  }
  Project& project = *e.project;
  for (size_t r = 0; r < rows; ++r) {
    const int32_t* tuple = tuples + r * stride;
    if (texts) {
      // Texts are stored without going through the project; the other rows take it.
      data::storeText(node, tuple, text::inputRecord(values[r].string));
    } else {
      uint64_t bits = 0;
      std::memcpy(&bits, &values[r].integer, sizeof bits);
      data::storeBits(project, node, tuple, bits);
    }
  }
  return 1;
}

int VeltoValueDoubleToMapval(double value, void* mapval) {
  (void)value;
  return mapval != nullptr ? 1 : nullArgument(L"mapval");
}

int VeltoValueMapvalToDouble(int mapval, void* value) {
  (void)mapval;
  return value != nullptr ? 1 : nullArgument(L"value");
}

#define STANDIN_INSTANTIATE(C)                                            \
  template int VeltoValueSearch<C>(int, int*, EngineValueT<C>*);          \
  template int VeltoValueNext<C>(int, int*, EngineValueT<C>*);            \
  template int VeltoValueNextMulti<C>(int, int*, int*, EngineValueT<C>*); \
  template int VeltoValueRetrieve<C>(int, int*, EngineValueT<C>*);        \
  template int VeltoValueAssign<C>(int, int*, EngineValueT<C>*);          \
  template int VeltoValueAssignMulti<C>(int, int, int*, EngineValueT<C>*);
// Every value entry point is instantiated for both char and wchar_t records.
STANDIN_INSTANTIATE(char)
STANDIN_INSTANTIATE(wchar_t)
#undef STANDIN_INSTANTIATE

}  // namespace standin
