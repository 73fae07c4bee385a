#include "browser/bridge/page_bridge_script.h"

#include "browser/navigation/navigation_policy.h"
#include "browser/page_tools/page_scripts.h"

namespace tov::browser {

namespace {

// The page bridge, in the browser's own script world: keyboard shortcuts and right-clicks travel
// to the browser as refused navigations to the shortcut scheme; it also detects the autofill
// fields of forms, asks for the vault's logins of a login field the user's own click or Tab key
// reached and fills the fields of a login the user chose in the browser's own chooser.
// Only events the user made count (`isTrusted`): a page cannot forge a shortcut.
constexpr const char* kBridgeTemplate = R"JS((function(){try{
var token='__TOVRELIN_TOKEN__';
var scheme='__TOVRELIN_SCHEME__';
var autofillEnabled=__TOVRELIN_AUTOFILL__;
var isTop=(function(){try{return window.top===window;}catch(e){return false;}})();
var own=function(o,k){return Object.prototype.hasOwnProperty.call(o,k);};
var go=function(path){try{window.location.href=scheme+'://'+token+'/'+path;}catch(e){}};
// The report channel exists only in this world; it is taken once, before the page runs.
var channel=(function(){try{var h=window.webkit&&window.webkit.messageHandlers;
  return h&&h.__TOVRELIN_CHANNEL__||null;}catch(e){return null;}})();
// Each report names the document that sends it, as this world reads it: the browser drops what
// a page it has already left still sends.
var report=function(kind,value){
  try{if(!channel||typeof channel.postMessage!=='function')return;
    channel.postMessage(JSON.stringify({kind:kind,value:value,origin:String(location.origin)}));}catch(e){}
};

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

// ---- Links that open a new window: the engine's own new-window road opens them ----
window.addEventListener('click',function(e){
  try{
    if(!e.isTrusted||e.defaultPrevented||e.button!==0||e.metaKey||e.ctrlKey||e.shiftKey||e.altKey)return;
    var link=e.target&&e.target.closest?e.target.closest('a[href]'):null;
    if(!link||String(link.target).toLowerCase()!=='_blank'||!link.href)return;
    report('link-open',link.href);
  }catch(err){}
},true);

// ---- Right-click: the browser's menu, never the engine's ----
window.addEventListener('contextmenu',function(e){
  if(!e.isTrusted)return;
  e.preventDefault();
  var parts=[];
  try{
    var link=e.target&&e.target.closest?e.target.closest('a[href]'):null;
    if(link&&link.href)parts.push('link='+encodeURIComponent(String(link.href).slice(0,2048)));
  }catch(err){}
  var text='';
  try{text=String(window.getSelection());}catch(err){text='';}
  if(text.trim()!=='')parts.push('text='+encodeURIComponent(text.slice(0,240)));
  go('context'+(parts.length?'?'+parts.join('&'):''));
},true);

// ---- Page icon and same-document addresses ----
var lastIcon='';
var reportIcon=function(){
  if(!isTop)return;
  try{
    var href='';
    var links=document.querySelectorAll("link[rel~='icon'], link[rel~='shortcut']");
    for(var i=0;i<links.length;i++){
      var rel=String(links[i].rel||'').toLowerCase();
      if(rel.indexOf('icon')!==-1&&links[i].href){href=links[i].href;break;}
    }
    if(!href&&String(location.origin).indexOf('http')===0)href=location.origin+'/favicon.ico';
    if(!href||href===lastIcon)return;
    lastIcon=href;
    report('icon',href);
  }catch(e){}
};
reportIcon();
window.addEventListener('DOMContentLoaded',reportIcon,true);
window.addEventListener('load',reportIcon,true);
var lastAddress=location.href;
var reportAddress=function(){
  if(!isTop)return;
  try{if(location.href!==lastAddress){lastAddress=location.href;report('url',location.href);}}catch(e){}
};
window.addEventListener('hashchange',reportAddress,true);
window.addEventListener('popstate',reportAddress,true);

// ---- Autofill fields ----
var FIELD_KINDS={'given-name':'name','additional-name':'name','family-name':'name','name':'name',
  'username':'username','nickname':'name','email':'email','tel':'phone','tel-national':'phone',
  'street-address':'address','address-line1':'address','address-line2':'address','address-line3':'address',
  'address-level1':'address','address-level2':'address','address-level3':'address','address-level4':'address',
  'postal-code':'postal','country':'country','country-name':'country','organization':'organization',
  'organization-title':'jobtitle','cc-name':'ccname','cc-number':'ccnumber','cc-exp':'ccexp',
  'cc-exp-month':'ccexp','cc-exp-year':'ccexp','cc-csc':'cccsc','bday':'birthday','url':'url'};
var NAME_RULES=[['email','email'],['e-mail','email'],['phone','phone'],['tel','phone'],['mobile','phone'],
  ['first name','name'],['last name','name'],['full name','name'],['given-name','name'],['family-name','name'],
  ['username','username'],['user name','username'],['name','name'],['address','address'],
  ['street address','address'],['city','address'],['state','address'],['province','address'],
  ['region','address'],['zip','postal'],['postal','postal'],['postcode','postal'],['country','country'],
  ['company','organization'],['organization','organization'],['login','username'],
  ['card number','ccnumber'],['cc-number','ccnumber'],['cvv','cccsc'],['cvc','cccsc'],
  ['security code','cccsc'],['expiry','ccexp'],['expiration','ccexp'],['exp date','ccexp']];
var UNFILLABLE={hidden:1,submit:1,button:1,reset:1,image:1,file:1,checkbox:1,radio:1,range:1,color:1,search:1};
var MAX_FIELDS=64;
var typeOf=function(el){var t=el.getAttribute&&el.getAttribute('type');return t?String(t).toLowerCase():'text';};
var isFillable=function(el){
  if(!el||!el.tagName)return false;
  var tag=String(el.tagName).toLowerCase();
  if(tag!=='input'&&tag!=='textarea'&&tag!=='select')return false;
  if(el.disabled||el.readOnly)return false;
  return !own(UNFILLABLE,typeOf(el));
};
var autocompleteKind=function(el){
  var value=String(el.getAttribute('autocomplete')||'').toLowerCase().trim();
  if(!value)return null;
  var tokens=value.split(/\s+/);
  for(var i=tokens.length-1;i>=0;i--)if(own(FIELD_KINDS,tokens[i]))return FIELD_KINDS[tokens[i]];
  return null;
};
var guessedKind=function(el){
  var type=typeOf(el);
  if(type==='email')return 'email';
  if(type==='tel')return 'phone';
  if(type==='url')return 'url';
  if(type==='password')return 'password';
  var text=[el.getAttribute('name'),el.getAttribute('id'),el.getAttribute('placeholder'),el.getAttribute('aria-label')]
    .map(function(v){return v||'';}).join(' ').toLowerCase();
  if(!text.trim())return null;
  for(var i=0;i<NAME_RULES.length;i++)if(text.indexOf(NAME_RULES[i][0])!==-1)return NAME_RULES[i][1];
  return null;
};
var kindOf=function(el){return autocompleteKind(el)||guessedKind(el);};
var detectFields=function(){
  try{
    var out=[];
    var all=document.querySelectorAll('input, textarea, select');
    for(var i=0;i<all.length&&out.length<MAX_FIELDS;i++){
      var el=all[i];
      if(!isFillable(el))continue;
      var kind=kindOf(el);
      if(!kind)continue;
      var name=el.getAttribute('name')||el.getAttribute('id')||'';
      out.push({kind:kind,type:typeOf(el),name:String(name).slice(0,120)});
    }
    return out;
  }catch(e){return [];}
};
var lastAutofill=null;
var reportAutofill=function(){
  if(!autofillEnabled||!isTop)return;
  try{
    var text=JSON.stringify(detectFields());
    if(text===lastAutofill)return;
    lastAutofill=text;
    report('autofill',text);
  }catch(e){}
};

// ---- Filling ----
// The browser fills only after the user chose a login in its own chooser, and only the login
// fields found for the request the chooser answered. Requests are numbered from a random start,
// so an answer meant for an earlier document fits no request of this one.
var asks=(function(){try{return (crypto.getRandomValues(new Uint32Array(1))[0]&0x3fffffff)+1;}catch(e){return 1;}})();
var pending=null;
var isPasswordField=function(el){return typeOf(el)==='password';};
var isUserField=function(el){var k=kindOf(el);return !isPasswordField(el)&&(k==='username'||k==='email');};
var isLoginField=function(el){return isFillable(el)&&(isPasswordField(el)||isUserField(el));};
// A field the user can see: a page may offer the chooser, or take a fill, at a field it made
// tiny, transparent or hidden, where the user does not know what they are choosing for.
var MIN_WIDTH=24,MIN_HEIGHT=12,MIN_OPACITY=0.5;
var seen=function(el){
  try{
    if(!el||!el.isConnected)return false;
    var box=el.getBoundingClientRect();
    if(box.width<MIN_WIDTH||box.height<MIN_HEIGHT)return false;
    if(box.right<=0||box.bottom<=0||box.left>=window.innerWidth||box.top>=window.innerHeight)return false;
    if(getComputedStyle(el).visibility!=='visible')return false;
    var opacity=1;
    for(var n=el;n;){
      if(n.nodeType===1)opacity*=parseFloat(getComputedStyle(n).opacity)||0;
      var up=n.parentNode;
      n=up&&up.nodeType===11&&up.host?up.host:up;
    }
    return opacity>=MIN_OPACITY;
  }catch(e){return false;}
};
var loginFields=function(anchor){
  var user=isUserField(anchor)?anchor:null,pass=isPasswordField(anchor)?anchor:null;
  var all=(anchor.form||document).querySelectorAll('input');
  for(var i=0;i<all.length&&!(user&&pass);i++){
    var el=all[i];
    if(!isFillable(el)||!seen(el))continue;
    if(!pass&&isPasswordField(el))pass=el;
    else if(!user&&isUserField(el))user=el;
  }
  return {user:user,pass:pass};
};
// One request per action of the user's: the browser opens its chooser once for it, at the field.
var askForLogins=function(anchorEl){
  if(!isLoginField(anchorEl)||!seen(anchorEl))return;
  var found=loginFields(anchorEl);
  var box=anchorEl.getBoundingClientRect();
  pending={ask:asks++,anchor:anchorEl,user:found.user,pass:found.pass};
  report('vault-pick',JSON.stringify({request:'candidates',host:location.hostname,ask:pending.ask,
    choose:true,username:!!found.user,password:!!found.pass,
    left:box.left,top:box.top,width:box.width,height:box.height}));
};
var fillable=function(el){return !!el&&isFillable(el)&&seen(el);};
var put=function(el,value){
  el.value=value;
  el.dispatchEvent(new Event('input',{bubbles:true}));
  el.dispatchEvent(new Event('change',{bubbles:true}));
};
window.__tovrelinFill=function(ask,username,password){
  try{
    if(!pending||pending.ask!==ask)return false;
    var p=pending;
    pending=null;
    var done=false;
    if(typeof username==='string'&&fillable(p.user)&&isUserField(p.user)){put(p.user,username);done=true;}
    if(typeof password==='string'&&fillable(p.pass)&&isPasswordField(p.pass)){put(p.pass,password);done=true;}
    if(done&&fillable(p.anchor))p.anchor.focus();
    return done;
  }catch(e){return false;}
};
window.__tovrelinSetAutofill=function(on){
  autofillEnabled=!!on;
  if(!autofillEnabled){pending=null;lastAutofill=null;}
};
// The Tab key reaches a field by its own default action, run once the key's dispatch is over
// and only when no listener prevented it: a focus the page moves while handling the key, or
// from a timer after it, is the page's, not the user's. The first field the key reaches spends
// it. Nothing is drawn in the page: over a form it would take the clicks meant for its fields.
var tabKey=null;
window.addEventListener('keydown',function(e){
  if(!e.isTrusted||e.key!=='Tab'||e.ctrlKey||e.metaKey||e.altKey)return;
  var mine=e;
  tabKey=mine;
  setTimeout(function(){if(tabKey===mine)tabKey=null;},0);
},true);
document.addEventListener('focusin',function(e){
  if(!autofillEnabled)return;
  try{
    var key=tabKey;
    if(key&&key.eventPhase===0&&!key.defaultPrevented){
      tabKey=null;
      askForLogins(e.target);
    }
    reportAutofill();
  }catch(err){}
},true);
// A click of the user's on a login field offers the site's logins in the browser's chooser.
document.addEventListener('click',function(e){
  if(!autofillEnabled||!e.isTrusted||e.button!==0)return;
  try{
    var target=e.target;
    if(document.activeElement!==target)return;
    askForLogins(target);
  }catch(err){}
},true);
reportAutofill();
window.addEventListener('DOMContentLoaded',reportAutofill,true);
window.addEventListener('load',reportAutofill,true);

// ---- Save offer ----
// Only a submit made while the user's own click or Enter key is being handled counts: one the
// page dispatches, or asks for from a timer or any later task, is not the user signing in. The
// activation ends with the task that handles it (a zero timer set first runs before any the page
// sets while handling it) and is spent by the first submit.
var activation=null;
var noteActivation=function(e){
  if(!e.isTrusted)return;
  if(e.type==='click'?e.button!==0:e.key!=='Enter')return;
  var mine={target:e.target};
  activation=mine;
  setTimeout(function(){if(activation===mine)activation=null;},0);
};
window.addEventListener('click',noteActivation,true);
window.addEventListener('keydown',noteActivation,true);
window.addEventListener('keypress',noteActivation,true);
var activatedFor=function(form){
  var a=activation;
  if(!a||!a.target)return false;
  var el=a.target.nodeType===1?a.target:a.target.parentElement;
  if(!el)return false;
  if(form.contains(el))return true;
  var control=el.closest?el.closest('button, input'):null;
  return !!(control&&control.form===form);
};
window.addEventListener('submit',function(e){
  if(!autofillEnabled||!isTop||!e.isTrusted)return;
  try{
    var form=e.target;
    if(!form||!form.querySelector)return;
    if(!activatedFor(form))return;
    activation=null;
    var password=form.querySelector("input[type='password']");
    if(!password||!password.value)return;
    var user=form.querySelector("input[autocomplete='username'], input[type='email'], input[name*='user' i], input[name*='email' i], input[type='text']");
    var title=String(document.title||location.hostname).slice(0,160);
    report('credential-submit',JSON.stringify({title:title,username:user?String(user.value).slice(0,512):'',
      password:String(password.value).slice(0,4096)}));
  }catch(err){}
},true);
}catch(e){}})();void 0)JS";

// The popup gate, in the page's own world: the only place where `window.open` can be replaced.
// A call more than 5 s after the user's last trusted gesture opens nothing.
constexpr const char* kPopupGate = R"JS((function(){try{
var lastGesture=0;
['pointerdown','mousedown','keydown','touchend'].forEach(function(type){
  window.addEventListener(type,function(e){if(e.isTrusted)lastGesture=Date.now();},true);
});
var open=window.open;
var gate=function(){
  if(Date.now()-lastGesture>5000)return null;
  return open.apply(window,arguments);
};
try{window.open=gate;}catch(e){}
}catch(e){}})();void 0)JS";

}  // namespace

std::string page_bridge_script(bool autofill) {
  std::string script = replace_all(kBridgeTemplate, "__TOVRELIN_TOKEN__", shortcut_token());
  script = replace_all(script, "__TOVRELIN_SCHEME__", kShortcutScheme);
  script = replace_all(script, "__TOVRELIN_CHANNEL__", kPageReportChannel);
  return replace_all(script, "__TOVRELIN_AUTOFILL__", autofill ? "true" : "false");
}

const std::string& popup_gate_script() {
  static const std::string script = kPopupGate;
  return script;
}

}  // namespace tov::browser
