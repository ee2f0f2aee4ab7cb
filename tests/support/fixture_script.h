#pragma once
// The model generators under tests/fixtures, run from a test program.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::testing {

// Runs a model generator of tests/fixtures (`script` relative to that folder) with `arguments`;
// true when it succeeded. Debian's python3-onnx belongs to the system interpreter.
inline bool run_fixture_script(std::string_view script, const std::vector<std::string>& arguments) {
  const std::string python =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const auto quoted = [](std::string_view text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  std::string command =
      python + " " +
      quoted(std::string(VORN_SOURCE_DIR) + "/tests/fixtures/" + std::string(script));
  for (const std::string& argument : arguments) command += " " + quoted(argument);
  return std::system(command.c_str()) == 0;
}

}  // namespace vorn::testing
