// The interface's one stylesheet, in cascade order.
import './fonts.css';
import './tokens.css';
import './base.css';
import './keyframes.css';
import './primitives.css';
