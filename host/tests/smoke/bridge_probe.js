// Runs inside the real host's page: one bridge round trip, the served headers, and what an
// iframe can reach. Returns a record the smoke test checks.
const ipc = window.__KORVANE_IPC__;
// Error objects (of any frame) carry their text in `message`; the host's own rejections
// are plain values.
const settle = (promise) =>
  promise.then(
    (value) => ({ value }),
    (error) => ({ error: typeof error?.message === 'string' ? `Error: ${error.message}` : error }),
  );
const report = {
  href: location.href,
  origin: location.origin,
  bridge: typeof ipc?.invoke === 'function',
  frozen: Object.isFrozen(ipc),
};
report.trafficLights = await settle(ipc.invoke('set_traffic_lights', { visible: true }));
report.missingUrl = await settle(ipc.invoke('fetch_json', {}));
report.numberUrl = await settle(ipc.invoke('fetch_json', { url: 1 }));
report.unknown = await settle(ipc.invoke('no_such_command', {}));
// Hostile arguments: far too deep, and a lone UTF-16 surrogate. Both are argument errors,
// and the host keeps answering afterwards.
let deep = 1;
for (let i = 0; i < 10000; i += 1) deep = [deep];
report.deepArgs = await settle(ipc.invoke('fetch_json', { url: deep }));
report.loneSurrogate = await settle(ipc.invoke('fetch_json', { url: 'https://x/\ud800' }));
report.afterHostile = await settle(ipc.invoke('set_traffic_lights', { visible: false }));

// The bundle's own module and style sheet loaded under the policy: a module preload
// fetches and parses under the script rules without running it again, and a blocked
// sheet has no rules to read.
const moduleScript = document.querySelector('script[type="module"][src]');
report.moduleLoaded = moduleScript
  ? await new Promise((resolve) => {
      const link = Object.assign(document.createElement('link'), {
        rel: 'modulepreload',
        href: moduleScript.src,
      });
      link.onload = () => resolve(true);
      link.onerror = () => resolve(false);
      document.head.append(link);
    })
  : 'no module script';
report.styleRules =
  [...document.styleSheets].reduce((sum, sheet) => sum + sheet.cssRules.length, 0) > 0;

const page = await fetch('/');
report.csp = page.headers.get('content-security-policy');
report.contentType = page.headers.get('content-type');
report.missingStatus = (await fetch('/%2e%2e/etc/passwd')).status;

const frame = document.createElement('iframe');
frame.srcdoc = '<p>frame</p>';
await new Promise((resolve) => {
  frame.onload = resolve;
  document.body.append(frame);
});
report.iframeBridge = typeof frame.contentWindow.__KORVANE_IPC__;
const channel = frame.contentWindow.webkit?.messageHandlers?.korvaneBridge;
report.iframeForged = channel
  ? await settle(
      channel.postMessage({
        key: 'guess',
        command: 'set_traffic_lights',
        args: { visible: true },
        top: true,
      }),
    )
  : 'no channel';
const topChannel = window.webkit?.messageHandlers?.korvaneBridge;
report.forgedKey = topChannel
  ? await settle(
      topChannel.postMessage({
        key: 'guess',
        command: 'set_traffic_lights',
        args: { visible: true },
        top: true,
      }),
    )
  : 'no channel';

report.innerSize = [window.innerWidth, window.innerHeight];
report.popupOpened = window.open('korvane://app/index.html', '_blank') !== null;
// Another host of our own scheme would be served if the navigation policy let it load;
// had it loaded, this script's page would be gone and the probe would fail.
location.assign('korvane://elsewhere/index.html');
await new Promise((resolve) => setTimeout(resolve, 700));
report.stayedOn = location.href;

// Goes to the web view's proxy (the test's recorder), which never answers.
report.quoteFetch = await settle(
  fetch('https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=1.600000').then(
    (response) => response.status,
  ),
).then((outcome) => ('error' in outcome ? 'failed' : outcome.value));

report.storedBefore = localStorage.getItem('korvane.smoke.v1');
localStorage.setItem('korvane.smoke.v1', 'kept');
return report;
