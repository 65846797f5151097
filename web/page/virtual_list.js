// A list that puts only its visible rows into the page, so that a section
// with a million keys scrolls as lightly as one with ten. Rows have one
// height; the list keeps a selected row and moves it with the keyboard.
// A row stays the same element while it is in view and what it shows is
// unchanged, so that selecting it (the first click of a double-click) does
// not take it from under the pointer.

export class VirtualList {
  // element: the scrolling box (role listbox); renderRow(item, rowElement)
  // fills a row; onSelect(index) is told when the selection changes.
  constructor(element, renderRow, onSelect) {
    this.element = element;
    this.renderRow = renderRow;
    this.onSelect = onSelect;
    this.items = [];
    this.selected = -1;
    this.rowHeight = 28;
    // Counts the changes of what the rows show: a row element made before
    // the last one is made again.
    this.generation = 0;
    this.spacer = document.createElement('div');
    this.spacer.className = 'list-spacer';
    element.append(this.spacer);
    element.addEventListener('scroll', () => this.render());
    element.addEventListener('keydown', (event) => this.onKey(event));
    element.addEventListener('click', (event) => {
      const row = event.target.closest('.row');
      if (row) this.select(Number(row.dataset.index));
    });
    new ResizeObserver(() => this.render()).observe(element);
  }

  setItems(items, selected = -1) {
    this.items = items;
    this.generation++;
    this.selected = Math.min(selected, items.length - 1);
    this.spacer.style.height = `${items.length * this.rowHeight}px`;
    this.element.scrollTop = 0;
    this.render();
  }

  // New items in place of the old, the view where it was (an edit that
  // adds or removes a row), and index selected and in view.
  replaceItems(items, index) {
    this.items = items;
    this.generation++;
    this.spacer.style.height = `${items.length * this.rowHeight}px`;
    this.selected = Math.min(this.selected, items.length - 1);
    if (index >= 0 && index < items.length) this.select(index);
    else this.render();
  }

  // What the rows show has changed (another form of the values, say): every
  // row is made again.
  refresh() {
    this.generation++;
    this.render();
  }

  select(index) {
    if (index < 0 || index >= this.items.length) return;
    this.selected = index;
    this.scrollToSelected();
    this.render();
    this.onSelect(index);
  }

  scrollToSelected() {
    const top = this.selected * this.rowHeight;
    const box = this.element;
    if (top < box.scrollTop) box.scrollTop = top;
    else if (top + this.rowHeight > box.scrollTop + box.clientHeight) {
      box.scrollTop = top + this.rowHeight - box.clientHeight;
    }
  }

  onKey(event) {
    const page = Math.max(1, Math.floor(this.element.clientHeight / this.rowHeight) - 1);
    const moves = {
      ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page,
      Home: -Infinity, End: Infinity,
    };
    if (!(event.key in moves) || this.items.length === 0) return;
    event.preventDefault();
    const from = this.selected < 0 ? -1 : this.selected;
    const to = Math.max(0, Math.min(this.items.length - 1, from + moves[event.key]));
    this.select(to);
  }

  // The rows in view, and a few around them, are the only ones in the page.
  render() {
    const box = this.element;
    const first = Math.max(0, Math.floor(box.scrollTop / this.rowHeight) - 5);
    const last = Math.min(this.items.length,
      Math.ceil((box.scrollTop + box.clientHeight) / this.rowHeight) + 5);
    const kept = new Map();
    for (const row of [...box.querySelectorAll('.row')]) {
      const index = Number(row.dataset.index);
      if (row.generation === this.generation && index >= first && index < last) kept.set(index, row);
      else row.remove();
    }
    // New rows go in before the kept row that follows them, so that the
    // rows stay in the page in their order.
    const keptIndices = [...kept.keys()].sort((a, b) => a - b);
    let following = 0;
    for (let index = first; index < last; index++) {
      while (following < keptIndices.length && keptIndices[following] <= index) following++;
      let row = kept.get(index);
      if (!row) {
        row = document.createElement('div');
        row.className = 'row';
        row.id = `${box.id}-row-${index}`;
        row.setAttribute('role', 'option');
        // Where it stands among all the rows, most of which are not in the page.
        row.setAttribute('aria-posinset', String(index + 1));
        row.setAttribute('aria-setsize', String(this.items.length));
        row.dataset.index = index;
        row.generation = this.generation;
        row.style.top = `${index * this.rowHeight}px`;
        this.renderRow(this.items[index], row);
        box.insertBefore(row, following < keptIndices.length ? kept.get(keptIndices[following]) : null);
      }
      row.setAttribute('aria-selected', String(index === this.selected));
    }
    if (this.selected >= first && this.selected < last) {
      box.setAttribute('aria-activedescendant', `${box.id}-row-${this.selected}`);
    } else {
      box.removeAttribute('aria-activedescendant');
    }
  }
}
