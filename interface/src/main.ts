import { mount } from 'svelte';
import Start from './frame/Start.svelte';

mount(Start, { target: document.getElementById('root')! });
