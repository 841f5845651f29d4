// Build-time tool: copies a binary file, replacing every occurrence of one text by another of the
// same length, so that offsets and sizes in the file stay as they were.
//   replace_text <input> <output> <from> <to>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: replace_text <input> <output> <from> <to>\n");
    return 2;
  }
  const std::string_view from = argv[3];
  const std::string_view to = argv[4];
  if (from.empty() || from.size() != to.size()) {
    std::fprintf(stderr, "replace_text: '%s' and '%s' must be non-empty and of equal length\n", argv[3],
                 argv[4]);
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  if (!input) {
    std::fprintf(stderr, "replace_text: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  std::size_t replaced = 0;
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
    bytes.replace(at, from.size(), to);
    ++replaced;
  }
  // A text that is not there means the input changed: fail rather than make a copy that tests nothing.
  if (replaced == 0) {
    std::fprintf(stderr, "replace_text: '%s' not found in %s\n", argv[3], argv[1]);
    return 1;
  }
  std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
  output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!output.flush()) {
    std::fprintf(stderr, "replace_text: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
