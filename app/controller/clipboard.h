#pragma once
// The system clipboard's text, on the GUI thread.
#include <optional>
#include <string>
#include <string_view>

namespace vorn::app {

// Nothing when the clipboard holds no text.
std::optional<std::string> read_clipboard_text();
void write_clipboard_text(std::string_view text);

}  // namespace vorn::app
