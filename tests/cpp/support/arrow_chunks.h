// Arrow arrays for tests, built value by value with Arrow's own builders; nullopt is a null.
#pragma once

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace standin_test {

using Chunk = std::shared_ptr<arrow::Array>;

template <class Builder, class Value>
Chunk chunkOf(const std::shared_ptr<arrow::DataType>& type, const std::vector<std::optional<Value>>& values) {
  Builder builder(type, arrow::default_memory_pool());
  for (const std::optional<Value>& value : values) {
    const arrow::Status status = value ? builder.Append(*value) : builder.AppendNull();
    EXPECT_TRUE(status.ok()) << status.ToString();
  }
  Chunk chunk;
  const arrow::Status status = builder.Finish(&chunk);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return chunk;
}

}  // namespace standin_test
