// From the shared section: own, go.
// ---- Keyboard shortcuts ----
// Escape is not here: the browser stops a loading page itself, and otherwise the page has it.
var PLAIN={F5:'reload',F11:'toggle-fullscreen',F12:'devtools'};
var SHIFTED={t:'reopen-tab',n:'new-private-window',a:'tab-search',b:'toggle-bookmarks-bar',u:'view-source','+':'zoom-in'};
var CTRL={n:'new-window',t:'new-tab',w:'close-tab',r:'reload',l:'focus-address',p:'print',f:'find',s:'save-page',
  '=':'zoom-in','+':'zoom-in','-':'zoom-out','0':'zoom-reset',d:'bookmark-page',h:'show-history',j:'show-downloads',
  ',':'show-settings','1':'jump-tab-1','2':'jump-tab-2','3':'jump-tab-3','4':'jump-tab-4','5':'jump-tab-5',
  '6':'jump-tab-6','7':'jump-tab-7','8':'jump-tab-8','9':'jump-tab-9'};
var intentFor=function(e){
  var key=e.key;
  // The engine names Ctrl+Shift+Tab by its physical key only.
  if(key==='Unidentified'&&e.code==='Tab')key='Tab';
  if(typeof key!=='string'||key==='')return null;
  if(key.length===1)key=key.toLowerCase();
  var ctrl=e.ctrlKey||e.metaKey;
  if(!ctrl&&!e.altKey){return own(PLAIN,key)?PLAIN[key]:null;}
  if(e.altKey&&!ctrl){
    if(key==='ArrowLeft')return 'back';
    if(key==='ArrowRight')return 'forward';
    return null;
  }
  if(!ctrl||e.altKey)return null;
  if(key==='Tab')return e.shiftKey?'prev-tab':'next-tab';
  if(e.ctrlKey&&e.metaKey){return !e.shiftKey&&key==='f'?'toggle-fullscreen':null;}
  if(e.shiftKey)return own(SHIFTED,key)?SHIFTED[key]:null;
  return own(CTRL,key)?CTRL[key]:null;
};
window.addEventListener('keydown',function(e){
  if(!e.isTrusted)return;
  var intent=intentFor(e);
  if(!intent)return;
  e.preventDefault();
  e.stopImmediatePropagation();
  go(intent);
},true);
