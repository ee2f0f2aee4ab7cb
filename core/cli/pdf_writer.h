#pragma once
// A small PDF 1.4 writer for the documents the command-line modes make themselves: objects are
// added in order (numbers from 1, generation 0), streams are stored without a filter, and the
// file ends with a classic cross-reference table.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::cli::pdf {

// Values in PDF syntax.
std::string name(std::string_view text);     // "/F1"
std::string literal(std::string_view text);  // "(text)", with \, ( and ) escaped
std::string ref(int object);                 // "5 0 R"
std::string array(const std::vector<std::string>& items);
// Keys are written in the order given.
std::string dict(const std::vector<std::pair<std::string, std::string>>& entries);

// One content-stream operation: its operands, then the operator.
struct Operation {
  std::vector<std::string> operands;
  std::string op;
};

// One operation a line, operands and operator separated by single spaces, no line feed after
// the last.
std::string encode_content(const std::vector<Operation>& operations);

class Document {
 public:
  // Returns the new object's number.
  int add(std::string value);
  // A stream whose dictionary holds `entries` and then its Length.
  int add_stream(std::vector<std::pair<std::string, std::string>> entries, std::string data);
  void set_root(int object) { root_ = object; }
  void set_info(int object) { info_ = object; }
  // The whole file.
  std::string save() const;

 private:
  std::vector<std::string> objects_;
  int root_ = 0;
  int info_ = 0;
};

}  // namespace vorn::cli::pdf
