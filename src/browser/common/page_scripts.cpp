/*
 * Supplies the script text meant for pages and a plain text substitution; both work on strings
 * alone, and the one script is built on first use and then shared.
 */
#include "browser/common/page_scripts.h"

namespace tov::browser {

const std::string& dark_mode_shim_script() {
  static const std::string script = R"JS((function(){try{
var listeners=[];
var without=function(f){listeners=listeners.filter(function(x){return x!==f;});};
var answer={matches:true,media:'(prefers-color-scheme: dark)',onchange:null,
addEventListener:function(type,f){listeners.push(f);},
addListener:function(f){listeners.push(f);},
removeEventListener:function(type,f){without(f);},
removeListener:function(f){without(f);},
dispatchEvent:function(){return false;}};
var own=window.matchMedia;
window.matchMedia=function(query){
if(typeof query==='string'&&query.toLowerCase().indexOf('prefers-color-scheme')!==-1)return answer;
return own.call(window,query);};
}catch(e){}})();void 0)JS";
  return script;
}

std::string replace_all(std::string_view text, std::string_view pattern,
                        std::string_view replacement) {
  // An empty pattern would be found at `at` again and again without moving it forward, so the loop
  // below would never end.
  if (pattern.empty()) return std::string(text);
  std::string out;
  std::size_t at = 0;
  // The search goes on behind the match, in the source text: "aaa" with "aa" replaced by "b" gives
  // "ba".
  for (std::size_t hit; (hit = text.find(pattern, at)) != std::string_view::npos;
       at = hit + pattern.size()) {
    out.append(text.substr(at, hit - at));
    out.append(replacement);
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace tov::browser
