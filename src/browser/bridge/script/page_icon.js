// From the shared section: isTop, report.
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
// A page shown again from the engine's cache (Back, Forward) runs nothing anew, while its tab
// dropped the icon when it came back: it names its icon again.
window.addEventListener('pageshow',function(e){if(e.persisted){lastIcon='';reportIcon();}},true);
var lastAddress=location.href;
var reportAddress=function(){
  if(!isTop)return;
  try{if(location.href!==lastAddress){lastAddress=location.href;report('url',location.href);}}catch(e){}
};
window.addEventListener('hashchange',reportAddress,true);
window.addEventListener('popstate',reportAddress,true);
