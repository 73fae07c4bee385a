// From the shared section: report.
// ---- Links that open a new window: the engine's own new-window road opens them ----
window.addEventListener('click',function(e){
  try{
    if(!e.isTrusted||e.defaultPrevented||e.button!==0||e.metaKey||e.ctrlKey||e.shiftKey||e.altKey)return;
    var link=e.target&&e.target.closest?e.target.closest('a[href]'):null;
    if(!link||String(link.target).toLowerCase()!=='_blank'||!link.href)return;
    report('link-open',link.href);
  }catch(err){}
},true);
