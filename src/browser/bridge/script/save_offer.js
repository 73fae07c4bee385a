// From the shared section: autofillEnabled, isTop, report.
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
