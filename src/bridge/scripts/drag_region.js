// Presses on elements marked with "data-zelto-drag-region" move the window;
// a double click on them toggles maximising.
(function () {
  const attribute = 'data-zelto-drag-region';
  const clickableTags = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'];
  const clickableRoles = ['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'];

  function isClickable(element) {
    if (clickableTags.includes(element.tagName)) return true;
    const editable = element.getAttribute('contenteditable');
    if (editable !== null && editable !== 'false') return true;
    const tabindex = element.getAttribute('tabindex');
    if (tabindex !== null && tabindex !== '-1') return true;
    return clickableRoles.includes(element.getAttribute('role'));
  }

  // Walks the event's path from the pressed element upward.
  function overDragRegion(event) {
    const path = event.composedPath();
    for (let i = 0; i < path.length; i++) {
      const element = path[i];
      if (!(element instanceof Element)) continue;
      const value = element.getAttribute(attribute);
      if (value === null) {
        if (isClickable(element)) return false;
        continue;
      }
      if (value === 'false') return false;
      if (value === 'deep') return true;
      // Any other value marks the element itself: only direct presses count.
      if (i === 0) return true;
    }
    return false;
  }

  let doublePress = null;
  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || !overDragRegion(event)) return;
    if (event.detail === 1) {
      event.preventDefault();
      event.stopPropagation();
      window.__ZELTO_INTERNALS__.invoke('plugin:window|start_dragging');
    } else if (event.detail === 2) {
      doublePress = { x: event.clientX, y: event.clientY };
    }
  });
  document.addEventListener('mouseup', function (event) {
    if (event.button !== 0 || event.detail !== 2) return;
    const press = doublePress;
    doublePress = null;
    if (press && press.x === event.clientX && press.y === event.clientY && overDragRegion(event)) {
      window.__ZELTO_INTERNALS__.invoke('plugin:window|internal_toggle_maximize');
    }
  });
})();
