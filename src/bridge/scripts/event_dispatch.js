// Runs the page listeners named by a native event delivery.
Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
  value: function (eventData, ids) {
    const registry = window['__internal_unstable_listeners_object_id__'];
    if (!registry || !Object.prototype.hasOwnProperty.call(registry, eventData.event)) return;
    const listeners = registry[eventData.event];
    for (const id of ids) {
      const listener = listeners[id];
      if (listener) {
        eventData.id = id;
        window.__ZELTO_INTERNALS__.runCallback(listener.handlerId, eventData);
      }
    }
  },
});
