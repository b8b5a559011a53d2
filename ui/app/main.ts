import { hostInvoke } from '../data/hostBridge';

// Window buttons are asked for once; any refusal of the host is of no interest here.
function showTrafficLights(): void {
  const invoke = hostInvoke();
  if (invoke) invoke('set_traffic_lights', { visible: true }).catch(() => undefined);
}

document.documentElement.dataset.host = hostInvoke() ? 'desktop' : 'browser';
showTrafficLights();
