/*
 * Supplies the page script that does the searching. It joins the text of the page and of the
 * frames it can read into one string, with a list of where each text node starts, and builds it
 * again once a change, a frame's load or a refresh has marked it dirty. A search finds offsets in
 * that string, turns them into ranges and paints them as CSS highlights, or selects the active one
 * where highlights are lacking. Next and previous move through the last search's ranges without
 * searching again. Each run reports counts in the form read_engine_result reads.
 */
#include "browser/page_tools/find_script.h"

#include "browser/page_tools/find_in_page.h"
#include "browser/common/page_scripts.h"

namespace tov::browser {

namespace {

// The find engine. Installed once per page window under the hidden name TOKEN (a
// non-enumerable, read-only property); reached only through that name's `run`. A PDF document
// is drawn by the engine's own viewer in a frame this engine cannot read: it answers that it
// cannot search it rather than a count of 0.
constexpr const char* kFindTemplate = R"JS((function(){try{
var TOKEN=__TOKEN__;
if(window[TOKEN])return;
var HL_MATCH='tovrelin-find-match',HL_ACTIVE='tovrelin-find-active',STYLE_ID='tovrelin-find-style';
var MAX_MATCHES=5000;
var SKIP={SCRIPT:1,STYLE:1,NOSCRIPT:1,TEMPLATE:1,TEXTAREA:1,SELECT:1,OPTION:1,TITLE:1,HEAD:1,META:1,LINK:1,SVG:1,CANVAS:1};
var BLOCK={ADDRESS:1,ARTICLE:1,ASIDE:1,BLOCKQUOTE:1,DD:1,DIV:1,DL:1,DT:1,FIELDSET:1,FIGCAPTION:1,FIGURE:1,FOOTER:1,FORM:1,H1:1,H2:1,H3:1,H4:1,H5:1,H6:1,HEADER:1,HR:1,LI:1,MAIN:1,NAV:1,OL:1,P:1,PRE:1,SECTION:1,TABLE:1,TBODY:1,TD:1,TFOOT:1,TH:1,THEAD:1,TR:1,UL:1};
var text='',parts=[],frames=[],ranges=[],painted=[],active=-1,query='',caseSensitive=false,dirty=true;
var styleEl=null,observer=null;
var watchedFrames=new WeakSet(),ourStyles=new WeakSet();
var has=function(table,name){return Object.prototype.hasOwnProperty.call(table,name);};
var report=function(){return {supported:true,match_count:ranges.length,current_match:ranges.length?active+1:0};};
var failure=function(){return {supported:false,match_count:0,current_match:0};};
var unsearchable=function(){return {supported:true,searchable:false,match_count:0,current_match:0};};
var isOurOwnChange=function(record){
  var added=record.addedNodes,removed=record.removedNodes,i;
  if(added.length===0&&removed.length===0){var t=record.target;return !!(t&&t.id===STYLE_ID);}
  for(i=0;i<added.length;i++)if(!ourStyles.has(added[i]))return false;
  for(i=0;i<removed.length;i++)if(!ourStyles.has(removed[i]))return false;
  return true;
};
var observeOptions={childList:true,characterData:true,subtree:true};
var watch=function(){
  if(observer||typeof MutationObserver==='undefined')return;
  var root=document.documentElement;
  if(!root)return;
  observer=new MutationObserver(function(records){
    if(styleEl&&!styleEl.isConnected)styleEl=null;
    for(var i=0;i<records.length;i++){if(!isOurOwnChange(records[i])){dirty=true;return;}}
  });
  observer.observe(root,observeOptions);
};
var watchFrame=function(frame){
  if(watchedFrames.has(frame))return;
  watchedFrames.add(frame);
  try{
    frame.addEventListener('load',function(){dirty=true;});
    var doc=frame.contentDocument;
    if(doc&&observer)observer.observe(doc,observeOptions);
  }catch(e){}
};
var collect=function(doc){
  var root=doc.body||doc.documentElement;
  if(!root)return;
  var stack=[root];
  while(stack.length){
    var node=stack.pop();
    if(node.nodeType===3){
      if(node.nodeValue){parts.push({node:node,start:text.length});text+=node.nodeValue;}
      continue;
    }
    if(node.nodeType!==1)continue;
    var tag=node.tagName;
    if(has(SKIP,tag)||node.hidden===true||node.getAttribute('aria-hidden')==='true')continue;
    if(tag==='IFRAME'){frames.push(node);watchFrame(node);continue;}
    if(has(BLOCK,tag))text+='\n';
    for(var child=node.lastChild;child;child=child.previousSibling)stack.push(child);
  }
};
var rebuild=function(){
  text='';parts=[];frames=[];
  collect(document);
  for(var i=0;i<frames.length;i++){
    var doc=null;
    try{doc=frames[i].contentDocument;}catch(e){doc=null;}
    if(doc)collect(doc);
  }
  dirty=false;
};
var locate=function(offset){
  var lo=0,hi=parts.length-1,found=0;
  while(lo<=hi){var mid=(lo+hi)>>1;if(parts[mid].start<=offset){found=mid;lo=mid+1;}else hi=mid-1;}
  return parts[found];
};
var fold=function(input){
  var out='',map=[],i=0;
  while(i<input.length){
    var cp=input.codePointAt(i),width=cp>0xFFFF?2:1;
    var lower=String.fromCodePoint(cp).toLowerCase();
    for(var k=0;k<lower.length;k++){map[out.length]=i;out+=lower[k];}
    i+=width;
  }
  return {text:out,map:map};
};
var toRange=function(from,to,map){
  if(!parts.length)return null;
  try{
    var first=map?map[from]:from,last=map?map[to-1]:to-1;
    if(first===undefined||last===undefined)return null;
    var end=last+(text.codePointAt(last)>0xFFFF?2:1);
    var a=locate(first),b=locate(end-1);
    var range=a.node.ownerDocument.createRange();
    range.setStart(a.node,first-a.start);
    range.setEnd(b.node,end-b.start);
    return range;
  }catch(e){return null;}
};
var ensureStyle=function(doc){
  var container=doc.head||doc.documentElement;
  if(!container)return null;
  var existing=doc.getElementById(STYLE_ID);
  if(existing)return existing;
  var style=doc.createElement('style');
  style.id=STYLE_ID;
  style.textContent='::highlight('+HL_MATCH+'){background-color:rgba(255,213,0,.45);}'+
    '::highlight('+HL_ACTIVE+'){background-color:#ff6d00;color:#ffffff;}';
  ourStyles.add(style);
  container.appendChild(style);
  return style;
};
var registry=function(win){
  try{return win&&win.CSS&&win.CSS.highlights&&typeof win.Highlight==='function'?win.CSS.highlights:null;}catch(e){return null;}
};
// The engine redraws a highlight's ranges when the highlight itself changes, not when the
// registry lets go of it: each highlight is emptied before it is unregistered.
var empty=function(highlight){try{if(highlight)highlight.clear();}catch(e){}};
var clearPaint=function(){
  for(var i=0;i<painted.length;i++){
    var reg=registry(painted[i].defaultView);
    if(reg){empty(reg.get(HL_MATCH));empty(reg.get(HL_ACTIVE));reg.delete(HL_MATCH);reg.delete(HL_ACTIVE);}
  }
  painted=[];
};
var paint=function(){
  clearPaint();
  var groups=[];
  for(var i=0;i<ranges.length;i++){
    var doc=ranges[i].startContainer.ownerDocument,group=null;
    for(var g=0;g<groups.length;g++)if(groups[g].doc===doc){group=groups[g];break;}
    if(!group){group={doc:doc,ranges:[],active:null};groups.push(group);}
    group.ranges.push(ranges[i]);
    if(i===active)group.active=ranges[i];
  }
  for(var j=0;j<groups.length;j++){
    var grp=groups[j],win=grp.doc.defaultView,reg=registry(win);
    if(!reg){
      if(grp.active&&win){try{var sel=win.getSelection();sel.removeAllRanges();sel.addRange(grp.active);}catch(e){}}
      continue;
    }
    var style=ensureStyle(grp.doc);
    painted.push(grp.doc);
    var all=new win.Highlight();
    for(var r=0;r<grp.ranges.length;r++)all.add(grp.ranges[r]);
    reg.set(HL_MATCH,all);
    if(grp.active){var one=new win.Highlight(grp.active);one.priority=1;reg.set(HL_ACTIVE,one);}
    if(grp.doc===document)styleEl=style;
  }
};
var reveal=function(){
  if(active<0||active>=ranges.length)return;
  var range=ranges[active],doc=range.startContainer.ownerDocument,win=doc&&doc.defaultView;
  if(!win)return;
  var rect=range.getBoundingClientRect();
  if(rect.width===0&&rect.height===0)return;
  var height=win.innerHeight||doc.documentElement.clientHeight;
  var width=win.innerWidth||doc.documentElement.clientWidth;
  if(rect.top>=0&&rect.bottom<=height&&rect.left>=0&&rect.right<=width)return;
  win.scrollBy({top:rect.top-height/2+rect.height/2,left:0,behavior:'auto'});
  if(win!==window){try{win.frameElement.scrollIntoView({block:'center',inline:'nearest'});}catch(e){}}
};
var search=function(newQuery,newFlag){
  query=typeof newQuery==='string'?newQuery:(newQuery==null?'':String(newQuery));
  caseSensitive=!!newFlag;
  ranges=[];active=-1;
  if(!query){clearPaint();return report();}
  if(dirty)rebuild();
  var hay,needle,map=null;
  if(caseSensitive){hay=text;needle=query;}
  else{var folded=fold(text);hay=folded.text;map=folded.map;needle=fold(query).text;}
  if(!needle){clearPaint();return report();}
  var at=0;
  while(ranges.length<MAX_MATCHES){
    var hit=hay.indexOf(needle,at);
    if(hit<0)break;
    var range=toRange(hit,hit+needle.length,map);
    if(range)ranges.push(range);
    at=hit+Math.max(needle.length,1);
  }
  active=ranges.length?0:-1;
  paint();reveal();
  return report();
};
// Moving the active match leaves every match painted as it is: only the active highlight moves,
// unless a document lacks the highlight registry and the selection stands in for it.
var paintActive=function(){
  var doc=ranges[active].startContainer.ownerDocument,win=doc.defaultView,reg=registry(win);
  if(!reg||painted.indexOf(doc)===-1)return false;
  for(var i=0;i<painted.length;i++){
    var other=registry(painted[i].defaultView);
    if(other){empty(other.get(HL_ACTIVE));other.delete(HL_ACTIVE);}
  }
  var one=new win.Highlight(ranges[active]);one.priority=1;reg.set(HL_ACTIVE,one);
  return true;
};
var step=function(delta){
  if(!ranges.length)return report();
  active=(active+delta+ranges.length)%ranges.length;
  if(!paintActive())paint();
  reveal();
  return report();
};
var api={run:function(command){
  try{
    if(document.contentType==='application/pdf')return unsearchable();
    if(!command||typeof command.op!=='string')return report();
    switch(command.op){
      case 'search':return search(command.query,command.caseSensitive);
      case 'next':return step(1);
      case 'previous':return step(-1);
      case 'refresh':dirty=true;return search(query,caseSensitive);
      case 'clear':
        ranges=[];active=-1;query='';clearPaint();
        if(styleEl&&styleEl.parentNode)styleEl.parentNode.removeChild(styleEl);
        styleEl=null;
        return report();
      default:return report();
    }
  }catch(e){return failure();}
}};
var boot=function(){watch();styleEl=document.getElementById(STYLE_ID);};
if(document.readyState==='loading'){document.addEventListener('DOMContentLoaded',boot,{once:true});}else{boot();}
Object.defineProperty(window,TOKEN,{value:api,writable:false,enumerable:false,configurable:false});
}catch(e){}})();void 0)JS";

}  // namespace

// The token goes in as a quoted string, the same one find_op_script looks up. The script may run
// twice in a window, since it stops when the name is taken. A search that ignores case folds the
// text one code point at a time and keeps the offset each folded unit came from, because
// lower-casing can change the length: U+0130 becomes two units that both map back to one. Stepping
// wraps round: with 3 matches, previous from index 0 gives (0 - 1 + 3) % 3 = 2, reported as match
// 3.
std::string find_script() {
  return replace_all(kFindTemplate, "__TOKEN__", json_quote_for_script(find_token()));
}

}  // namespace tov::browser
