#pragma once
// The clips window's cards: pictures floated from a selection, each with the page it came from
// and its place in the window. The window is always exactly as large as its cards.
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/controller/viewer/viewer_stage.h"

namespace vorn::app {

struct ClipRect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

inline constexpr float kMinClipWidth = 132;
inline constexpr float kMinClipHeight = 56;
inline constexpr float kClipSnap = 24;

// A card never smaller than the selection on screen, nor than 132 x 56.
ClipRect grown_clip_size(float width, float height);
// First card at (0, 0); later ones below the last, right edges aligned.
ClipRect place_clip(const std::vector<ClipRect>& clips, float width, float height);

struct ClipsWindowFit {
  float shift_x = 0, shift_y = 0;  // the cards moved by (-shift_x, -shift_y)
  int width = 0, height = 0;       // the window's new size, logical pixels
};
// Moves the cards so their bounding box starts at (0, 0); NaN coordinates are ignored.
ClipsWindowFit fit_clips(std::vector<ClipRect>& clips);
// The card at `index` moved to (x, y), snapped to the edges of cards within 24 px.
ClipRect snap_clip(const std::vector<ClipRect>& clips, std::size_t index, float x, float y);

// The window side of the board (the clips window in the app, a recorder in tests).
class ClipsWindow {
 public:
  virtual ~ClipsWindow() = default;
  virtual void insert_clip(int index, const QImage& image, const QString& label,
                           const ClipRect& rect) = 0;
  virtual void remove_clip(int index) = 0;
  virtual void set_clip_rect(int index, const ClipRect& rect) = 0;
  virtual void resize(int width, int height) = 0;
  // Moves the window by logical pixels (the cards stay where they were on screen).
  virtual void move_by(float dx, float dy) = 0;
  // Shows the window with its top-left corner over that point of the main window.
  virtual void show_over(float x, float y) = 0;
  virtual void hide() = 0;
};

// The clips window's state: its cards and what they came from. Not the system clipboard, which
// app/controller/clipboard.h reads and writes; the names differ only in case.
class ClipBoard {
 public:
  explicit ClipBoard(ClipsWindow& window) : window_(window) {}

  // Adds a card for the floated picture; the first card shows the window over the selection.
  void add(const PreviewRequest& request, const QImage& image, float x, float y, float width,
           float height);
  void remove(int index);
  void move(int index, float x, float y);
  void resize(int index, float width, float height);
  std::optional<PreviewRequest> request(int index) const;
  std::size_t size() const { return clips_.size(); }
  std::vector<ClipRect> rects() const;

 private:
  void fit_clips_window_to_content();
  struct ClipRecord {
    PreviewRequest request;
    ClipRect rect;
  };
  ClipsWindow& window_;
  std::vector<ClipRecord> clips_;
};

}  // namespace vorn::app
