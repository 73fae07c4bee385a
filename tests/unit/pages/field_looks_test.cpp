// The bridge's word on where a login field stands and what its styles draw there is read
// strictly: every mark the judge needs, in range, or nothing at all.
#include <gtest/gtest.h>

#include <string>

#include "browser/bridge/field_sight.h"

namespace tov::browser {
namespace {

// One look of a field, its ground, text, frame and own background as given.
std::string look(const std::string& ground = "[255,255,255]", const std::string& text = "null",
                 const std::string& frame = "[]", const std::string& own = "[255,255,255,1]") {
  // Fixed numbers for everything but ground, own, text and frame, so a test can spoil one part and
  // know the rest is good. The four border entries differ on purpose, so that a reader mixing up
  // the sides would be caught.
  return "{\"left\":10,\"top\":20,\"width\":240,\"height\":28,\"ground\":" + ground +
         ",\"own\":" + own +
         ",\"border\":[[1,208,208,208,1],[1,208,208,208,1],[2,220,53,69,0.5],[0,0,0,0,0]]"
         ",\"radius\":[14,14,14,14],\"inset\":[3,18,3,18],\"text\":" +
         text + ",\"outline\":[-2,53,132,228,0.8],\"frame\":" + frame + "}";
}
// The same look serves as anchor and password while user stays null, so one answer covers both a
// field that is there and one left out.
std::string answer(const std::string& anchor) {
  return "{\"anchor\":" + anchor + ",\"user\":null,\"password\":" + anchor + "}";
}

TEST(FieldLooks, AFieldsMarksAreReadWhole) {
  // A frame line is written as left, top, right, bottom, then red, green, blue and alpha: here the
  // bottom is 61 and the alpha 0.42, as checked at the end.
  const auto looks =
      read_looks(answer(look("[255,255,255]", "[33,37,41,1]", "[[0,60,300,61,0,0,0,0.42]]")));
  ASSERT_TRUE(looks);
  ASSERT_TRUE(looks->anchor && looks->password);
  EXPECT_FALSE(looks->username);
  const FieldMarks& m = looks->anchor->marks;
  EXPECT_EQ(m.ground, (Rgb{255, 255, 255}));
  EXPECT_DOUBLE_EQ(m.own.alpha, 1);
  EXPECT_DOUBLE_EQ(m.border_widths[2], 2);
  EXPECT_EQ(m.borders[2].colour, (Rgb{220, 53, 69}));
  EXPECT_DOUBLE_EQ(m.borders[2].alpha, 0.5);
  EXPECT_DOUBLE_EQ(m.border_widths[3], 0);
  EXPECT_DOUBLE_EQ(m.radii[0], 14);
  EXPECT_DOUBLE_EQ(m.insets[1], 18);
  ASSERT_TRUE(m.text);
  EXPECT_EQ(m.text->colour, (Rgb{33, 37, 41}));
  ASSERT_TRUE(m.outline);
  // The outline array starts with its offset, which may be negative, unlike the widths beside it;
  // colour and alpha follow.
  EXPECT_DOUBLE_EQ(m.outline_offset, -2);
  ASSERT_EQ(m.frame.size(), 1u);
  EXPECT_DOUBLE_EQ(m.frame[0].bottom, 61);
  EXPECT_DOUBLE_EQ(m.frame[0].paint.alpha, 0.42);
}

TEST(FieldLooks, AGroundThePicturesShowThroughIsNone) {
  // A null ground is a valid answer and must not fail the whole read: the field's own translucent
  // background still comes through.
  const auto looks = read_looks(answer(look("null", "null", "[]", "[255,255,255,0.15]")));
  ASSERT_TRUE(looks && looks->anchor);
  EXPECT_FALSE(looks->anchor->marks.ground);
  EXPECT_DOUBLE_EQ(looks->anchor->marks.own.alpha, 0.15);
}

TEST(FieldLooks, AnythingMalformedIsNoAnswer) {
  // Each of the nine lines is well formed, so only their number can make the answer fail.
  std::string nine_lines = "[";
  for (int i = 0; i < 9; ++i) nine_lines += std::string(i ? "," : "") + "[0,60,300,61,0,0,0,1]";
  nine_lines += "]";
  // Each entry breaks one rule: channel or alpha out of range, too few numbers, a line whose right
  // lies before its left, too many lines, null for a list, an unknown key, and a bare place
  // without its marks.
  const std::string bad[] = {
      answer(look("[256,255,255]")),
      answer(look("[255,255]")),
      answer(look("[255,255,255]", "[0,0,0,1.5]")),
      answer(look("[255,255,255]", "[0,0,0]")),
      answer(look("[255,255,255]", "null", "[[300,60,0,61,0,0,0,1]]")),
      answer(look("[255,255,255]", "null", "[[0,60,300,61,0,0,0]]")),
      answer(look("[255,255,255]", "null", nine_lines)),
      answer(look("[255,255,255]", "null", "null")),
      answer(look("[255,255,255]", "null", "[]", "[255,255,255,-1]")),
      answer(look().substr(0, look().size() - 1) + ",\"more\":1}"),
      answer("{\"left\":10,\"top\":20,\"width\":240,\"height\":28,\"ground\":[255,255,255]}"),
  };
  // The text is printed on failure, since the entries have no names.
  for (const std::string& text : bad) EXPECT_FALSE(read_looks(text)) << text;
}

}  // namespace
}  // namespace tov::browser
