// The interface's start: the stylesheet and the theme first, so the first frame is drawn in the
// right token set, then the frame chosen by the window's label.
import './design/styles';
import './pages/blocks.css';
import { tellWindowTheme, theme } from './design/theme';
import { set_window_theme } from './frame/commands';
import { mount } from 'svelte';
import Start from './frame/Start.svelte';

theme.apply();
tellWindowTheme(theme, set_window_theme);
mount(Start, { target: document.getElementById('root')! });
