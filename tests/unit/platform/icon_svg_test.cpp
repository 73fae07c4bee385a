/*
 * Checks the rewriting of an SVG before it is drawn: drawable_svg gives back the text of a drawing
 * with its shapes kept and whatever would load or run taken out, or nothing if the input is
 * refused. The tests look for pieces of text in the result and do not compare it whole, so the
 * rest of its form may change freely. Removal and refusal are tested apart: an unwanted element
 * costs only itself, while a malformed document yields no drawing.
 */
#include "platform/site_icons/icon_decoder/icon_svg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tov::platform {
namespace {

std::string drawing(const std::string& inside) {
  return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 64 64'>" + inside + "</svg>";
}

// The kept texts are in the form the rewriting gives, not that of the input: attributes take
// double quotes, and an empty element gets a start tag without a slash, so <rect/> is looked for
// as <rect>. What is removed may be one attribute, as with a fill from another document whose
// element keeps its stroke, or a whole element.
TEST(IconSvgTest, ADrawingKeepsItsShapesAndLosesEverythingThatLoads) {
  struct Case {
    const char* name;
    std::string svg;
    std::vector<std::string> kept;
    std::vector<std::string> gone;
  };
  const Case cases[] = {
      {"shapes and a gradient named inside",
       drawing("<defs><linearGradient id='g'><stop offset='0' stop-color='#fff'/></linearGradient>"
               "</defs><circle cx='32' cy='32' r='30' fill='url(#g)'/>"),
       {"<circle", "fill=\"url(#g)\"", "<linearGradient id=\"g\">", "<stop"},
       {}},
      {"an embedded image",
       drawing("<image href='data:image/png;base64,AAAA'/><rect/>"),
       {"<rect"},
       {"image", "data:"}},
      {"a filter image",
       drawing("<filter id='f'><feImage xlink:href='a.png'/></filter>"),
       {"<filter"},
       {"feImage", "a.png"}},
      {"a use of another document",
       drawing("<use href='other.svg#a'/><use xlink:href='#b'/>"),
       {"<use xlink:href=\"#b\">"},
       {"other.svg"}},
      {"a paint from another document",
       drawing("<rect fill='url(other.svg#p)' stroke='red'/>"),
       {"stroke=\"red\""},
       {"other.svg"}},
      {"a url spelled with CSS escapes",
       drawing("<rect style='fill: \\75 rl(x.svg#p)'/>"),
       {"<rect"},
       {"x.svg"}},
      {"a style sheet importing another",
       drawing("<style>@import url(x.css); rect{fill:red}</style><rect/>"),
       {"<style></style>"},
       {"x.css", "@import"}},
      {"a style sheet of its own",
       drawing("<style><![CDATA[rect{fill:#0a0}]]></style><rect/>"),
       {"<style>rect{fill:#0a0}</style>"},
       {}},
      {"a prefixed image in the SVG namespace",
       "<svg xmlns='http://www.w3.org/2000/svg' xmlns:s='http://www.w3.org/2000/svg'>"
       "<s:image href='data:x'/></svg>",
       {"<svg"},
       {"image", "data:"}},
      {"an inclusion",
       drawing("<xi:include xmlns:xi='http://www.w3.org/2001/XInclude' href='x'/>"),
       {"<svg"},
       {"include"}},
      {"scripts, foreign content and handlers",
       drawing("<script>alert(1)</script><foreignObject><p>x</p></foreignObject>"
               "<rect onclick='alert(1)'/>"),
       {"<rect>"},
       {"script", "alert", "foreignObject", "onclick"}},
      {"a processing instruction and a comment",
       "<?xml-stylesheet href='x.css'?><!-- note -->" + drawing("<rect/>"),
       {"<rect>"},
       {"x.css", "note"}},
      {"text keeps its characters escaped",
       drawing("<text>a &lt;b&gt; &amp; c</text>"),
       {"<text>a &lt;b&gt; &amp; c</text>"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = drawable_svg(c.svg);
    // The result is dereferenced below, so a refusal must end the test here.
    ASSERT_TRUE(out.has_value());
    for (const auto& text : c.kept) EXPECT_NE(out->find(text), std::string::npos) << *out;
    for (const auto& text : c.gone) EXPECT_EQ(out->find(text), std::string::npos) << *out;
  }
}

// In order: a document type declaring an entity, a root that is not svg, an element left open, a
// byte that occurs in no UTF-8 text, and no input at all.
TEST(IconSvgTest, WhatIsNoWellFormedSvgIsRefused) {
  const std::string cases[] = {
      "<!DOCTYPE svg [<!ENTITY a 'aaaaaaaa'>]><svg xmlns='http://www.w3.org/2000/svg'>&a;</svg>",
      "<html><body>not found</body></html>",
      "<svg xmlns='http://www.w3.org/2000/svg'><rect>",
      std::string("<svg>\xff</svg>"),
      "",
  };
  for (const auto& svg : cases) EXPECT_FALSE(drawable_svg(svg).has_value()) << svg;
}

}  // namespace
}  // namespace tov::platform
