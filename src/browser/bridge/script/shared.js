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
