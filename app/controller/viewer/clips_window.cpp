#include "app/controller/viewer/clips_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text/text_functions.h"

namespace vorn::app {

namespace {

float finite_or(float value, float fallback) { return std::isnan(value) ? fallback : value; }

// Of the candidates within 24 px of `wanted`, the nearest; the first of equals. Else `wanted`.
float snap_axis(float wanted, const std::vector<float>& candidates) {
  float best = wanted;
  float best_distance = std::numeric_limits<float>::infinity();
  for (float candidate : candidates) {
    const float distance = std::fabs(candidate - wanted);
    if (distance <= kClipSnap && distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

ClipRect grown_clip_size(float width, float height) {
  const float w = std::max(finite_or(width, 1.0f), 1.0f);
  const float h = std::max(finite_or(height, 1.0f), 1.0f);
  const float k = std::max({kMinClipWidth / w, kMinClipHeight / h, 1.0f});
  return {0, 0, w * k, h * k};
}

ClipRect place_clip(const std::vector<ClipRect>& clips, float width, float height) {
  if (clips.empty()) return {0, 0, width, height};
  const ClipRect& last = clips.back();
  return {last.x + last.width - width, last.y + last.height, width, height};
}

ClipsWindowFit fit_clips(std::vector<ClipRect>& clips) {
  ClipsWindowFit fit;
  if (clips.empty()) return fit;
  float min_x = std::numeric_limits<float>::infinity();
  float min_y = min_x;
  float max_x = -min_x;
  float max_y = -min_x;
  for (const ClipRect& clip : clips) {
    if (!std::isnan(clip.x)) min_x = std::min(min_x, clip.x);
    if (!std::isnan(clip.y)) min_y = std::min(min_y, clip.y);
    if (!std::isnan(clip.x + clip.width)) max_x = std::max(max_x, clip.x + clip.width);
    if (!std::isnan(clip.y + clip.height)) max_y = std::max(max_y, clip.y + clip.height);
  }
  if (!std::isfinite(min_x)) min_x = 0;
  if (!std::isfinite(min_y)) min_y = 0;
  for (ClipRect& clip : clips) {
    clip.x -= min_x;
    clip.y -= min_y;
  }
  fit.shift_x = min_x;
  fit.shift_y = min_y;
  fit.width = std::isfinite(max_x) ? static_cast<int>(std::ceil(max_x - min_x)) : 0;
  fit.height = std::isfinite(max_y) ? static_cast<int>(std::ceil(max_y - min_y)) : 0;
  return fit;
}

ClipRect snap_clip(const std::vector<ClipRect>& clips, std::size_t index, float x, float y) {
  ClipRect moved = clips[index];
  const float w = moved.width;
  const float h = moved.height;
  std::vector<float> xs;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (i == index) continue;
    const ClipRect& other = clips[i];
    if (other.y < y + h + kClipSnap && y < other.y + other.height + kClipSnap) {
      xs.insert(xs.end(), {other.x, other.x + other.width, other.x - w, other.x + other.width - w});
    }
  }
  moved.x = snap_axis(x, xs);
  std::vector<float> ys;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (i == index) continue;
    const ClipRect& other = clips[i];
    if (other.x < moved.x + w + kClipSnap && moved.x < other.x + other.width + kClipSnap) {
      ys.insert(ys.end(),
                {other.y, other.y + other.height, other.y - h, other.y + other.height - h});
    }
  }
  moved.y = snap_axis(y, ys);
  return moved;
}

std::vector<ClipRect> ClipBoard::rects() const {
  std::vector<ClipRect> rects;
  for (const ClipRecord& clip : clips_) rects.push_back(clip.rect);
  return rects;
}

void ClipBoard::fit_clips_window_to_content() {
  if (clips_.empty()) {
    window_.resize(0, 0);
    return;
  }
  std::vector<ClipRect> rects = this->rects();
  const ClipsWindowFit fit = fit_clips(rects);
  for (std::size_t i = 0; i < clips_.size(); ++i) {
    if (clips_[i].rect == rects[i]) continue;
    clips_[i].rect = rects[i];
    window_.set_clip_rect(static_cast<int>(i), rects[i]);
  }
  if (fit.shift_x != 0 || fit.shift_y != 0) window_.move_by(fit.shift_x, fit.shift_y);
  window_.resize(fit.width, fit.height);
}

void ClipBoard::add(const PreviewRequest& request, const QImage& image, float x, float y,
                    float width, float height) {
  const bool first = clips_.empty();
  const ClipRect size = grown_clip_size(width, height);
  const ClipRect rect = place_clip(rects(), size.width, size.height);
  const QString label = QString::fromStdString(text::blank_control_chars(request.file_name)) +
                        QStringLiteral(", page ") + QString::number(request.page);
  window_.insert_clip(static_cast<int>(clips_.size()), image, label, rect);
  clips_.push_back({request, rect});
  fit_clips_window_to_content();
  if (first) window_.show_over(x, y);
}

void ClipBoard::remove(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= clips_.size()) return;
  clips_.erase(clips_.begin() + index);
  window_.remove_clip(index);
  if (clips_.empty()) {
    window_.hide();
    return;
  }
  fit_clips_window_to_content();
}

void ClipBoard::move(int index, float x, float y) {
  if (index < 0 || static_cast<std::size_t>(index) >= clips_.size()) return;
  const ClipRect moved = snap_clip(rects(), static_cast<std::size_t>(index), x, y);
  clips_[static_cast<std::size_t>(index)].rect = moved;
  window_.set_clip_rect(index, moved);
  fit_clips_window_to_content();
}

void ClipBoard::resize(int index, float width, float height) {
  if (index < 0 || static_cast<std::size_t>(index) >= clips_.size()) return;
  ClipRect& rect = clips_[static_cast<std::size_t>(index)].rect;
  const ClipRect size = grown_clip_size(width, height);
  rect.width = size.width;
  rect.height = size.height;
  window_.set_clip_rect(index, rect);
  fit_clips_window_to_content();
}

std::optional<PreviewRequest> ClipBoard::request(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= clips_.size()) return std::nullopt;
  return clips_[static_cast<std::size_t>(index)].request;
}

}  // namespace vorn::app
