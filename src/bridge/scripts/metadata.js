// The labels of the window and webview this page lives in.
Object.defineProperty(window.__ZELTO_INTERNALS__, 'metadata', {
  value: {
    currentWindow: { label: __LV_WINDOW_LABEL__ },
    currentWebview: { label: __LV_WEBVIEW_LABEL__ },
  },
});
