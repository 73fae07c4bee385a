// From the shared section: nothing (the popup gate is a script of its own, joined without it).
// The time of the user's last gesture on the document's own clock, which the wall clock being set
// cannot move; none yet.
var lastGesture=-Infinity;
['pointerdown','mousedown','keydown','touchend'].forEach(function(type){
  window.addEventListener(type,function(e){if(e.isTrusted)lastGesture=performance.now();},true);
});
var open=window.open;
var gate=function(){
  if(performance.now()-lastGesture>5000)return null;
  return open.apply(window,arguments);
};
try{window.open=gate;}catch(e){}
