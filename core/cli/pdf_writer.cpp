#include "core/cli/pdf_writer.h"

#include <fmt/format.h>

namespace vorn::cli::pdf {

std::string name(std::string_view text) { return "/" + std::string(text); }

std::string literal(std::string_view text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out + ")";
}

std::string ref(int object) { return fmt::format("{} 0 R", object); }

std::string array(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    out += items[i];
  }
  return out + "]";
}

std::string dict(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out = "<<";
  for (const auto& [key, value] : entries) out += " /" + key + " " + value;
  return out + " >>";
}

std::string encode_content(const std::vector<Operation>& operations) {
  std::string out;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    if (i) out += '\n';
    for (const std::string& operand : operations[i].operands) out += operand + " ";
    out += operations[i].op;
  }
  return out;
}

int Document::add(std::string value) {
  objects_.push_back(std::move(value));
  return static_cast<int>(objects_.size());
}

int Document::add_stream(std::vector<std::pair<std::string, std::string>> entries,
                         std::string data) {
  entries.emplace_back("Length", std::to_string(data.size()));
  std::string body = dict(entries) + "\nstream\n";
  body += data;
  body += "\nendstream";
  return add(std::move(body));
}

std::string Document::save() const {
  // The binary comment marks the file as binary for tools that guess.
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  offsets.reserve(objects_.size());
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n", i + 1);
    out += objects_[i];
    out += "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects_.size() + 1);
  for (std::size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
  std::vector<std::pair<std::string, std::string>> trailer = {
      {"Size", std::to_string(objects_.size() + 1)}};
  if (root_) trailer.emplace_back("Root", ref(root_));
  if (info_) trailer.emplace_back("Info", ref(info_));
  out += "trailer\n" + dict(trailer) + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace vorn::cli::pdf
