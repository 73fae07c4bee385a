#include "browser/bridge/written_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace tov::browser {

namespace {

int contrast(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

bool stands_out(Rgb a, Rgb b) { return contrast(a, b) >= kInkContrast; }

bool same_piece(const ViewPixels& a, const ViewPixels& b) {
  const auto whole = [](const PixelImage& i) {
    return i.width > 0 && i.height > 0 &&
           i.pixels.size() == static_cast<std::size_t>(i.width) * static_cast<std::size_t>(i.height);
  };
  return whole(a.image) && whole(b.image) && a.image.width == b.image.width &&
         a.image.height == b.image.height && a.scale == b.scale && a.left == b.left &&
         a.top == b.top && a.scale > 0;
}

// The field's inside in the pieces' pixels, cut to them.
struct Inside {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Inside inside_of(const ViewPixels& piece, const PageRect& box) {
  const double s = piece.scale;
  const int w = piece.image.width;
  const int h = piece.image.height;
  Inside in;
  in.x0 = std::clamp(static_cast<int>(std::ceil(box.left * s - piece.left)), 0, w);
  in.y0 = std::clamp(static_cast<int>(std::ceil(box.top * s - piece.top)), 0, h);
  in.x1 = std::clamp(static_cast<int>(std::floor((box.left + box.width) * s - piece.left)), in.x0, w);
  in.y1 = std::clamp(static_cast<int>(std::floor((box.top + box.height) * s - piece.top)), in.y0, h);
  return in;
}

// What the proof's letters marked inside the field: the pixels that differ from both blank
// renderings where those two agree. Columns and rows of the piece.
struct Marks {
  std::vector<bool> columns;
  std::vector<bool> rows;
  int changed_ground_columns = 0;
  int column_count() const { return static_cast<int>(std::count(columns.begin(), columns.end(), true)); }
  int row_count() const { return static_cast<int>(std::count(rows.begin(), rows.end(), true)); }
};

Marks marks_of(const ProofPieces& p, const Inside& in) {
  Marks m;
  m.columns.assign(static_cast<std::size_t>(p.blank.image.width), false);
  m.rows.assign(static_cast<std::size_t>(p.blank.image.height), false);
  for (int x = in.x0; x < in.x1; ++x) {
    bool ground_changed = false;
    for (int y = in.y0; y < in.y1; ++y) {
      const Rgb before = p.blank.image.at(x, y);
      const Rgb with = p.ink.image.at(x, y);
      const Rgb after = p.blank_again.image.at(x, y);
      if (stands_out(before, after)) {
        ground_changed = true;
        continue;
      }
      if (!stands_out(before, with) || !stands_out(after, with)) continue;
      m.columns[static_cast<std::size_t>(x)] = true;
      m.rows[static_cast<std::size_t>(y)] = true;
    }
    if (ground_changed) ++m.changed_ground_columns;
  }
  return m;
}

bool pieces_fit(const ProofPieces& p, const WrittenField& field) {
  return same_piece(p.blank, p.ink) && same_piece(p.blank, p.blank_again) && field.font > 0 &&
         field.box.width > 0 && field.box.height > 0;
}

// The colour most of the field's inside has.
Rgb ground_of(const ViewPixels& piece, const Inside& in) {
  std::map<std::uint32_t, int> counts;
  for (int y = in.y0; y < in.y1; ++y) {
    for (int x = in.x0; x < in.x1; ++x) {
      const Rgb c = piece.image.at(x, y);
      ++counts[(std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b];
    }
  }
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  if (most == counts.end()) return Rgb{};
  return Rgb{static_cast<std::uint8_t>(most->first >> 16), static_cast<std::uint8_t>(most->first >> 8),
             static_cast<std::uint8_t>(most->first)};
}

}  // namespace

TextSight judge_written_text(const ProofPieces& pieces, const WrittenField& field) {
  if (!pieces_fit(pieces, field)) return TextSight::Unseen;
  const Inside in = inside_of(pieces.blank, field.box);
  if (in.empty()) return TextSight::Unseen;
  const double s = pieces.blank.scale;
  const double font = field.font * s;
  const Marks marks = marks_of(pieces, in);
  // A ground that changes by itself shows nothing of what is written over it.
  if (marks.changed_ground_columns > std::max(2.0, kSteadyGroundEms * font)) return TextSight::Unseen;
  const double wide = std::min(kInkWidthEms * font, kInkWidthShare * field.box.width * s);
  const double high = std::max(2.0, kInkHeightEms * font);
  return marks.column_count() >= wide && marks.row_count() >= high ? TextSight::Plain
                                                                   : TextSight::Unseen;
}

TextSight judge_written_login(const ProofPieces& pieces, const ViewPixels& filled,
                              const WrittenField& field) {
  if (!pieces_fit(pieces, field) || !same_piece(pieces.blank, filled) || !field.text ||
      !(field.text->end >= field.text->start)) {
    return TextSight::Unseen;
  }
  const Inside in = inside_of(pieces.blank, field.box);
  if (in.empty()) return TextSight::Unseen;
  const double s = pieces.blank.scale;
  const double font = field.font * s;
  // The line the field draws its text on: where the proof's letters stood, a little taller.
  const Marks marks = marks_of(pieces, in);
  const auto first = std::find(marks.rows.begin(), marks.rows.end(), true);
  if (first == marks.rows.end()) return TextSight::Unseen;
  const auto last = std::find(marks.rows.rbegin(), marks.rows.rend(), true);
  const int margin = static_cast<int>(std::ceil(0.2 * font));
  const int top = std::max(in.y0, static_cast<int>(first - marks.rows.begin()) - margin);
  const int bottom =
      std::min(in.y1, static_cast<int>(marks.rows.rend() - last) + margin);
  // Where the written text should stand, with room for a measure a little off and the caret.
  const double span = (field.text->end - field.text->start) * s;
  const double room = 0.5 * font + 0.15 * span + 2;
  const double from = field.text->start * s - pieces.blank.left - room;
  const double to = field.text->end * s - pieces.blank.left + room;
  const Rgb ground = ground_of(pieces.blank_again, in);
  const Rgb ground_now = ground_of(filled, in);
  int marked = 0;
  int added_elsewhere = 0;
  for (int x = in.x0; x < in.x1; ++x) {
    const bool on_text = x >= from && x < to;
    bool changed = false;
    bool added = false;
    for (int y = top; y < bottom; ++y) {
      const Rgb was = pieces.blank_again.image.at(x, y);
      const Rgb now = filled.image.at(x, y);
      if (!stands_out(was, now)) continue;
      changed = true;
      // Drawn over the ground where the field showed its bare ground: something new there, not
      // a label of the page's moving away, nor a tint the field takes with its value.
      if (!stands_out(was, ground) && stands_out(now, ground_now)) added = true;
    }
    if (on_text && changed) ++marked;
    if (!on_text && added) ++added_elsewhere;
  }
  // The text marks a good part of its span (a caret alone does not), and nothing new stands beside
  // it but a caret.
  const double wanted = std::max(3.0, std::min(0.2 * span, 0.6 * font));
  const double allowed = std::max(2.0, 0.3 * font);
  return marked >= wanted && added_elsewhere <= allowed ? TextSight::Plain : TextSight::Unseen;
}

}  // namespace tov::browser
