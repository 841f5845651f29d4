// Reading many rows in one call gives what the row getters give, row for row: across chunks, in
// sliced chunks, for nulls, empty values and rows past the end; kinds without the value refuse the
// call and leave everything as it was.
#include <arrow/api.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arrow4cxx/readable_column.h"
#include "arrow_chunks.h"

namespace {

using standin_test::Chunk;
using standin_test::chunkOf;
using Table = std::shared_ptr<arrow::Table>;

Table tableOf(const std::shared_ptr<arrow::DataType>& type, std::vector<Chunk> chunks) {
  auto column = arrow::ChunkedArray::Make(std::move(chunks), type);
  EXPECT_TRUE(column.ok()) << column.status().ToString();
  return arrow::Table::Make(arrow::schema({arrow::field("c", type)}), {*column});
}

// Eleven rows in three chunks: one with a null and an empty value, a slice whose validity bits
// start inside a byte, and one without nulls.
template <class Builder>
Table textTable(const std::shared_ptr<arrow::DataType>& type) {
  using Text = std::optional<std::string>;
  const Chunk first = chunkOf<Builder, std::string>(type, {Text("a"), std::nullopt, Text(""), Text("dd")});
  const Chunk wide = chunkOf<Builder, std::string>(
      type, {Text("x0"), std::nullopt, Text("x2"), Text("x3"), std::nullopt, Text("a label of some length")});
  const Chunk last = chunkOf<Builder, std::string>(type, {Text("z"), Text("zz")});
  return tableOf(type, {first, wide->Slice(1, 5), last});
}

template <class Builder, class Value>
Table realTable(const std::shared_ptr<arrow::DataType>& type) {
  using Real = std::optional<Value>;
  const Chunk first = chunkOf<Builder, Value>(type, {Real(1.5), std::nullopt, Real(-0.0), Real(3)});
  const Chunk wide =
      chunkOf<Builder, Value>(type, {Real(9), Real(2.25), std::nullopt, Real(-4), std::nullopt, Real(8)});
  const Chunk last = chunkOf<Builder, Value>(type, {std::nullopt, Real(1e30)});
  return tableOf(type, {first, wide->Slice(1, 5), last});
}

// (first row, row count): within the first chunk, across each boundary, every row at once, and
// past the end.
const std::vector<std::pair<std::int64_t, std::int32_t>> kWindows = {
    {0, 3}, {2, 5}, {0, 11}, {8, 6}, {11, 2}};

std::string windowName(std::int64_t start, std::int32_t count) {
  return "rows " + std::to_string(start) + " + " + std::to_string(count);
}

template <class Reader>
void expectStringsAsRows(const Table& table) {
  for (const auto& [start, count] : kWindows) {
    SCOPED_TRACE(windowName(start, count));
    Reader batch(table, 0);
    Reader single(table, 0);
    std::vector<std::string_view> views(static_cast<std::size_t>(count), std::string_view("untouched"));
    ASSERT_TRUE(batch.getStrings(start, count, views.data()));
    for (std::int32_t i = 0; i < count; ++i) {
      const char* data = nullptr;
      const std::int32_t length = single.getString(start + i, data);
      const std::string_view view = views[static_cast<std::size_t>(i)];
      if (length > 0) {
        EXPECT_EQ(view.data(), data) << "row " << start + i;  // inside the table, not a copy
        EXPECT_EQ(view.size(), static_cast<std::size_t>(length)) << "row " << start + i;
      } else {
        EXPECT_TRUE(view.empty()) << "row " << start + i;
      }
    }
    EXPECT_EQ(batch.getErrorText(), "");
  }
}

template <class Reader>
void expectDoublesAsRows(const Table& table) {
  for (const auto& [start, count] : kWindows) {
    SCOPED_TRACE(windowName(start, count));
    Reader batch(table, 0);
    Reader single(table, 0);
    std::vector<double> values(static_cast<std::size_t>(count), 77.0);
    auto flags = std::make_unique<bool[]>(static_cast<std::size_t>(count));
    ASSERT_TRUE(batch.getDoubles(start, count, values.data(), flags.get()));
    for (std::int32_t i = 0; i < count; ++i) {
      double value = 0;
      const bool got = single.getDouble(start + i, value);
      EXPECT_EQ(flags[static_cast<std::size_t>(i)], got) << "row " << start + i;
      EXPECT_EQ(values[static_cast<std::size_t>(i)], value) << "row " << start + i;
    }
    EXPECT_EQ(batch.getErrorText(), "");
  }
}

TEST(BatchReads, StringsAsTheRowGetterGivesThem) {
  expectStringsAsRows<arrow4cxx::ReadableColumnString>(textTable<arrow::StringBuilder>(arrow::utf8()));
}

TEST(BatchReads, LargeStringsAsTheRowGetterGivesThem) {
  expectStringsAsRows<arrow4cxx::ReadableColumnLargeString>(
      textTable<arrow::LargeStringBuilder>(arrow::large_utf8()));
}

TEST(BatchReads, DoublesAsTheRowGetterGivesThem) {
  expectDoublesAsRows<arrow4cxx::ReadableColumnDouble>(
      realTable<arrow::DoubleBuilder, double>(arrow::float64()));
}

TEST(BatchReads, FloatsAsTheRowGetterGivesThem) {
  expectDoublesAsRows<arrow4cxx::ReadableColumnFloat>(
      realTable<arrow::FloatBuilder, float>(arrow::float32()));
}

// A batch moves the reader on like the rows it covers: a later row getter goes on from there.
TEST(BatchReads, RowGettersGoOnAfterABatch) {
  arrow4cxx::ReadableColumnString reader(textTable<arrow::StringBuilder>(arrow::utf8()), 0);
  std::vector<std::string_view> views(6);
  ASSERT_TRUE(reader.getStrings(0, 6, views.data()));
  const char* data = nullptr;
  ASSERT_EQ(reader.getString(6, data), 2);
  EXPECT_EQ(std::string_view(data, 2), "x3");
}

TEST(BatchReads, KindsWithoutTheValueRefuseAndTouchNothing) {
  const Table integers =
      tableOf(arrow::int64(), {chunkOf<arrow::Int64Builder, std::int64_t>(arrow::int64(), {1, 2})});
  arrow4cxx::ReadableColumnInt64 reader(integers, 0);
  std::string_view view("untouched");
  double value = 5;
  bool read = true;
  EXPECT_FALSE(reader.getStrings(0, 1, &view));
  EXPECT_FALSE(reader.getDoubles(0, 1, &value, &read));
  EXPECT_EQ(view, "untouched");
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(read);
  EXPECT_EQ(reader.getErrorText(), "");
  // The reader has not moved: its rows are still there.
  std::int64_t first = 0;
  ASSERT_TRUE(reader.getInt(0, first));
  EXPECT_EQ(first, 1);

  arrow4cxx::ReadableColumnString text(textTable<arrow::StringBuilder>(arrow::utf8()), 0);
  EXPECT_FALSE(text.getDoubles(0, 1, &value, &read));
  EXPECT_EQ(text.getErrorText(), "");
  arrow4cxx::ReadableColumn none;
  EXPECT_FALSE(none.getStrings(0, 1, &view));
  EXPECT_FALSE(none.getDoubles(0, 1, &value, &read));
  EXPECT_EQ(none.getErrorText(), "");
}

}  // namespace
