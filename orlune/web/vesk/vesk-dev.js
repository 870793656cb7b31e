// Simulated plug-in backend for pages opened in an ordinary browser. Classic script: load it in the
// document head after params.js and before any module, so it exists before JUCE's frontend looks
// for window.__JUCE__. Inside the plug-in window.__JUCE__ is injected first and nothing is installed.
//
// It answers the page as the processor would: relays for every entry of VESK_PARAMS, the native
// functions (presets from presets.json beside the page, user presets and page state in local
// storage), an undo history of one step per gesture, and a "levels" event at 30 Hz.
// URL switches: ?still freezes the made-up levels; ?align loads vesk-align.js (also in the plug-in).
(function () {
  'use strict';

  var script = document.currentScript;
  var query = location.search;
  var hasSwitch = function (word) { return new RegExp('\\b' + word + '\\b').test(query); };

  if (hasSwitch('align') && script) {
    var alignUrl = new URL('vesk-align.js', script.src).href;
    window.addEventListener('load', function () {
      import(alignUrl).catch(function (e) { console.warn('[vesk-dev] align overlay:', e); });
    }, { once: true });
  }

  if (typeof window.__JUCE__ !== 'undefined') return;

  var PARAMS = window.VESK_PARAMS || {};
  var SLIDERS = PARAMS.sliders || {};
  var TOGGLES = PARAMS.toggles || {};
  var COMBOS = PARAMS.combos || {};
  var sliderIds = Object.keys(SLIDERS);
  var toggleIds = Object.keys(TOGGLES);
  var comboIds = Object.keys(COMBOS);
  var allIds = sliderIds.concat(toggleIds, comboIds);
  var RELAY_PREFIXES = [['__juce__slider', SLIDERS], ['__juce__toggle', TOGGLES], ['__juce__comboBox', COMBOS]];
  var VERSION = '0.1.0';
  var UI_KEY = 'vesk-ui-' + location.pathname;
  var USER_KEY = 'vesk-user-presets-' + location.pathname;

  var clamp = function (v, lo, hi) { return Math.min(hi, Math.max(lo, v)); };
  var comboSpan = function (id) { return Math.max(1, (COMBOS[id].choices || []).length - 1); };
  var isLogSlider = function (s) { return s.start > 0 && (s.label === 'Hz' || s.log === true); };

  var storage = {
    read: function (key) {
      try { return window.localStorage.getItem(key); } catch (e) { return null; }
    },
    write: function (key, text) {
      try { window.localStorage.setItem(key, text); } catch (e) { /* storage unavailable or full */ }
    },
  };

  // Relay-form values: sliders real values, toggles booleans, combos index / max(1, n - 1).
  var defaultState = function (id) {
    if (SLIDERS[id]) return clamp(Number(SLIDERS[id].def) || 0, Math.min(SLIDERS[id].start, SLIDERS[id].end), Math.max(SLIDERS[id].start, SLIDERS[id].end));
    if (TOGGLES[id]) return !!TOGGLES[id].def;
    return clamp(Math.round(Number(COMBOS[id].def) || 0), 0, comboSpan(id)) / comboSpan(id);
  };

  var toState = function (id, v) {
    if (SLIDERS[id]) {
      var s = SLIDERS[id];
      var n = Number(v);
      if (typeof v === 'boolean' || v === null || v === '' || !isFinite(n)) return undefined;
      return clamp(n, Math.min(s.start, s.end), Math.max(s.start, s.end));
    }
    if (TOGGLES[id]) return typeof v === 'string' ? v.trim().toLowerCase() === 'true' : !!v;
    var choices = COMBOS[id].choices || [];
    var index = typeof v === 'number' ? Math.round(v) : choices.indexOf(String(v));
    if (!isFinite(index) || index < 0) index = 0;
    return Math.min(index, comboSpan(id)) / comboSpan(id);
  };

  var fromRelay = function (id, v) {
    if (TOGGLES[id]) return !!v;
    var n = Number(v);
    if (typeof v === 'boolean' || v === null || !isFinite(n)) return undefined;
    if (SLIDERS[id]) return clamp(n, Math.min(SLIDERS[id].start, SLIDERS[id].end), Math.max(SLIDERS[id].start, SLIDERS[id].end));
    return clamp(Math.round(n * comboSpan(id)), 0, comboSpan(id)) / comboSpan(id);
  };

  var fromState = function (id, v) {
    if (SLIDERS[id]) return Math.round(v * 10000) / 10000;
    if (TOGGLES[id]) return !!v;
    var choices = COMBOS[id].choices || [];
    var text = choices[Math.round(v * comboSpan(id))];
    return text === undefined ? '' : text;
  };

  var state = {};
  allIds.forEach(function (id) { state[id] = defaultState(id); });

  var listeners = {};
  var nextToken = 1;
  var deliver = function (id, payload) {
    var forId = listeners[id];
    if (!forId) return;
    Object.keys(forId).forEach(function (token) {
      setTimeout(function () {
        if (listeners[id] && listeners[id][token]) listeners[id][token](payload);
      }, 0);
    });
  };

  var relayId = function (id) {
    if (SLIDERS[id]) return '__juce__slider' + id;
    if (TOGGLES[id]) return '__juce__toggle' + id;
    return '__juce__comboBox' + id;
  };

  // Undo history: entries { snap, open }. A gesture records its entry when it opens, so every
  // gesture is one step, also a press that moves nothing; a change outside a gesture is one step.
  var history = [];
  var redoList = [];
  var gestureOpen = false;

  var record = function () {
    var last = history[history.length - 1];
    if (gestureOpen && last && last.open) return;
    history.push({ snap: Object.assign({}, state), open: gestureOpen });
    redoList.length = 0;
  };

  var restore = function (snap) {
    allIds.forEach(function (id) {
      if (id in snap) state[id] = snap[id];
      deliver(relayId(id), { eventType: 'valueChanged', value: state[id] });
    });
  };

  // Presets: values in preset form, made complete against the defaults (kept ids left out).
  var keep = ['bypass'];
  var factory = [];
  var current = { kind: 'factory', name: 'Default' };
  var serial = 0;

  var modelIds = function () { return allIds.filter(function (id) { return keep.indexOf(id) < 0; }); };

  var completeValues = function (values) {
    var out = {};
    modelIds().forEach(function (id) {
      var has = values && Object.prototype.hasOwnProperty.call(values, id);
      var v = has ? toState(id, values[id]) : undefined;
      out[id] = fromState(id, v === undefined ? defaultState(id) : v);
    });
    return out;
  };

  var currentValues = function () {
    var out = {};
    modelIds().forEach(function (id) { out[id] = fromState(id, state[id]); });
    return out;
  };

  var readUserPresets = function () {
    try {
      var list = JSON.parse(storage.read(USER_KEY) || '[]');
      return Array.isArray(list) ? list.filter(function (p) { return p && typeof p.name === 'string'; }) : [];
    } catch (e) {
      return [];
    }
  };

  var entryObject = function (p, category) {
    return { name: p.name, category: category, values: completeValues(p.values) };
  };

  var presetList = function () {
    return {
      factory: factory.map(function (p) { return entryObject(p, p.category); }),
      user: readUserPresets().map(function (p) { return entryObject(p, 'User'); }),
      current: { kind: current.kind, name: current.name },
      keep: keep.slice(),
      version: VERSION,
    };
  };

  var applyValues = function (values, fill) {
    history.push({ snap: Object.assign({}, state), open: false });
    redoList.length = 0;
    modelIds().forEach(function (id) {
      var v = Object.prototype.hasOwnProperty.call(values, id) ? toState(id, values[id]) : undefined;
      if (v !== undefined) state[id] = v;
      else if (fill) state[id] = defaultState(id);
    });
    restore(state);
  };

  var firstFactoryName = function () { return factory.length ? String(factory[0].name) : 'Default'; };

  var factoryLoaded = fetch('presets.json', { cache: 'no-store' })
    .then(function (r) {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.json();
    })
    .then(function (doc) {
      var presets = doc && Array.isArray(doc.presets) ? doc.presets : [];
      factory = presets.filter(function (p) { return p && typeof p === 'object'; }).map(function (p) {
        var values = p.values && typeof p.values === 'object' && !Array.isArray(p.values) ? p.values : {};
        return { name: String(p.name === undefined ? '' : p.name), category: String(p.category === undefined ? '' : p.category), values: values };
      });
      if (doc && Array.isArray(doc.keep)) {
        doc.keep.forEach(function (id) { if (keep.indexOf(String(id)) < 0) keep.push(String(id)); });
      }
    })
    .catch(function () {
      // No presets.json beside the page: no factory presets, as the processor without its list.
      factory = [];
    })
    .then(function () {
      current = { kind: 'factory', name: firstFactoryName() };
    });

  var cleanName = function (name) {
    return String(name === undefined || name === null ? '' : name).trim().replace(/[\\/:*?"<>|]/g, '').slice(0, 64).trim();
  };

  var functions = {
    defaults: function () {
      var out = {};
      sliderIds.forEach(function (id) {
        var s = SLIDERS[id];
        var def = Number(s.def) || 0;
        var n;
        if (s.end === s.start) n = 0;
        else if (isLogSlider(s)) n = Math.log(def / s.start) / Math.log(s.end / s.start);
        else n = Math.pow(clamp((def - s.start) / (s.end - s.start), 0, 1), s.skew || 1);
        out[id] = clamp(isFinite(n) ? n : 0, 0, 1);
      });
      toggleIds.forEach(function (id) { out[id] = TOGGLES[id].def ? 1 : 0; });
      comboIds.forEach(function (id) { out[id] = defaultState(id); });
      return out;
    },
    undo: function () {
      var entry = history.pop();
      if (!entry) return;
      redoList.push(Object.assign({}, state));
      restore(entry.snap);
    },
    redo: function () {
      var snap = redoList.pop();
      if (!snap) return;
      history.push({ snap: Object.assign({}, state), open: false });
      restore(snap);
    },
    getUiState: function () { return uiState; },
    setUiState: function (text) {
      uiState = String(text === undefined || text === null ? '' : text);
      storage.write(UI_KEY, uiState);
    },
    setStageSize: function () {},
    setWindowWidth: function () {},
    veskLog: function (text) { console.log('[veskLog]', String(text)); },
    presets: function () { return factoryLoaded.then(presetList); },
    loadPreset: function (kind, name) {
      return factoryLoaded.then(function () {
        kind = String(kind === undefined ? '' : kind);
        name = String(name === undefined ? '' : name);
        var list = kind === 'factory' ? factory : kind === 'user' ? readUserPresets() : [];
        var preset = list.filter(function (p) { return p.name === name; })[0];
        if (preset) {
          applyValues(preset.values && typeof preset.values === 'object' ? preset.values : {}, true);
          current = { kind: kind, name: name };
          serial++;
        }
        return presetList();
      });
    },
    savePreset: function (name) {
      return factoryLoaded.then(function () {
        var clean = cleanName(name);
        if (!clean) return Object.assign(presetList(), { saved: '' });
        var user = readUserPresets();
        var entry = { name: clean, category: 'User', values: currentValues() };
        var at = user.findIndex(function (p) { return p.name === clean; });
        if (at >= 0) user[at] = entry;
        else user.push(entry);
        storage.write(USER_KEY, JSON.stringify(user));
        current = { kind: 'user', name: clean };
        serial++;
        return Object.assign(presetList(), { saved: clean });
      });
    },
    deletePreset: function (name) {
      return factoryLoaded.then(function () {
        name = String(name === undefined ? '' : name);
        var user = readUserPresets();
        var rest = user.filter(function (p) { return p.name !== name; });
        if (rest.length !== user.length) storage.write(USER_KEY, JSON.stringify(rest));
        if (current.kind === 'user' && current.name === name) {
          current = { kind: 'factory', name: firstFactoryName() };
          serial++;
        }
        return presetList();
      });
    },
    revealPresets: function () { console.log('[vesk-dev] reveal presets folder'); },
    applyValues: function (values) {
      if (!values || typeof values !== 'object' || Array.isArray(values)) return;
      applyValues(values, false);
    },
  };

  var uiState = storage.read(UI_KEY) || '';

  var invoke = function (call) {
    var fn = call && Object.prototype.hasOwnProperty.call(functions, call.name) ? functions[call.name] : null;
    var params = call && Array.isArray(call.params) ? call.params : [];
    var complete = function (result) {
      deliver('__juce__complete', { promiseId: call ? call.resultId : undefined, result: result });
    };
    var result;
    try {
      result = fn ? fn.apply(null, params) : undefined;
    } catch (e) {
      console.warn('[vesk-dev] ' + call.name + ':', e);
      result = undefined;
    }
    Promise.resolve(result).then(complete, function (e) {
      console.warn('[vesk-dev] ' + call.name + ':', e);
      complete(undefined);
    });
  };

  var relayEvent = function (id, kind, event) {
    var type = event && event.eventType;
    if (type === 'requestInitialUpdate') {
      var props = { eventType: 'propertiesChanged', name: kind[id].name, parameterIndex: -1 };
      if (kind === SLIDERS) {
        Object.keys(SLIDERS[id]).forEach(function (k) { if (k !== 'def') props[k] = SLIDERS[id][k]; });
        props.numSteps = 2147483647;
        props.interval = 0;
        props.parameterIndex = -1;
      } else if (kind === COMBOS) {
        props.choices = (COMBOS[id].choices || []).slice();
      }
      deliver(relayId(id), props);
      deliver(relayId(id), { eventType: 'valueChanged', value: state[id] });
    } else if (type === 'sliderDragStarted') {
      gestureOpen = true;
      record();
    } else if (type === 'sliderDragEnded') {
      gestureOpen = false;
      if (history.length) history[history.length - 1].open = false;
    } else if (type === 'valueChanged') {
      var value = fromRelay(id, event.value);
      if (value === undefined || value === state[id]) return;
      record();
      state[id] = value;
    }
  };

  var emitEvent = function (eventId, payload) {
    if (eventId === '__juce__invoke') return invoke(payload);
    for (var i = 0; i < RELAY_PREFIXES.length; i++) {
      var prefix = RELAY_PREFIXES[i][0];
      var kind = RELAY_PREFIXES[i][1];
      if (eventId.indexOf(prefix) === 0) {
        var id = eventId.slice(prefix.length);
        if (Object.prototype.hasOwnProperty.call(kind, id)) relayEvent(id, kind, payload);
        return;
      }
    }
  };

  window.__JUCE__ = {
    initialisationData: {
      __juce__platform: [],
      __juce__functions: Object.keys(functions),
      __juce__registeredGlobalEventIds: [],
      __juce__sliders: sliderIds,
      __juce__toggles: toggleIds,
      __juce__comboBoxes: comboIds,
    },
    backend: {
      addEventListener: function (id, fn) {
        var token = nextToken++;
        (listeners[id] = listeners[id] || {})[token] = fn;
        return [id, token];
      },
      removeEventListener: function (handle) {
        if (Array.isArray(handle) && listeners[handle[0]]) delete listeners[handle[0]][handle[1]];
      },
      emitEvent: function (id, payload) { emitEvent(String(id), payload); },
      emitByBackend: function (id, payload) {
        if (typeof payload === 'string') {
          try { payload = JSON.parse(payload); } catch (e) { return; }
        }
        deliver(id, payload);
      },
    },
    postMessage: function () {},
  };

  var still = hasSwitch('still');
  var t = 0;
  setInterval(function () {
    t += 1 / 30;
    var input = still ? 0.11 : Math.max(0, 0.1 + 0.05 * Math.sin(0.8 * t) + 0.03 * Math.sin(7.3 * t) * Math.random());
    var drive = SLIDERS.drive ? state.drive / 10 : 0.3;
    deliver('levels', {
      in: input,
      out: Math.min(1.2, input * (0.9 + 0.8 * drive)),
      canUndo: history.length > 0,
      canRedo: redoList.length > 0,
      preset: serial,
    });
  }, 1000 / 30);
})();
