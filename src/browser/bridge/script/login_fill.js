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
