// From the shared section: autofillEnabled (which it also sets), report.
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
// tiny, transparent, clipped, turned away or covered, where the user does not know what they are
// choosing for. Where that cannot be told, the field counts as unseen. The styles are a first,
// cheap look; the browser then judges the field by the pixels the engine draws at its place
// (`__tovrelinLooks` says where that is), which no list of styles could.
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
var transformOf=function(cs){
  var t=cs.transform;
  return !t||t==='none'?new DOMMatrix():new DOMMatrix(t);
};
// The field and its ancestors draw it whole: no clip or mask, enough opacity, and no back face
// turned to the user that is not drawn. A filter (a card's drop shadow, a page in grey) is left to
// the pixels the engine draws.
var drawnWhole=function(el){
  var opacity=1,chain=[];
  for(var n=el;n;n=upOf(n)){
    if(n.nodeType!==1)continue;
    var cs=getComputedStyle(n);
    opacity*=parseFloat(cs.opacity)||0;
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
  var own=getComputedStyle(el);
  var text=alphaOf(own.webkitTextFillColor||own.color)>0&&alphaOf(own.color)>0;
  return text||drawsGround(own)||drawsEdge(own);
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
var loginFields=function(anchor){
  var user=isUserField(anchor)?anchor:null,pass=isPasswordField(anchor)?anchor:null;
  var root=anchor.form||anchor.getRootNode();
  if(!root||typeof root.querySelectorAll!=='function')root=document;
  var all=root.querySelectorAll('input');
  for(var i=0;i<all.length&&!(user&&pass);i++){
    var el=all[i];
    if(!isFillable(el)||!seen(el))continue;
    if(!pass&&isPasswordField(el))pass=el;
    else if(!user&&isUserField(el))user=el;
  }
  return {user:user,pass:pass};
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
var askForLogins=function(anchorEl,settled){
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
        if(autofillEnabled&&focusedField()===anchorEl)askForLogins(anchorEl,true);
      };
      var drawn=function(){requestAnimationFrame(function(){requestAnimationFrame(after);});};
      moving.then(drawn,drawn);
      return;
    }
  }
  if(!seen(anchorEl))return;
  var found=loginFields(anchorEl);
  var box=anchorEl.getBoundingClientRect();
  pending={ask:asks++,anchor:anchorEl,user:found.user,pass:found.pass};
  report('vault-pick',JSON.stringify({request:'candidates',host:location.hostname,ask:pending.ask,
    choose:true,username:!!found.user,password:!!found.pass,
    left:box.left,top:box.top,width:box.width,height:box.height}));
};
var fillable=function(el){return !!el&&isFillable(el)&&seen(el);};
// A computed colour as [r, g, b, alpha]; colours of other notations the engine's own canvas
// reads. None for one it cannot read.
var rgbaOf=function(c){
  if(c==='transparent')return [0,0,0,0];
  var m=/^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)\s*(?:[,/]\s*([\d.]+)(%?)\s*)?\)$/.exec(c||'');
  if(m){
    var a=m[4]===undefined?1:parseFloat(m[4])/(m[5]?100:1);
    return [parseFloat(m[1]),parseFloat(m[2]),parseFloat(m[3]),Math.max(0,Math.min(1,a))];
  }
  return canvasColour(c);
};
var colourPad=null;
var canvasColour=function(c){
  if(!c)return null;
  if(!colourPad){
    var canvas=document.createElement('canvas');
    canvas.width=canvas.height=1;
    colourPad=canvas.getContext('2d',{willReadFrequently:true});
    if(!colourPad)return null;
  }
  var pad=colourPad;
  pad.clearRect(0,0,1,1);
  pad.fillStyle='#010203';
  pad.fillStyle=c;
  if(pad.fillStyle==='#010203'&&!/^#010203$/i.test(c))return null;
  pad.fillRect(0,0,1,1);
  var d=pad.getImageData(0,0,1,1).data;
  var a=d[3]/255;
  // The canvas keeps its colours premultiplied: a faint colour comes back rounded.
  return a>0?[d[0],d[1],d[2],a]:[0,0,0,0];
};
var rgbOf=function(c){return [Math.round(c[0]),Math.round(c[1]),Math.round(c[2])];};
// How much of the field's paint is drawn: the opacity of the field and the boxes it is in.
var opacityOf=function(el){
  var o=1;
  for(var n=el;n;n=upOf(n))if(n.nodeType===1)o*=parseFloat(getComputedStyle(n).opacity)||0;
  return o;
};
// The colour the page's styles put under a field's text: its own background (and any picture of
// its own, such as an icon, drawn on it) over those of the boxes it is drawn in, down to the
// view's white; none where a picture, a gradient or a blurred backdrop shows through it, or a
// colour cannot be read.
var groundOf=function(el){
  var out=[0,0,0],left=1;
  for(var n=el;n&&left>0.004;n=n.assignedSlot||upOf(n)){
    if(n.nodeType!==1)continue;
    var cs=getComputedStyle(n);
    if(n!==el&&cs.backgroundImage!=='none')return null;
    var c=rgbaOf(cs.backgroundColor);
    if(!c)return null;
    for(var i=0;i<3;i++)out[i]+=left*c[3]*c[i];
    left*=1-c[3];
    var backdrop=cs.backdropFilter||cs.webkitBackdropFilter;
    if(left>0.004&&backdrop&&backdrop!=='none')return null;
  }
  for(var j=0;j<3;j++)out[j]=Math.round(out[j]+left*255);
  return out;
};
var paintOf=function(c,opacity){return c?rgbOf(c).concat([Math.min(1,c[3]*opacity)]):null;};
var SIDES=['Top','Right','Bottom','Left'];
// Each side's border as [width, r, g, b, alpha]: a solid or double line in one colour. Other
// styles (dashes, dots, shaded bevels, the engine's own look of a field) keep their width, where
// they draw, but no paint: no mark the browser checks.
var bordersOf=function(cs,opacity){
  var out=[];
  for(var i=0;i<4;i++){
    var st=cs['border'+SIDES[i]+'Style'],w=parseFloat(cs['border'+SIDES[i]+'Width'])||0;
    var p=paintOf(rgbaOf(cs['border'+SIDES[i]+'Color']),opacity);
    if(st==='none'||st==='hidden'||!(w>0))out.push([0,0,0,0,0]);
    else out.push((st==='solid'||st==='double')&&p?[w].concat(p):[w,0,0,0,0]);
  }
  return out;
};
// The corners' radii as drawn: each the larger of its two, scaled down together where they
// would overlap.
var radiiOf=function(cs,b){
  var names=['borderTopLeftRadius','borderTopRightRadius','borderBottomRightRadius','borderBottomLeftRadius'];
  var r=[];
  for(var i=0;i<4;i++){
    var parts=(cs[names[i]]||'0').split(/\s+/);
    var len=function(t,of){var v=parseFloat(t)||0;return /%$/.test(t)?v*of/100:v;};
    r.push([len(parts[0],b.width),len(parts[1]||parts[0],b.height)]);
  }
  var f=Math.min(1,b.width/(r[0][0]+r[1][0]||1),b.width/(r[3][0]+r[2][0]||1),
    b.height/(r[0][1]+r[3][1]||1),b.height/(r[1][1]+r[2][1]||1));
  return r.map(function(c){return Math.max(c[0],c[1])*f;});
};
// The colour of the text the field shows: its value's, else its placeholder's; none when it
// shows none.
var textOf=function(el,cs,opacity){
  if(el.value)return paintOf(rgbaOf(cs.webkitTextFillColor||cs.color),opacity)||[0,0,0,0];
  if(!el.placeholder)return null;
  var ps=null;
  try{ps=getComputedStyle(el,'::placeholder');}catch(e){}
  var c=ps&&ps.color?ps.color:cs.color;
  return paintOf(rgbaOf((ps&&ps.webkitTextFillColor)||c),opacity)||[0,0,0,0];
};
// The outline drawn around the field (its focus ring) as [offset, r, g, b, alpha]; none when it
// draws none.
var outlineOf=function(cs,opacity){
  if(cs.outlineStyle==='none'||!(parseFloat(cs.outlineWidth)>0))return null;
  var p=paintOf(rgbaOf(cs.outlineColor),opacity);
  return p?[parseFloat(cs.outlineOffset)||0].concat(p):null;
};
// The lines a box draws around or below a field that draws no mark of its own (an underline
// or outline of the box it sits in, drawn by its border or a pseudo-element of it), each as
// [left, top, right, bottom, r, g, b, alpha] in the viewport. Only boxes close around the field,
// and only pseudo-elements placed in them without a transform, are read.
var FRAME_MARGIN=24;
var frameLinesOf=function(el,b){
  var out=[];
  var add=function(box,cs,opacity){
    for(var i=0;i<4;i++){
      var st=cs['border'+SIDES[i]+'Style'],w=parseFloat(cs['border'+SIDES[i]+'Width'])||0;
      var p=paintOf(rgbaOf(cs['border'+SIDES[i]+'Color']),opacity);
      if(!(st==='solid'||st==='double')||!(w>0)||!p||!(p[3]>0))continue;
      var l=[box.left,box.top,box.right,box.bottom];
      if(i===0)l[3]=box.top+w;else if(i===1)l[0]=box.right-w;else if(i===2)l[1]=box.bottom-w;else l[2]=box.left+w;
      if(l[2]>l[0]&&l[3]>l[1])out.push(l.concat(p));
    }
  };
  var n=el;
  for(var depth=0;depth<3&&out.length<8;depth++){
    n=n.assignedSlot||upOf(n);
    if(!n||n.nodeType!==1)break;
    var r=n.getBoundingClientRect();
    if(r.left<b.left-FRAME_MARGIN||r.top<b.top-FRAME_MARGIN||r.right>b.right+FRAME_MARGIN||r.bottom>b.bottom+FRAME_MARGIN)break;
    var cs=getComputedStyle(n),opacity=opacityOf(n);
    add(r,cs,opacity);
    if(cs.position==='static')continue;
    var pad={left:r.left+(parseFloat(cs.borderLeftWidth)||0),top:r.top+(parseFloat(cs.borderTopWidth)||0),
      right:r.right-(parseFloat(cs.borderRightWidth)||0),bottom:r.bottom-(parseFloat(cs.borderBottomWidth)||0)};
    var pseudos=['::before','::after'];
    for(var k=0;k<pseudos.length;k++){
      var ps=getComputedStyle(n,pseudos[k]);
      if(!ps||ps.content==='none'||ps.content==='normal'||ps.display==='none'||ps.position!=='absolute')continue;
      if(ps.transform&&ps.transform!=='none'&&!new DOMMatrix(ps.transform).isIdentity)continue;
      var box={left:pad.left+parseFloat(ps.left)+(parseFloat(ps.marginLeft)||0),
        top:pad.top+parseFloat(ps.top)+(parseFloat(ps.marginTop)||0),
        right:pad.right-parseFloat(ps.right)-(parseFloat(ps.marginRight)||0),
        bottom:pad.bottom-parseFloat(ps.bottom)-(parseFloat(ps.marginBottom)||0)};
      if(!(isFinite(box.left)&&isFinite(box.top)&&isFinite(box.right)&&isFinite(box.bottom)))continue;
      add(box,ps,opacity*(parseFloat(ps.opacity)||0));
    }
  }
  return out.slice(0,8);
};
// Where a field of the request stands and what its styles draw there (its ground, its border,
// its corners, where its text goes and in what colour), for the browser to judge from the pixels
// the engine draws; none for a field the styles already tell is unseen.
var lookOf=function(el){
  if(!fillable(el))return null;
  var cs=getComputedStyle(el),b=el.getBoundingClientRect();
  var opacity=opacityOf(el);
  var own=rgbaOf(cs.backgroundColor);
  if(!own)return null;
  var ground=opacity>=0.99?groundOf(el):null;
  var inset=[];
  for(var i=0;i<4;i++)inset.push((parseFloat(cs['border'+SIDES[i]+'Width'])||0)+(parseFloat(cs['padding'+SIDES[i]])||0));
  return {left:b.left,top:b.top,width:b.width,height:b.height,ground:ground,own:paintOf(own,opacity),
    border:bordersOf(cs,opacity),radius:radiiOf(cs,b),inset:inset,text:textOf(el,cs,opacity),
    outline:outlineOf(cs,opacity),frame:frameLinesOf(el,b)};
};
window.__tovrelinLooks=function(ask){
  try{
    if(!pending||pending.ask!==ask)return null;
    return {anchor:lookOf(pending.anchor),user:lookOf(pending.user),password:lookOf(pending.pass)};
  }catch(e){return null;}
};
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
    if(key&&key.eventPhase===0&&!key.defaultPrevented){
      tabKey=null;
      askForLogins(fieldOf(e));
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
    askForLogins(target);
  }catch(err){}
},true);
reportAutofill();
window.addEventListener('DOMContentLoaded',reportAutofill,true);
window.addEventListener('load',reportAutofill,true);
