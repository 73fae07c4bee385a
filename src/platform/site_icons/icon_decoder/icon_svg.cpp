#include "platform/site_icons/icon_decoder/icon_svg.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace tov::platform {

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

// What an icon may draw with. Anything else, and everything inside it, is left out.
constexpr std::array<std::string_view, 53> kKeptElements = {
    "svg",
    "g",
    "defs",
    "symbol",
    "use",
    "title",
    "desc",
    "switch",
    "a",
    "style",
    "path",
    "rect",
    "circle",
    "ellipse",
    "line",
    "polyline",
    "polygon",
    "text",
    "tspan",
    "textPath",
    "linearGradient",
    "radialGradient",
    "stop",
    "pattern",
    "clipPath",
    "mask",
    "marker",
    "filter",
    "feBlend",
    "feColorMatrix",
    "feComponentTransfer",
    "feComposite",
    "feConvolveMatrix",
    "feDiffuseLighting",
    "feDisplacementMap",
    "feDistantLight",
    "feDropShadow",
    "feFlood",
    "feFuncA",
    "feFuncB",
    "feFuncG",
    "feFuncR",
    "feGaussianBlur",
    "feMerge",
    "feMergeNode",
    "feMorphology",
    "feOffset",
    "fePointLight",
    "feSpecularLighting",
    "feSpotLight",
    "feTile",
    "feTurbulence",
    "view",
};

bool kept_element(std::string_view name) {
  return std::find(kKeptElements.begin(), kKeptElements.end(), name) != kKeptElements.end();
}

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A reference made in CSS or a presentation attribute (`url(...)`) that leads out of the
// document, or text whose escapes could spell one: CSS reads `\75 rl(` as `url(`.
bool leads_out(std::string_view value) {
  if (value.find('\\') != std::string_view::npos) return true;
  std::string lower(value);
  for (char& c : lower) c = g_ascii_tolower(c);
  for (std::size_t at = lower.find("url("); at != std::string::npos;
       at = lower.find("url(", at + 4)) {
    std::size_t i = at + 4;
    while (i < lower.size() && (space(lower[i]) || lower[i] == '"' || lower[i] == '\'')) ++i;
    if (i >= lower.size() || lower[i] != '#') return true;
  }
  return false;
}

// Style sheet text is kept only when it imports nothing and names nothing outside.
bool safe_style_sheet(std::string_view text) {
  return text.find('@') == std::string_view::npos && !leads_out(text);
}

// An attribute kept on a kept element, with its value, or none.
bool kept_attribute(std::string_view name, std::string_view value) {
  if (name == "xmlns") return value == kSvgNamespace;
  if (name == "xmlns:xlink") return value == kXlinkNamespace;
  if (name == "href" || name == "xlink:href") {
    const auto target = trimmed(value);
    return !target.empty() && target.front() == '#' && !leads_out(target);
  }
  if (name == "xml:space") return true;
  // Other namespaces (editors' notes, events) and event handlers draw nothing.
  if (name.find(':') != std::string_view::npos) return false;
  if (name.size() > 2 && g_ascii_strncasecmp(name.data(), "on", 2) == 0) return false;
  return !leads_out(value);
}

struct Rewrite {
  std::string out;
  int depth = 0;
  int skipped = 0;         // depth inside a left-out element
  bool in_style = false;   // inside a kept `style` element
  std::string style_text;  // its text, judged whole at its end
  bool rooted = false;
};

void append_escaped(std::string& out, const char* text, gssize length) {
  gchar* escaped = g_markup_escape_text(text, length);
  out += escaped;
  g_free(escaped);
}

void on_start(GMarkupParseContext*, const gchar* name, const gchar** names, const gchar** values,
              gpointer user, GError** error) {
  auto* rewrite = static_cast<Rewrite*>(user);
  ++rewrite->depth;
  if (rewrite->depth == 1) {
    if (std::strcmp(name, "svg") != 0) {
      g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "no svg root");
      return;
    }
    rewrite->rooted = true;
  }
  if (rewrite->skipped > 0 || rewrite->in_style || !kept_element(name)) {
    ++rewrite->skipped;
    return;
  }
  rewrite->out += '<';
  rewrite->out += name;
  if (rewrite->depth == 1) {
    // The root names the SVG namespace whatever the page wrote: the library draws nothing else.
    rewrite->out += " xmlns=\"";
    rewrite->out += kSvgNamespace;
    rewrite->out += "\" xmlns:xlink=\"";
    rewrite->out += kXlinkNamespace;
    rewrite->out += '"';
  }
  for (std::size_t i = 0; names[i]; ++i) {
    const std::string_view attribute(names[i]);
    if (attribute == "xmlns" || attribute.rfind("xmlns:", 0) == 0) continue;
    if (!kept_attribute(attribute, values[i])) continue;
    rewrite->out += ' ';
    rewrite->out += attribute;
    rewrite->out += "=\"";
    append_escaped(rewrite->out, values[i], -1);
    rewrite->out += '"';
  }
  rewrite->out += '>';
  if (std::strcmp(name, "style") == 0) {
    rewrite->in_style = true;
    rewrite->style_text.clear();
  }
}

void on_end(GMarkupParseContext*, const gchar* name, gpointer user, GError**) {
  auto* rewrite = static_cast<Rewrite*>(user);
  --rewrite->depth;
  if (rewrite->skipped > 0) {
    --rewrite->skipped;
    return;
  }
  if (rewrite->in_style) {
    rewrite->in_style = false;
    if (safe_style_sheet(rewrite->style_text)) {
      append_escaped(rewrite->out, rewrite->style_text.data(),
                     static_cast<gssize>(rewrite->style_text.size()));
    }
  }
  rewrite->out += "</";
  rewrite->out += name;
  rewrite->out += '>';
}

void on_text(GMarkupParseContext*, const gchar* text, gsize length, gpointer user, GError**) {
  auto* rewrite = static_cast<Rewrite*>(user);
  if (rewrite->skipped > 0 || rewrite->depth == 0) return;
  if (rewrite->in_style) {
    rewrite->style_text.append(text, length);
    return;
  }
  append_escaped(rewrite->out, text, static_cast<gssize>(length));
}

}  // namespace

std::optional<std::string> drawable_svg(std::string_view bytes) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.remove_prefix(3);
  if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
    return std::nullopt;
  }
  // Comments, processing instructions (style sheets among them) and the document type, with
  // any entities it defines, reach no callback: they are left out.
  GMarkupParser parser{};
  parser.start_element = on_start;
  parser.end_element = on_end;
  parser.text = on_text;
  Rewrite rewrite;
  GMarkupParseContext* context =
      g_markup_parse_context_new(&parser, G_MARKUP_TREAT_CDATA_AS_TEXT, &rewrite, nullptr);
  const bool parsed = g_markup_parse_context_parse(context, bytes.data(),
                                                   static_cast<gssize>(bytes.size()), nullptr) &&
                      g_markup_parse_context_end_parse(context, nullptr);
  g_markup_parse_context_free(context);
  if (!parsed || !rewrite.rooted) return std::nullopt;
  return std::move(rewrite.out);
}

}  // namespace tov::platform
