// Opens a private album in the browser: derives the key from the password (PBKDF2-SHA256), unwraps
// the album key, and shows the album's pages, decrypted with AES-GCM, in a frame of this page. Every
// file arrives as a small script that calls pictoraFile(), so the album opens from file:// as well,
// where nothing may be fetched. Only the browser's own WebCrypto: no library.
(function () {
  'use strict';

  var texts = {
    wrong: ['Неверный пароль.', 'Wrong password.'],
    noCrypto: ['Этот браузер не расшифрует альбом по адресу http://: шифрование в браузере работает только ' +
               'по защищённому адресу. Откройте альбом по https:// (или из папки на этом компьютере).',
               'This browser will not decrypt the album at an http:// address: encryption in the browser works ' +
               'only at a secure address. Open the album over https:// (or from a folder on this computer).'],
    noKey: ['Не найден ключевой файл альбома (pictora-key.js).',
            'The album\'s key file (pictora-key.js) was not found.'],
    damaged: ['Файл альбома повреждён или не загрузился: ', 'A file of the album is damaged or did not load: '],
    notInAlbum: ['В альбоме нет такой страницы: ', 'The album has no such page: '],
    opening: ['Открываю…', 'Opening…']
  };
  function say(what, detail) {
    var d = detail ? detail : '';
    return texts[what][0] + d + ' / ' + texts[what][1] + d;
  }

  var keyInfo = null;   // the key file's contents
  var keys = null;      // {files: AES-GCM key, names: HMAC key}
  var list = null;      // the album's list: first page, files by clear name
  var loading = {};     // opaque name -> promise of its base64 text
  var waiting = {};     // opaque name -> resolve
  var urls = {};        // clear name -> promise of a blob: address
  var enc = new TextEncoder();

  window.pictoraKey = function (info) { keyInfo = info; };
  window.pictoraFile = function (id, data) {
    var done = waiting[id];
    if (done) { delete waiting[id]; done(data); }
  };

  function element(id) { return document.getElementById(id); }
  function message(text) { element('message').textContent = text; }
  function notice(text) {
    var n = element('notice');
    n.textContent = text;
    n.style.display = text ? 'block' : 'none';
  }

  function bytesOf(base64) {
    var bin = atob(base64);
    var out = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; ++i) out[i] = bin.charCodeAt(i);
    return out;
  }
  function joined(a, b) {
    var out = new Uint8Array(a.length + b.length);
    out.set(a, 0);
    out.set(b, a.length);
    return out;
  }
  function hex(buffer) {
    return Array.prototype.map.call(new Uint8Array(buffer), function (b) {
      return (b < 16 ? '0' : '') + b.toString(16);
    }).join('');
  }

  // The opaque file's text, through a script element: fetch would be refused under file://.
  function load(id) {
    if (!loading[id]) {
      loading[id] = new Promise(function (resolve, reject) {
        waiting[id] = resolve;
        var s = document.createElement('script');
        s.src = id + '.js';
        s.onload = function () {
          s.remove();
          if (waiting[id]) { delete waiting[id]; reject(new Error('not a file of the album')); }
        };
        s.onerror = function () { s.remove(); delete waiting[id]; reject(new Error('missing')); };
        document.head.appendChild(s);
      });
    }
    return loading[id];
  }

  // AES-GCM with the header and the opaque name authenticated: a file cannot pass for another.
  function opened(key, sealed, label) {
    if (sealed.length < 32 || sealed[0] !== 80 || sealed[1] !== 67 || sealed[2] !== 84 || sealed[3] !== 1)
      return Promise.reject(new Error('not ours'));
    return crypto.subtle.decrypt({name: 'AES-GCM', iv: sealed.subarray(4, 16),
                                  additionalData: joined(sealed.subarray(0, 4), enc.encode(label))},
                                 key, sealed.subarray(16));
  }

  function openFile(id) {
    return load(id).then(function (data) { return opened(keys.files, bytesOf(data), id); });
  }

  function derived(albumKey, label, algorithm, use) {
    return crypto.subtle.sign('HMAC', albumKey, enc.encode(label)).then(function (raw) {
      return crypto.subtle.importKey('raw', raw, algorithm, false, use);
    });
  }

  function unlock(password) {
    var salt = bytesOf(keyInfo.salt);
    return crypto.subtle.importKey('raw', enc.encode(password), 'PBKDF2', false, ['deriveKey'])
      .then(function (base) {
        return crypto.subtle.deriveKey({name: 'PBKDF2', salt: salt, iterations: keyInfo.iterations, hash: 'SHA-256'},
                                       base, {name: 'AES-GCM', length: 256}, false, ['decrypt']);
      })
      .then(function (wrapping) { return opened(wrapping, bytesOf(keyInfo.key), 'pictora album key 1'); })
      .then(function (raw) {
        return crypto.subtle.importKey('raw', raw, {name: 'HMAC', hash: 'SHA-256'}, false, ['sign']);
      })
      .then(function (albumKey) {
        return Promise.all([derived(albumKey, 'pictora files', {name: 'AES-GCM'}, ['decrypt']),
                            derived(albumKey, 'pictora names', {name: 'HMAC', hash: 'SHA-256'}, ['sign'])]);
      })
      .then(function (k) { return {files: k[0], names: k[1]}; });
  }

  function readList() {
    return crypto.subtle.sign('HMAC', keys.names, new Uint8Array(0)).then(function (mac) {
      return openFile(hex(mac).slice(0, 32));
    }).then(function (bytes) { list = JSON.parse(new TextDecoder().decode(bytes)); });
  }

  // Keys kept for this tab (and, when asked, on this device): the browser's own key objects, which
  // cannot be read back out, never the password.
  var store = {
    open: function () {
      return new Promise(function (resolve, reject) {
        if (!window.indexedDB) { reject(new Error('none')); return; }
        var r = indexedDB.open('pictora-private', 1);
        r.onupgradeneeded = function () { r.result.createObjectStore('keys'); };
        r.onsuccess = function () { resolve(r.result); };
        r.onerror = function () { reject(r.error); };
      });
    },
    slot: function (remembered) {
      if (remembered) return 'device:' + keyInfo.check;
      var tab = sessionStorage.getItem('pictora-tab');
      if (!tab) { tab = hex(crypto.getRandomValues(new Uint8Array(8))); sessionStorage.setItem('pictora-tab', tab); }
      return 'tab:' + tab + ':' + keyInfo.check;
    },
    put: function (remembered, k) {
      var slot;
      try { slot = store.slot(remembered); } catch (e) { return Promise.resolve(); }
      var days = remembered ? 30 : 1;
      return store.open().then(function (db) {
        var t = db.transaction('keys', 'readwrite');
        t.objectStore('keys').put({files: k.files, names: k.names, until: Date.now() + days * 864e5}, slot);
        return new Promise(function (resolve) { t.oncomplete = t.onerror = function () { resolve(); }; });
      }).catch(function () {});
    },
    get: function () {
      var slots;
      try { slots = [store.slot(false), store.slot(true)]; } catch (e) { return Promise.resolve(null); }
      return store.open().then(function (db) {
        return Promise.all(slots.map(function (slot) {
          return new Promise(function (resolve) {
            var r = db.transaction('keys', 'readwrite').objectStore('keys').get(slot);
            r.onsuccess = function () {
              var v = r.result;
              if (v && v.until < Date.now()) {
                db.transaction('keys', 'readwrite').objectStore('keys').delete(slot);
                v = null;
              }
              resolve(v || null);
            };
            r.onerror = function () { resolve(null); };
          });
        }));
      }).then(function (found) { return found[0] || found[1]; }).catch(function () { return null; });
    }
  };

  // --- Showing the album's pages -----------------------------------------------------------------

  var frame = null;
  var current = null;

  function isPage(name) { return /\.html?$/i.test(name); }

  // An address in a page of folder base, as a clear name of the album and its fragment; null for
  // anything that is no file of the album.
  function albumName(address, base) {
    if (!address || /^[a-z][a-z0-9+.-]*:/i.test(address) || address.charAt(0) === '#' || address.charAt(0) === '/')
      return null;
    var hash = address.indexOf('#');
    var fragment = hash < 0 ? '' : address.slice(hash);
    var path = (hash < 0 ? address : address.slice(0, hash)).split('?')[0];
    var parts = (base ? base.split('/') : []);
    var segments = path.split('/');
    for (var i = 0; i < segments.length; ++i) {
      var s;
      try { s = decodeURIComponent(segments[i]); } catch (e) { return null; }
      if (s === '' || s === '.') continue;
      if (s === '..') { if (!parts.length) return null; parts.pop(); continue; }
      parts.push(s);
    }
    var name = parts.join('/');
    return list.files[name] ? {name: name, fragment: fragment} : null;
  }

  function folderOf(name) {
    var slash = name.lastIndexOf('/');
    return slash < 0 ? '' : name.slice(0, slash);
  }

  var damagedNames = [];
  function damaged(name) {
    if (damagedNames.indexOf(name) < 0) damagedNames.push(name);
    notice(say('damaged', damagedNames.join(', ')));
  }

  function blobUrl(name) {
    if (!urls[name]) {
      var entry = list.files[name];
      urls[name] = openFile(entry.n).then(function (bytes) {
        return URL.createObjectURL(new Blob([bytes], {type: entry.t.split(';')[0]}));
      });
      urls[name].catch(function () { delete urls[name]; });
    }
    return urls[name];
  }

  var placeholder = 'data:image/svg+xml,' + encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="90" viewBox="0 0 120 90">' +
    '<rect width="120" height="90" fill="#eee" stroke="#c00"/>' +
    '<path d="M45 30l30 30M75 30l-30 30" stroke="#c00" stroke-width="6"/></svg>');

  function show(name) {
    var entry = list.files[name];
    if (!entry || !isPage(name)) { notice(say('notInAlbum', name)); return Promise.resolve(); }
    current = name;
    return openFile(entry.n).then(function (bytes) {
      if (current !== name) return;
      var doc = new DOMParser().parseFromString(new TextDecoder('windows-1251').decode(bytes), 'text/html');
      var base = folderOf(name);
      // Our scripts stay out: the album's own are meant for a page of its own address.
      Array.prototype.forEach.call(doc.querySelectorAll('script, link[rel=expect]'), function (s) { s.remove(); });
      var files = [];
      Array.prototype.forEach.call(doc.querySelectorAll('[src], [href], [background]'), function (el) {
        ['src', 'href', 'background'].forEach(function (attr) {
          var target = albumName(el.getAttribute(attr), base);
          if (!target) return;
          if (isPage(target.name)) {
            el.setAttribute(attr, '#' + encodeURIComponent(target.name));
            el.setAttribute('data-pictora-page', target.name);
            el.removeAttribute('target');
          } else {
            el.setAttribute(attr, attr === 'src' ? placeholder : '#');
            el.setAttribute('data-pictora-' + attr, target.name);
            files.push([el, attr, target.name]);
          }
        });
      });
      var html = '<!DOCTYPE html>' + doc.documentElement.outerHTML;
      return new Promise(function (resolve) {
        frame.onload = function () {
          var inner = frame.contentDocument;
          inner.addEventListener('click', function (e) {
            var a = e.target.closest && e.target.closest('a[data-pictora-page]');
            if (!a) return;
            e.preventDefault();
            location.hash = '#' + encodeURIComponent(a.getAttribute('data-pictora-page'));
          });
          var pending = files.map(function (f) {
            var el = inner.querySelector('[data-pictora-' + f[1] + '="' + CSS.escape(f[2]) + '"]:not([data-pictora-done-' + f[1] + '])');
            if (!el) return Promise.resolve();
            el.setAttribute('data-pictora-done-' + f[1], '');
            return blobUrl(f[2]).then(function (u) {
              el.setAttribute(f[1], u);
            }, function () {
              if (f[1] === 'src') el.setAttribute('src', placeholder);
              el.setAttribute('data-pictora-damaged', '');
              damaged(f[2]);
            });
          });
          inner.title = inner.title || doc.title;
          document.title = doc.title || document.title;
          document.body.classList.add('open');
          Promise.all(pending).then(function () {
            document.documentElement.setAttribute('data-pictora-shown', name);
            resolve();
          });
        };
        frame.srcdoc = html;
      });
    }, function () {
      damaged(name);
    });
  }

  function route() {
    var name = location.hash.length > 1 ? decodeURIComponent(location.hash.slice(1)) : list.first;
    return show(name);
  }

  function start(k) {
    keys = k;
    return readList().then(function () {
      window.addEventListener('hashchange', route);
      return route();
    });
  }

  function ready() {
    frame = element('album');
    var form = element('unlock');
    if (!window.crypto || !crypto.subtle || !window.isSecureContext) {
      message(say('noCrypto'));
      element('open').disabled = true;
      return;
    }
    if (!keyInfo) {
      message(say('noKey'));
      return;
    }
    store.get().then(function (k) {
      if (!k) return;
      return start(k).catch(function () { keys = null; });
    });
    form.addEventListener('submit', function (e) {
      e.preventDefault();
      var password = element('password').value;
      var remember = element('remember').checked;
      message(say('opening'));
      element('open').disabled = true;
      unlock(password).then(function (k) {
        element('password').value = '';
        message('');
        store.put(false, k);
        if (remember) store.put(true, k);
        return start(k);
      }, function () {
        message(say('wrong'));
        element('password').select();
      }).then(function () { element('open').disabled = false; });
    });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', ready);
  else ready();
})();
