#include "engine_api.h"

namespace enginetest {

std::vector<std::string> Hooks::logLines() const {
  std::vector<std::string> lines;
  const int count = LogSize();
  for (int index = 0; index < count; ++index) {
    char probe[1] = {};
    const int size = LogLine(index, probe, 0);
    std::string line(size > 0 ? static_cast<size_t>(size) : 0U, '\0');
    if (size > 0) LogLine(index, line.data(), size);
    if (!line.empty()) line.pop_back();  // the terminator
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace enginetest
