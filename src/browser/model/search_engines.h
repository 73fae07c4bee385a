#pragma once

// The web search page of each engine the settings offer, up to and including "q=".

#include <string_view>

#include "store/settings.h"

namespace tov::browser {

constexpr std::string_view search_prefix(store::SearchEngine engine) {
  switch (engine) {
    case store::SearchEngine::Google:
      return "https://www.google.com/search?q=";
    case store::SearchEngine::DuckDuckGo:
      return "https://duckduckgo.com/?q=";
    case store::SearchEngine::Bing:
      return "https://www.bing.com/search?q=";
    case store::SearchEngine::Brave:
      return "https://search.brave.com/search?q=";
  }
  return "https://www.google.com/search?q=";
}

}  // namespace tov::browser
