#pragma once
// Deleting the index from the settings: the index is emptied and rebuilt from the watched
// folders, while the user's own lists (pins, favourites, history) and the settings stay as they
// are. The window returns to the state of an empty index with the toast "Index cleared".
#include <string_view>

namespace vorn::app {

class Controller;
class WindowState;

inline constexpr std::string_view kIndexClearedToast = "Index cleared";
inline constexpr std::string_view kIndexClearFailedToast = "Could not clear index: ";

// The window's counters and lists that describe indexed content, back to an empty index.
void reset_index_properties(WindowState& state);

// The handler of "Delete and rebuild": resets search and viewer, then clears the index off the
// GUI thread and reports back.
void delete_index(Controller& controller);

}  // namespace vorn::app
