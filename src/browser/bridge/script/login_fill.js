// From the shared section: autofillEnabled (which it also sets), report.
// ---- Filling ----
// The browser fills only after the user chose a login in its own chooser, and only the login
// fields found for the request the chooser answered. Requests are numbered from a random start,
// so an answer meant for an earlier document fits no request of this one.
var asks=(function(){try{return (crypto.getRandomValues(new Uint32Array(1))[0]&0x3fffffff)+1;}catch(e){return 1;}})();
var pending=null;
// A password field: one of that type, or a text field that masks what it holds (its dots show
// as a password field's do) and says it is the password, by its autocomplete token, else by its
// name.
var securityOf=function(el){
  try{var cs=getComputedStyle(el);return cs.webkitTextSecurity||cs.getPropertyValue('-webkit-text-security')||'none';}
  catch(e){return 'none';}
};
var PASSWORD_TOKENS={'current-password':1,'new-password':1};
var saysPassword=function(el){
  var tokens=String(el.getAttribute('autocomplete')||'').toLowerCase().trim().split(/\s+/);
  for(var i=0;i<tokens.length;i++)if(own(PASSWORD_TOKENS,tokens[i]))return true;
  return /passw(or)?d|^pwd$|^pass$/i.test(String(el.getAttribute('name')||''));
};
var isPasswordField=function(el){
  var t=typeOf(el);
  if(t==='password')return true;
  return t==='text'&&String(el.tagName).toLowerCase()==='input'&&securityOf(el)!=='none'&&saysPassword(el);
};
var isUserField=function(el){var k=kindOf(el);return !isPasswordField(el)&&(k==='username'||k==='email');};
var isLoginField=function(el){return isFillable(el)&&(isPasswordField(el)||isUserField(el));};
// A field the user can see as a field: in view, of a real size, drawn (its own and its boxes'
// opacity, visibility, clip, mask and transform) and not under anything the page draws over it.
// How the field itself is drawn (its border, ground, underline, tint) is not judged: any look
// a site gives its fields gets the chooser. Whether a fill would show is proven apart, at the
// fill, by what the engine draws when text is written into the fields (`__tovrelinProve`).
var MIN_WIDTH=24,MIN_HEIGHT=12,MIN_OPACITY=0.5;
var REPLACED={IMG:1,VIDEO:1,CANVAS:1,SVG:1,IFRAME:1,OBJECT:1,EMBED:1,PICTURE:1,INPUT:1,TEXTAREA:1,SELECT:1,BUTTON:1};
var upOf=function(n){var up=n.parentNode;return up&&up.nodeType===11&&up.host?up.host:up;};
// The alpha of a computed colour; a colour it cannot read counts as drawn.
var alphaOf=function(c){
  if(!c||c==='transparent')return c?0:1;
  var m=/\/\s*([\d.]+)(%?)\s*\)$/.exec(c)||/^rgba\([^,]+,[^,]+,[^,]+,\s*([\d.]+)(%?)\s*\)$/.exec(c);
  if(!m)return 1;
  var a=parseFloat(m[1]);
  return m[2]?a/100:a;
};
var drawsEdge=function(cs){
  var sides=['Top','Right','Bottom','Left'];
  for(var i=0;i<sides.length;i++){
    var st=cs['border'+sides[i]+'Style'];
    if(st!=='none'&&st!=='hidden'&&parseFloat(cs['border'+sides[i]+'Width'])>0&&alphaOf(cs['border'+sides[i]+'Color'])>0)return true;
  }
  return false;
};
var drawsGround=function(cs){return alphaOf(cs.backgroundColor)>0||cs.backgroundImage!=='none';};
// How far beyond its box an element paints (its outer shadows and outline), and whether it paints
// shadows inside it.
var reachOf=function(cs){
  var reach=0,inset=false;
  if(cs.boxShadow&&cs.boxShadow!=='none'){
    var shadows=cs.boxShadow.split(/,(?![^(]*\))/);
    for(var i=0;i<shadows.length;i++){
      if(/\binset\b/.test(shadows[i])){inset=true;continue;}
      var l=[],re=/(-?[\d.]+)px/g,m;
      while((m=re.exec(shadows[i])))l.push(Math.abs(parseFloat(m[1])));
      reach=Math.max(reach,Math.max(l[0]||0,l[1]||0)+(l[2]||0)+(l[3]||0));
    }
  }
  if(cs.outlineStyle!=='none'&&parseFloat(cs.outlineWidth)>0&&alphaOf(cs.outlineColor)>0){
    reach=Math.max(reach,Math.abs(parseFloat(cs.outlineOffset)||0)+parseFloat(cs.outlineWidth));
  }
  return {reach:reach,inset:inset};
};
// Whether an element paints over the point: its ground or content anywhere in its box, its
// borders along its edges, its shadows and outline around it.
var paintsAt=function(n,cs,b,p){
  var r=reachOf(cs);
  if(!inBox(p,b)){
    return r.reach>0&&p.x>=b.left-r.reach&&p.x<b.right+r.reach&&p.y>=b.top-r.reach&&p.y<b.bottom+r.reach;
  }
  if(REPLACED[n.tagName&&n.tagName.toUpperCase()]||drawsGround(cs)||r.inset||
     (cs.borderImageSource&&cs.borderImageSource!=='none'))return true;
  if(!drawsEdge(cs))return false;
  var inner={left:b.left+parseFloat(cs.borderLeftWidth),right:b.right-parseFloat(cs.borderRightWidth),
    top:b.top+parseFloat(cs.borderTopWidth),bottom:b.bottom-parseFloat(cs.borderBottomWidth)};
  return !inBox(p,inner);
};
// What a filter leaves of the opacity of what it draws: its opacity() steps, multiplied.
var filterOpacity=function(f){
  var left=1,re=/opacity\(\s*([\d.]+)(%?)\s*\)/g,m;
  if(!f||f==='none')return 1;
  while((m=re.exec(f)))left*=Math.min(1,parseFloat(m[1])/(m[2]?100:1));
  return left;
};
var transformOf=function(cs){
  var t=cs.transform;
  return !t||t==='none'?new DOMMatrix():new DOMMatrix(t);
};
// The field and its ancestors draw it whole: no clip or mask, enough opacity (a filter's
// opacity counted in), and no back face turned to the user that is not drawn. Other filters (a
// card's drop shadow, a page in grey) and blends are left to the proof at the fill.
var drawnWhole=function(el){
  var opacity=1,chain=[];
  for(var n=el;n;n=upOf(n)){
    if(n.nodeType!==1)continue;
    var cs=getComputedStyle(n);
    opacity*=(parseFloat(cs.opacity)||0)*filterOpacity(cs.filter);
    if(cs.clipPath&&cs.clipPath!=='none')return false;
    if(cs.clip&&cs.clip!=='auto')return false;
    var mask=cs.maskImage||cs.webkitMaskImage;
    if(mask&&mask!=='none')return false;
    if(cs.webkitMaskBoxImageSource&&cs.webkitMaskBoxImageSource!=='none')return false;
    chain.push({hidden:cs.backfaceVisibility==='hidden'||cs.webkitBackfaceVisibility==='hidden',m:transformOf(cs)});
  }
  if(opacity<MIN_OPACITY)return false;
  for(var i=0;i<chain.length;i++){
    if(!chain[i].hidden)continue;
    var total=new DOMMatrix();
    for(var j=chain.length-1;j>=i;j--)total.multiplySelf(chain[j].m);
    if(total.is2D)continue;
    var m33=total.inverse().m33;
    if(!(m33>0))return false;
  }
  return true;
};
// Points inside the field where the user sees it: its middle, and four around it.
var samplePoints=function(box){
  var out=[];
  var xs=[0.5,0.2,0.8,0.5,0.5],ys=[0.5,0.5,0.5,0.25,0.75];
  for(var i=0;i<xs.length;i++)out.push({x:box.left+box.width*xs[i],y:box.top+box.height*ys[i]});
  return out;
};
var inBox=function(p,r){return p.x>=r.left&&p.x<r.right&&p.y>=r.top&&p.y<r.bottom;};
var labelOf=function(el,n){
  var labels=el.labels;
  if(!labels)return false;
  for(;n&&n!==el;n=upOf(n)){for(var i=0;i<labels.length;i++)if(labels[i]===n)return true;}
  return false;
};
// Whether anything the hit test takes lies over the field at its points (clipping by an
// ancestor's overflow and the page's own elements above it): the field, or a label of its own
// drawing only text, must be the topmost at every point, and the field itself at most of them.
var onTop=function(el,points){
  var root=el.getRootNode();
  if(!root||typeof root.elementFromPoint!=='function')root=document;
  var own=0;
  for(var i=0;i<points.length;i++){
    var p=points[i];
    if(p.x<0||p.y<0||p.x>=window.innerWidth||p.y>=window.innerHeight){if(i===0)return false;continue;}
    var top=root.elementFromPoint(p.x,p.y);
    if(top===el){own++;continue;}
    if(!top||!labelOf(el,top))return false;
    for(var n=top;n&&n!==el&&n.nodeType===1;n=upOf(n)){
      if(paintsAt(n,getComputedStyle(n),n.getBoundingClientRect(),p))return false;
      if(n===top.closest('label'))break;
    }
  }
  return own*2>points.length;
};
var within=function(n,el){
  for(var m=el;m;m=upOf(m))if(m===n)return true;
  return false;
};
// An element whose painting comes before the field's in the page's own order: earlier in the
// document, and neither it nor anything around it up to the field's ancestors is lifted above
// the flow.
var paintsBelow=function(o,el){
  if(!(o.compareDocumentPosition(el)&Node.DOCUMENT_POSITION_FOLLOWING))return false;
  for(var n=o;n&&n.nodeType===1&&!within(n,el);n=upOf(n)){
    var cs=getComputedStyle(n);
    if(parseInt(cs.zIndex,10)<0)return true;
    if(cs.position!=='static'||cs.zIndex!=='auto'||cs.transform!=='none'||parseFloat(cs.opacity)<1||cs.filter!=='none')return false;
  }
  return true;
};
var hasText=function(n){
  for(var c=n.firstChild;c;c=c.nextSibling)if(c.nodeType===3&&/\S/.test(c.data))return true;
  return false;
};
// The hit test does not see elements that take no pointer events: one that paints over the
// field (a picture laid over it to draw the clicks through) hides it just the same. Text alone
// (a label floated over the field) may cover a little of it.
var coveredUnseen=function(el,box,points){
  var roots=[document];
  for(var r=el.getRootNode();r&&r!==document&&r.host;r=r.host.getRootNode())roots.push(r);
  var area=box.width*box.height;
  for(var k=0;k<roots.length;k++){
    var all=roots[k].querySelectorAll('*');
    for(var i=0;i<all.length;i++){
      var o=all[i];
      // What other elements draw in their open shadow roots lies over the page just the same.
      if(o.shadowRoot&&roots.indexOf(o.shadowRoot)<0)roots.push(o.shadowRoot);
      if(o===el)continue;
      var cs=getComputedStyle(o);
      if(cs.pointerEvents!=='none'||cs.visibility!=='visible'||parseFloat(cs.opacity)===0)continue;
      if(faint(o,cs))continue;
      var b=o.getBoundingClientRect(),reach=reachOf(cs).reach;
      if(b.right+reach<=box.left||b.left-reach>=box.right||b.bottom+reach<=box.top||b.top-reach>=box.bottom)continue;
      if(within(o,el)||paintsBelow(o,el))continue;
      for(var j=0;j<points.length;j++)if(paintsAt(o,cs,b,points[j]))return true;
      if(hasText(o)){
        var w=Math.min(b.right,box.right)-Math.max(b.left,box.left);
        var h=Math.min(b.bottom,box.bottom)-Math.max(b.top,box.top);
        if(w>0&&h>0&&w*h*2>=area)return true;
      }
    }
  }
  return false;
};
// A layer that only tints what lies under it (a faint shade or grain over the whole page) hides
// nothing; whatever it does to the field, the pixels tell.
var faint=function(o,cs){
  if(REPLACED[o.tagName&&o.tagName.toUpperCase()]||cs.backgroundImage!=='none'||hasText(o)||drawsEdge(cs))return false;
  if(cs.boxShadow&&cs.boxShadow!=='none')return false;
  return alphaOf(cs.backgroundColor)*(parseFloat(cs.opacity)||0)<MIN_OPACITY;
};
var seen=function(el){
  try{
    if(!el||!el.isConnected)return false;
    var box=el.getBoundingClientRect();
    if(box.width<MIN_WIDTH||box.height<MIN_HEIGHT)return false;
    if(box.right<=0||box.bottom<=0||box.left>=window.innerWidth||box.top>=window.innerHeight)return false;
    if(getComputedStyle(el).visibility!=='visible')return false;
    if(!drawnWhole(el))return false;
    var points=samplePoints(box);
    return onTop(el,points)&&!coveredUnseen(el,box,points);
  }catch(e){return false;}
};
// Whether the field has a box of its own: one not rendered at all (display:none, the step of a
// two-step login not shown yet) is no part of the login.
var rendered=function(el){
  try{return el.isConnected&&el.getClientRects().length>0;}catch(e){return false;}
};
var present=function(el){return !!el&&isFillable(el)&&rendered(el);};
// How plainly the page shows a field of the login: in sight (2); drawn at a real size somewhere
// on the page the user can scroll to, out of view or under something (1); only rendered (0), as
// a decoy pushed off the page's left or top edge is. Of several fields of a kind, the login takes
// the one shown most plainly, the first of them.
var sightOf=function(el){
  if(seen(el))return 2;
  try{
    var box=el.getBoundingClientRect();
    if(box.width>=MIN_WIDTH&&box.height>=MIN_HEIGHT&&box.left+window.scrollX>=0&&box.top+window.scrollY>=0&&
       getComputedStyle(el).visibility==='visible'&&drawnWhole(el))return 1;
  }catch(e){}
  return 0;
};
// The fields of the anchor's login: those of its form, or where the page has no form, those of
// the smallest part of the page around it that also holds a login field of the other kind.
var loginArea=function(anchor){
  if(anchor.form&&anchor.form.elements)return {root:anchor.form,all:anchor.form.elements};
  var root=anchor.getRootNode();
  var wanted=isPasswordField(anchor)?isUserField:isPasswordField;
  for(var n=anchor.parentNode;n&&n.nodeType===1;n=n.parentNode){
    var all=n.querySelectorAll('input');
    for(var i=0;i<all.length;i++)if(all[i]!==anchor&&present(all[i])&&wanted(all[i]))return {root:n,all:all};
  }
  if(!root||typeof root.querySelectorAll!=='function')root=document;
  return {root:anchor.parentNode||anchor,all:root.querySelectorAll('input')};
};
// A login is the user-name and password fields of one form, whether in sight or not: each is
// proved where the engine draws it before anything is written.
var loginFields=function(anchor){
  var found={user:isUserField(anchor)?anchor:null,pass:isPasswordField(anchor)?anchor:null};
  var rank={user:found.user?3:-1,pass:found.pass?3:-1};
  var area=loginArea(anchor),all=area.all;
  for(var i=0;i<all.length;i++){
    var el=all[i];
    if(el===anchor||!present(el))continue;
    var which=isPasswordField(el)?'pass':isUserField(el)?'user':null;
    if(!which||rank[which]>=2)continue;
    var r=sightOf(el);
    if(r>rank[which]){found[which]=el;rank[which]=r;}
  }
  return {user:found.user,pass:found.pass,area:area.root};
};
// Animations still running on the field or on a box it is drawn in (a card fading or sliding
// in), when all of them end within a moment: the field is judged as it will stay, once they are
// over. None when nothing moves it, or something moves it on and on or for long: the field is
// judged as it is.
var SETTLE_MS=1500;
var settling=function(el){
  var ends=[];
  for(var n=el;n;n=upOf(n)){
    if(n.nodeType!==1||typeof n.getAnimations!=='function')continue;
    var list=n.getAnimations();
    for(var i=0;i<list.length;i++){
      var a=list[i];
      if(a.playState!=='running')continue;
      var t=a.effect&&a.effect.getComputedTiming();
      var rate=Math.abs(a.playbackRate);
      if(!t||!rate)return null;
      var at=t.localTime||0;
      var left=(a.playbackRate<0?at:t.endTime-at)/rate;
      if(!(left>=0&&left<=SETTLE_MS))return null;
      ends.push(a.finished);
    }
  }
  return ends.length?Promise.all(ends):null;
};
// The action waiting for its field to settle; a later action of the user's takes its place.
var settlingFor=null;
// One request per action of the user's: the browser opens its chooser once for it, at the field.
// The wall clock when the user's click or Tab was heard: the browser opens no chooser once the
// user has pressed another key at the page since.
var wallNow=function(){try{return performance.timeOrigin+performance.now();}catch(e){return Date.now();}};
var askForLogins=function(anchorEl,askedAt,settled){
  if(!isLoginField(anchorEl))return;
  if(!settled){
    var moving=settling(anchorEl);
    var mine={};
    settlingFor=moving?mine:null;
    if(moving){
      // Asked once the animations are over (ended or taken away) and their last frame is drawn,
      // if the field still has the focus.
      var after=function(){
        if(settlingFor!==mine)return;
        settlingFor=null;
        if(autofillEnabled&&focusedField()===anchorEl)askForLogins(anchorEl,askedAt,true);
      };
      var drawn=function(){requestAnimationFrame(function(){requestAnimationFrame(after);});};
      moving.then(drawn,drawn);
      return;
    }
  }
  if(!seen(anchorEl))return;
  var found=loginFields(anchorEl);
  var box=anchorEl.getBoundingClientRect();
  pending={ask:asks++,anchor:anchorEl,user:found.user,pass:found.pass,area:found.area};
  report('vault-pick',JSON.stringify({request:'candidates',host:location.hostname,ask:pending.ask,
    choose:true,username:!!found.user,password:!!found.pass,
    left:box.left,top:box.top,width:box.width,height:box.height,asked:askedAt}));
};
// ---- The proof that a fill shows ----
// Before a login is written, the browser has the engine draw its fields holding text that draws
// no glyph (a zero-width space: no placeholder, nothing in a text field, one dot in a password
// field), then a row of letters (more dots), then the blank again, all written without events,
// and compares the drawings at each field: only where the letters plainly appear in every field
// of the login, and go again when they go, is the login written. The letters' kind and number
// change from proof to proof, so a page cannot style its fields by a rule that shows them alone.
// The fields get their own text back with the fill or its refusal, or on their own if the
// browser never comes back.
var BLANK='\u200b',PROOF_MS=15000;
var INK_KINDS=['MWQHNDGOBU','mwqhndgobu','0123456789','MmWwQqHh08'];
var proof=null;
var randomOf=function(n){
  try{return crypto.getRandomValues(new Uint32Array(1))[0]%n;}catch(e){return Math.floor(Math.random()*n);}
};
var inkText=function(){
  var kind=INK_KINDS[randomOf(INK_KINDS.length)],n=10+randomOf(7),out='';
  for(var i=0;i<n;i++)out+=kind.charAt(randomOf(kind.length));
  return out;
};
var keptOf=function(el){
  var k={el:el,value:el.value,start:null,end:null,direction:null};
  try{k.start=el.selectionStart;k.end=el.selectionEnd;k.direction=el.selectionDirection;}catch(e){}
  return k;
};
var giveBack=function(){
  var p=proof;
  proof=null;
  if(!p)return;
  clearTimeout(p.timer);
  for(var i=0;i<p.kept.length;i++){
    var k=p.kept[i];
    try{
      k.el.value=k.value;
      if(k.start!==null)k.el.setSelectionRange(k.start,k.end,k.direction||'none');
    }catch(e){}
  }
};
// The inside of a field (within its border) in the viewport, and its font's size.
var placeOf=function(el){
  var b=el.getBoundingClientRect(),cs=getComputedStyle(el);
  var l=parseFloat(cs.borderLeftWidth)||0,r=parseFloat(cs.borderRightWidth)||0;
  var t=parseFloat(cs.borderTopWidth)||0,d=parseFloat(cs.borderBottomWidth)||0;
  return {left:b.left+l,top:b.top+t,width:Math.max(0,b.width-l-r),height:Math.max(0,b.height-t-d),
    font:parseFloat(cs.fontSize)||0};
};
// The viewport in the page (its scroll and size) and the page's size, in CSS pixels: a field out
// of view is drawn by the engine all the same, in its rendering of the whole page.
var viewOf=function(){
  var d=document.documentElement,b=document.body;
  return {x:window.scrollX,y:window.scrollY,width:window.innerWidth,height:window.innerHeight,
    pageWidth:Math.max(d.scrollWidth,b?b.scrollWidth:0,window.innerWidth),
    pageHeight:Math.max(d.scrollHeight,b?b.scrollHeight:0,window.innerHeight)};
};
var measuring=null;
// Where the field draws the text it holds, from its start to its end along the line, in the
// viewport: its width as the field's font measures it (a masked field's dots), placed as the
// field aligns it within its padding.
var textSpanOf=function(el,place){
  var cs=getComputedStyle(el),v=String(el.value);
  var marks={disc:'\u2022',circle:'\u25e6',square:'\u25a0'}[securityOf(el)];
  var shown=marks?Array(v.length+1).join(marks):v;
  if(!measuring){
    measuring=typeof OffscreenCanvas==='function'?new OffscreenCanvas(1,1).getContext('2d'):
      document.createElement('canvas').getContext('2d');
  }
  measuring.font=cs.fontStyle+' '+cs.fontWeight+' '+cs.fontSize+' '+cs.fontFamily;
  var pl=parseFloat(cs.paddingLeft)||0,pr=parseFloat(cs.paddingRight)||0;
  var left=place.left+pl,room=Math.max(0,place.width-pl-pr);
  var w=Math.min(room,measuring.measureText(shown).width+(parseFloat(cs.letterSpacing)||0)*shown.length);
  var align=cs.textAlign,rtl=cs.direction==='rtl';
  var start=left;
  if(align==='center'||align==='-webkit-center')start=left+(room-w)/2;
  else if(align==='right'||align==='-webkit-right'||(align==='end'&&!rtl)||(align==='start'&&rtl))start=left+room-w;
  return {start:start,end:start+w};
};
// What a text written into the login's fields sets off in the page's style (a label that floats
// up once the field holds text, a placeholder fading) is drawn as it ends: transitions of the
// login's part of the page run to their end at once, so each rendering shows the page as it
// stays with that text, and a colour that fades away with it shows faded.
var settleTransitions=function(area,fields){
  try{
    if(typeof CSSTransition!=='function')return;
    var list=document.getAnimations();
    for(var i=0;i<list.length;i++){
      var a=list[i],t=a.effect&&a.effect.target;
      if(!(a instanceof CSSTransition)||!t)continue;
      if(!(area&&area.contains(t))&&!(fields[0]&&fields[0].parentNode===t.parentNode)&&
         !(fields[1]&&fields[1].parentNode===t.parentNode))continue;
      if(isFinite(a.effect.getComputedTiming().endTime))a.finish();
    }
  }catch(e){}
};
window.__tovrelinProve=function(ask,stage){
  try{
    if(!pending||pending.ask!==ask)return null;
    var fields=[pending.user,pending.pass];
    var text;
    if(stage==='blank'){
      giveBack();
      if(!fields[0]&&!fields[1])return null;
      for(var i=0;i<2;i++)if(fields[i]&&!present(fields[i]))return null;
      proof={ask:ask,kept:[],timer:setTimeout(giveBack,PROOF_MS)};
      for(var j=0;j<2;j++)if(fields[j])proof.kept.push(keptOf(fields[j]));
      text=BLANK;
    }else if(!proof||proof.ask!==ask){
      return null;
    }else if(stage==='ink'){
      text=inkText();
    }else if(stage==='clear'){
      text=BLANK;
    }else{
      return null;
    }
    for(var m=0;m<2;m++)if(fields[m])fields[m].value=text;
    settleTransitions(pending.area,fields);
    var out={user:null,password:null};
    for(var n=0;n<2;n++)if(fields[n])out[n?'password':'user']=placeOf(fields[n]);
    out.view=viewOf();
    return out;
  }catch(e){giveBack();return null;}
};
var put=function(el,value){
  el.value=value;
  el.dispatchEvent(new Event('input',{bubbles:true}));
  el.dispatchEvent(new Event('change',{bubbles:true}));
};
// The login written last, for the browser's look at it once the page has taken it.
var written=null;
// The whole login or none: every login field of the request takes its value (an empty user name
// leaves its field as it is), or none does.
window.__tovrelinFill=function(ask,username,password){
  try{
    giveBack();
    if(!pending||pending.ask!==ask)return false;
    var p=pending;
    pending=null;
    if(!p.user&&!p.pass)return false;
    if(p.user&&(typeof username!=='string'||!present(p.user)||!isUserField(p.user)))return false;
    if(p.pass&&(typeof password!=='string'||!present(p.pass)||!isPasswordField(p.pass)))return false;
    if(p.user&&username!=='')put(p.user,username);
    if(p.pass)put(p.pass,password);
    written={ask:ask,user:p.user&&username!==''?p.user:null,pass:p.pass,area:p.area,
      lengths:[String(username).length,String(password).length]};
    if(present(p.anchor)&&seen(p.anchor))p.anchor.focus();
    return true;
  }catch(e){return false;}
};
// Where the login written for the request stands now, and where each field draws the text it
// holds; null once a field of it is gone or holds other text than the fill left (the page's own
// change, or the user typing).
window.__tovrelinLook=function(ask){
  try{
    var w=written;
    if(!w||w.ask!==ask)return null;
    var out={user:null,password:null},fields=[w.user,w.pass];
    settleTransitions(w.area,fields);
    for(var n=0;n<2;n++){
      var el=fields[n];
      if(!el)continue;
      if(!present(el)||String(el.value).length!==w.lengths[n])return null;
      var place=placeOf(el);
      place.text=textSpanOf(el,place);
      out[n?'password':'user']=place;
    }
    out.view=viewOf();
    return out;
  }catch(e){return null;}
};
window.__tovrelinSetAutofill=function(on){
  autofillEnabled=!!on;
  if(!autofillEnabled){giveBack();pending=null;written=null;lastAutofill=null;}
};
// The Tab key reaches a field by its own default action, run once the key's dispatch is over
// and only when no listener prevented it: a focus the page moves while handling the key, or
// from a timer after it, is the page's, not the user's. The first field the key reaches spends
// it. Nothing is drawn in the page: over a form it would take the clicks meant for its fields.
var tabKey=null;
window.addEventListener('keydown',function(e){
  if(!e.isTrusted||e.key!=='Tab'||e.ctrlKey||e.metaKey||e.altKey)return;
  var mine={event:e,at:wallNow()};
  tabKey=mine;
  setTimeout(function(){if(tabKey===mine)tabKey=null;},0);
},true);
// The field an event is for: the target itself, or inside a web component's open shadow root,
// the field its composed path begins with (the document sees only the component).
var fieldOf=function(e){
  var path=typeof e.composedPath==='function'?e.composedPath():null;
  return path&&path.length&&path[0].nodeType===1?path[0]:e.target;
};
var focusedField=function(){
  var a=document.activeElement;
  while(a&&a.shadowRoot&&a.shadowRoot.activeElement)a=a.shadowRoot.activeElement;
  return a;
};
document.addEventListener('focusin',function(e){
  if(!autofillEnabled)return;
  try{
    var key=tabKey;
    if(key&&key.event.eventPhase===0&&!key.event.defaultPrevented){
      tabKey=null;
      askForLogins(fieldOf(e),key.at);
    }
    reportAutofill();
  }catch(err){}
},true);
// A click of the user's on a login field offers the site's logins in the browser's chooser.
document.addEventListener('click',function(e){
  if(!autofillEnabled||!e.isTrusted||e.button!==0)return;
  try{
    var target=fieldOf(e);
    if(focusedField()!==target)return;
    askForLogins(target,wallNow());
  }catch(err){}
},true);
reportAutofill();
window.addEventListener('DOMContentLoaded',reportAutofill,true);
window.addEventListener('load',reportAutofill,true);
