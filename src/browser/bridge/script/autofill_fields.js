// From the shared section: autofillEnabled, isTop, own, report.
// ---- Autofill fields ----
var FIELD_KINDS={'given-name':'name','additional-name':'name','family-name':'name','name':'name',
  'username':'username','nickname':'name','email':'email','tel':'phone','tel-national':'phone',
  'street-address':'address','address-line1':'address','address-line2':'address','address-line3':'address',
  'address-level1':'address','address-level2':'address','address-level3':'address','address-level4':'address',
  'postal-code':'postal','country':'country','country-name':'country','organization':'organization',
  'organization-title':'jobtitle','cc-name':'ccname','cc-number':'ccnumber','cc-exp':'ccexp',
  'cc-exp-month':'ccexp','cc-exp-year':'ccexp','cc-csc':'cccsc','bday':'birthday','url':'url'};
var NAME_RULES=[['email','email'],['e-mail','email'],['phone','phone'],['tel','phone'],['mobile','phone'],
  ['first name','name'],['last name','name'],['full name','name'],['given-name','name'],['family-name','name'],
  ['username','username'],['user name','username'],['name','name'],['address','address'],
  ['street address','address'],['city','address'],['state','address'],['province','address'],
  ['region','address'],['zip','postal'],['postal','postal'],['postcode','postal'],['country','country'],
  ['company','organization'],['organization','organization'],['login','username'],
  ['card number','ccnumber'],['cc-number','ccnumber'],['cvv','cccsc'],['cvc','cccsc'],
  ['security code','cccsc'],['expiry','ccexp'],['expiration','ccexp'],['exp date','ccexp']];
var UNFILLABLE={hidden:1,submit:1,button:1,reset:1,image:1,file:1,checkbox:1,radio:1,range:1,color:1,search:1};
var MAX_FIELDS=64;
var typeOf=function(el){var t=el.getAttribute&&el.getAttribute('type');return t?String(t).toLowerCase():'text';};
var isFillable=function(el){
  if(!el||!el.tagName)return false;
  var tag=String(el.tagName).toLowerCase();
  if(tag!=='input'&&tag!=='textarea'&&tag!=='select')return false;
  if(el.disabled||el.readOnly)return false;
  return !own(UNFILLABLE,typeOf(el));
};
var autocompleteKind=function(el){
  var value=String(el.getAttribute('autocomplete')||'').toLowerCase().trim();
  if(!value)return null;
  var tokens=value.split(/\s+/);
  for(var i=tokens.length-1;i>=0;i--)if(own(FIELD_KINDS,tokens[i]))return FIELD_KINDS[tokens[i]];
  return null;
};
var guessedKind=function(el){
  var type=typeOf(el);
  if(type==='email')return 'email';
  if(type==='tel')return 'phone';
  if(type==='url')return 'url';
  if(type==='password')return 'password';
  var text=[el.getAttribute('name'),el.getAttribute('id'),el.getAttribute('placeholder'),el.getAttribute('aria-label')]
    .map(function(v){return v||'';}).join(' ').toLowerCase();
  if(!text.trim())return null;
  for(var i=0;i<NAME_RULES.length;i++)if(text.indexOf(NAME_RULES[i][0])!==-1)return NAME_RULES[i][1];
  return null;
};
var kindOf=function(el){return autocompleteKind(el)||guessedKind(el);};
var detectFields=function(){
  try{
    var out=[];
    var all=document.querySelectorAll('input, textarea, select');
    for(var i=0;i<all.length&&out.length<MAX_FIELDS;i++){
      var el=all[i];
      if(!isFillable(el))continue;
      var kind=kindOf(el);
      if(!kind)continue;
      var name=el.getAttribute('name')||el.getAttribute('id')||'';
      out.push({kind:kind,type:typeOf(el),name:String(name).slice(0,120)});
    }
    return out;
  }catch(e){return [];}
};
var lastAutofill=null;
var reportAutofill=function(){
  if(!autofillEnabled||!isTop)return;
  try{
    var text=JSON.stringify(detectFields());
    if(text===lastAutofill)return;
    lastAutofill=text;
    report('autofill',text);
  }catch(e){}
};
