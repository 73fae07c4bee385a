// From the shared section: nothing (the popup gate is a script of its own, joined without it).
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
