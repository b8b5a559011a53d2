// The command bridge of the desktop host, installed at document start in the top frame
// of our own pages. Each message carries this run's key and the arguments as JSON text;
// the host answers {ok, value}.
(() => {
  const channel = window.webkit.messageHandlers['__KORVANE_HANDLER__'];
  const post = channel.postMessage.bind(channel);
  const key = '__KORVANE_RUN_KEY__';
  const invoke = (command, args) => {
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args) ?? 'null';
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post({ key, command: String(command), args: text, top: window === window.top }).then(
      (reply) =>
        reply && reply.ok
          ? reply.value
          : Promise.reject(reply ? reply.value : 'no answer from host'),
    );
  };
  Object.defineProperty(window, '__KORVANE_IPC__', { value: Object.freeze({ invoke }) });
})();
