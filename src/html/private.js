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
  var albumKeys = null; // {files: AES-GCM key, names: HMAC key}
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
    return load(id).then(function (data) { return opened(albumKeys.files, bytesOf(data), id); });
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
    return crypto.subtle.sign('HMAC', albumKeys.names, new Uint8Array(0)).then(function (mac) {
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

  function decoded(s) {
    try { return decodeURIComponent(s); } catch (e) { return s; }
  }
  function escaped(text) {
    var d = document.createElement('div');
    d.textContent = text;
    return d.innerHTML;
  }

  // --- The viewer: pictora-album.js, when the album has one, lists its pictures in order ----------

  var viewer = null;
  var comments = {}; // the comments index pages give the pictures they build, by picture address
  var keys = null;   // the keys of the picture shown now

  function readViewer() {
    var entry = list.files['pictora-album.js'];
    if (!entry) return Promise.resolve();
    return openFile(entry.n).then(function (bytes) {
      var text = new TextDecoder('windows-1251').decode(bytes);
      viewer = JSON.parse(text.slice(text.indexOf('{'), text.lastIndexOf('}') + 1));
    }).catch(function () { viewer = null; });
  }

  // The viewer's stop for a picture page, or for the picture an index page builds; -1 for none.
  function stopOf(page, picture) {
    if (!viewer) return -1;
    for (var j = 0; j < viewer.pictures.length; ++j) {
      var e = viewer.pictures[j];
      if (picture ? !e[3] && decoded(viewer.pages[e[0]]) === page && decoded(e[2]) === picture
                  : e[3] && decoded(e[3]) === page) return j;
    }
    return -1;
  }
  function routeOf(page, picture) {
    return '#' + encodeURIComponent(page) + (picture ? '&' + encodeURIComponent(picture) : '');
  }
  function stopRoute(j) {
    var e = viewer.pictures[j];
    return e[3] ? routeOf(decoded(e[3])) : routeOf(decoded(viewer.pages[e[0]]), decoded(e[2]));
  }

  // Arrow keys, Home and End step through the pictures, Esc and the up arrow go back to the index
  // page, a sideways swipe steps; each step replaces the address, so the back button leaves the viewer.
  function viewerKeys(inner, j) {
    keys = null;
    if (j < 0) return;
    var go = function (k) { if (k >= 0 && k < viewer.pictures.length && k !== j) location.replace(stopRoute(k)); };
    keys = function (ev) {
      if (ev.altKey || ev.ctrlKey || ev.metaKey || ev.shiftKey || ev.defaultPrevented) return;
      var k = ev.key;
      if (k === 'ArrowRight') go(j + 1);
      else if (k === 'ArrowLeft') go(j - 1);
      else if (k === 'Home') go(0);
      else if (k === 'End') go(viewer.pictures.length - 1);
      else if (k === 'Escape' || k === 'ArrowUp') location.replace(routeOf(decoded(viewer.pages[viewer.pictures[j][0]])));
      else return;
      ev.preventDefault();
    };
    inner.addEventListener('keydown', keys);
    var sx = null, sy = 0;
    inner.addEventListener('touchstart', function (ev) {
      sx = ev.touches.length === 1 ? ev.touches[0].clientX : null;
      sy = ev.touches.length === 1 ? ev.touches[0].clientY : 0;
    }, {passive: true});
    inner.addEventListener('touchend', function (ev) {
      if (sx === null || ev.touches.length > 0) return;
      var t = ev.changedTouches[0];
      var dx = t.clientX - sx, dy = t.clientY - sy;
      sx = null;
      if (Math.abs(dx) >= 50 && Math.abs(dx) > 2 * Math.abs(dy)) go(dx < 0 ? j + 1 : j - 1);
    }, {passive: true});
  }
  document.addEventListener('keydown', function (ev) { if (keys) keys(ev); });

  // The picture an index page builds in the browser, as a page of its own.
  function builtPage(page, picture) {
    var j = stopOf(page, picture);
    var comment = j >= 0 ? viewer.pictures[j][6] : comments[picture] || '';
    var address = picture.split('/').map(encodeURIComponent).join('/');
    return '<!DOCTYPE html><html><head><meta charset="utf-8"><title>' + escaped(comment) + '</title></head>' +
      '<body><center><img id="pictora-picture" src="' + address + '"></center><h1 align="center">' +
      escaped(comment) + '</h1><center><a href="' + encodeURIComponent(page) + '"><b>&#8592;</b></a></center>' +
      '</body></html>';
  }

  function show(name, picture) {
    var entry = list.files[name];
    if (!entry || !isPage(name)) { notice(say('notInAlbum', name)); return Promise.resolve(); }
    var shownAs = picture ? name + '&' + picture : name;
    current = shownAs;
    var text = picture ? Promise.resolve(builtPage(name, picture))
                       : openFile(entry.n).then(function (bytes) { return new TextDecoder('windows-1251').decode(bytes); });
    return text.then(function (html) {
      if (current !== shownAs) return;
      return render(html, name, shownAs, picture ? stopOf(name, picture) : stopOf(name));
    }, function () {
      damaged(name);
    });
  }

  function render(html, name, shownAs, stop) {
    var doc = new DOMParser().parseFromString(html, 'text/html');
    var base = folderOf(name);
    // The album's own scripts stay out: they are written for a page of its own address.
    Array.prototype.forEach.call(doc.querySelectorAll('script, link[rel=expect]'), function (s) { s.remove(); });
    // Pictures an index page builds: links that call its script, or (with the viewer) name the picture.
    Array.prototype.forEach.call(doc.querySelectorAll('a'), function (a) {
      var call = /docopen\(\s*["']([^"']*)["']\s*,\s*["']([^"']*)["']/.exec(a.getAttribute('onclick') || '');
      var href = a.getAttribute('href') || '';
      var picture = call ? call[1] : href.charAt(0) === '#' && stopOf(name, decoded(href.slice(1))) >= 0 ?
        decoded(href.slice(1)) : null;
      if (picture === null) return;
      if (call) comments[picture] = call[2];
      a.removeAttribute('onclick');
      a.removeAttribute('target');
      a.setAttribute('href', routeOf(name, picture));
      a.setAttribute('data-pictora-route', routeOf(name, picture));
    });
    var files = [];
    Array.prototype.forEach.call(doc.querySelectorAll('[src], [href], [background]'), function (el) {
      ['src', 'href', 'background'].forEach(function (attr) {
        var target = albumName(el.getAttribute(attr), base);
        if (!target) return;
        if (isPage(target.name)) {
          el.setAttribute(attr, routeOf(target.name));
          el.setAttribute('data-pictora-page', target.name);
          el.setAttribute('data-pictora-route', routeOf(target.name));
          el.removeAttribute('target');
        } else {
          el.setAttribute(attr, attr === 'src' ? placeholder : '#');
          el.setAttribute('data-pictora-' + attr, target.name);
          files.push([el, attr, target.name]);
        }
      });
    });
    html = '<!DOCTYPE html>' + doc.documentElement.outerHTML;
    // The pictures are decrypted while the frame lays the page out.
    files.forEach(function (f) { blobUrl(f[2]).catch(function () {}); });
    return new Promise(function (resolve) {
      frame.onload = function () {
        var inner = frame.contentDocument;
        inner.addEventListener('click', function (e) {
          var a = e.target.closest && e.target.closest('a[data-pictora-route]');
          if (!a) return;
          e.preventDefault();
          location.hash = a.getAttribute('data-pictora-route');
        });
        viewerKeys(inner, stop);
        var pending = files.map(function (f) {
          var el = inner.querySelector('[data-pictora-' + f[1] + '="' + CSS.escape(f[2]) + '"]:not([data-pictora-done-' + f[1] + '])');
          if (!el) return Promise.resolve();
          el.setAttribute('data-pictora-done-' + f[1], '');
          return blobUrl(f[2]).then(function (u) {
            el.setAttribute(f[1], u);
            // Shown means drawn: the pictures the page shows at once are waited for too.
            if (f[1] === 'src' && el.tagName === 'IMG' && el.loading !== 'lazy' && !el.complete) {
              return new Promise(function (drawn) {
                el.addEventListener('load', drawn);
                el.addEventListener('error', drawn);
              });
            }
          }, function () {
            if (f[1] === 'src') el.setAttribute('src', placeholder);
            el.setAttribute('data-pictora-damaged', '');
            damaged(f[2]);
          });
        });
        document.title = doc.title || document.title;
        document.body.classList.add('open');
        frame.focus();
        Promise.all(pending).then(function () {
          document.documentElement.setAttribute('data-pictora-shown', shownAs);
          resolve();
        });
      };
      frame.srcdoc = html;
    });
  }

  function route() {
    if (location.hash.length < 2) return show(list.first);
    var parts = location.hash.slice(1).split('&');
    return show(decoded(parts[0]), parts.length > 1 ? decoded(parts[1]) : null);
  }

  function start(k) {
    albumKeys = k;
    return readList().then(function () {
      // The first page is fetched while the viewer's list is read.
      var first = list.files[location.hash.length > 1 ? decoded(location.hash.slice(1).split('&')[0]) : list.first];
      if (first) load(first.n).catch(function () {});
      return readViewer();
    }).then(function () {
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
      return start(k).catch(function () { albumKeys = null; });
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
        // Kept before the album shows, so that a tab closed at once still finds them.
        return Promise.all([store.put(false, k), remember ? store.put(true, k) : null]).then(function () {
          return start(k);
        });
      }, function () {
        message(say('wrong'));
        element('password').select();
      }).catch(function () {
        // The password was right, but the album's list did not open.
        message(say('damaged', list ? '' : '[album list]'));
      }).then(function () { element('open').disabled = false; });
    });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', ready);
  else ready();
})();
