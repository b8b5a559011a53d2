// The text-note dialog: one line of at most 40 characters. One dialog at a time; opening
// another cancels the open one. Completes with the trimmed text, or nothing when cancelled.

export const NOTE_MAX_LENGTH = 40;

export function createTextNoteDialog(doc: Document) {
  let cancelOpen: (() => void) | null = null;

  return function editTextNote(current: string): Promise<string | undefined> {
    cancelOpen?.();
    const returnFocus = doc.activeElement as HTMLElement | null;
    const editing = current.trim() !== '';
    const mask = doc.createElement('div');
    mask.className = 'mask text-note-mask';
    mask.id = 'text-note-mask';
    const form = doc.createElement('form');
    form.id = 'text-note-dialog';
    form.className = 'overlay-panel text-note-dialog';
    form.setAttribute('role', 'dialog');
    form.setAttribute('aria-modal', 'true');
    form.setAttribute('aria-labelledby', 'text-note-title');
    const title = doc.createElement('h3');
    title.id = 'text-note-title';
    title.textContent = editing ? '编辑文字' : '添加文字';
    const lead = doc.createElement('p');
    lead.className = 'text-note-lead';
    lead.textContent = editing ? '留空确定即删除该标注' : '写一句判断，放在 K 线旁边';
    const input = doc.createElement('input');
    input.type = 'text';
    input.maxLength = NOTE_MAX_LENGTH;
    input.placeholder = '例如：放量突破，回踩买入';
    input.setAttribute('aria-label', '文字标注内容');
    input.value = current.slice(0, NOTE_MAX_LENGTH);
    const foot = doc.createElement('div');
    foot.className = 'text-note-foot';
    const keys = doc.createElement('span');
    keys.textContent = '回车确定 · Esc 取消';
    const counter = doc.createElement('span');
    counter.className = 'text-note-count';
    foot.append(keys, counter);
    const actions = doc.createElement('div');
    actions.className = 'text-note-actions';
    const cancelButton = doc.createElement('button');
    cancelButton.type = 'button';
    cancelButton.textContent = '取消';
    const submit = doc.createElement('button');
    submit.type = 'submit';
    submit.className = 'primary';
    submit.textContent = editing ? '保存' : '放置';
    actions.append(cancelButton, submit);
    form.append(title, lead, input, foot, actions);
    const count = () => {
      counter.textContent = `${input.value.length}/${NOTE_MAX_LENGTH}`;
    };
    count();
    input.addEventListener('input', count);
    doc.body.append(mask, form);
    input.focus();
    input.select();

    return new Promise((resolve) => {
      const finish = (text: string | undefined) => {
        if (cancelOpen !== cancel) return;
        cancelOpen = null;
        mask.remove();
        form.remove();
        if (returnFocus?.isConnected) returnFocus.focus();
        resolve(text);
      };
      const cancel = () => finish(undefined);
      cancelOpen = cancel;
      form.addEventListener('submit', (event) => {
        event.preventDefault();
        finish(input.value.slice(0, NOTE_MAX_LENGTH).trim());
      });
      form.addEventListener('keydown', (event) => {
        if (event.key !== 'Escape') return;
        // The menus listen for Escape on the document too; the dialog takes this one.
        event.stopPropagation();
        cancel();
      });
      mask.addEventListener('click', cancel);
      cancelButton.addEventListener('click', cancel);
    });
  };
}
