// Removes one page listener of an event: its registry entry and its callback.
Object.defineProperty(window, '__ZELTO_EVENT_PLUGIN_INTERNALS__', {
  value: {
    unregisterListener: function (event, eventId) {
      const registry = window['__internal_unstable_listeners_object_id__'];
      if (!registry || !Object.prototype.hasOwnProperty.call(registry, event)) return;
      const listener = registry[event][eventId];
      if (!listener) return;
      delete registry[event][eventId];
      window.__ZELTO_INTERNALS__.unregisterCallback(listener.handlerId);
    },
  },
});
