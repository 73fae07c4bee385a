// From the shared section: go.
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
