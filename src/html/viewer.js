// Pictora's picture viewer: arrow keys, Home and End, Esc or the up arrow, and swipes step through the
// album's pictures; each picture keeps its own address. No library, nothing fetched from outside the
// album: it works from a disk too. pictoraAlbum comes from pictora-album.js:
//   pages:    the index pages' files
//   pictures: in album order, [index page, cell on it, name in an address, picture page ("" when the
//             index page builds it), picture, web copy or "", comment, with newer formats the text of
//             the link to an original few browsers show or "", with modern pages the picture's markup]
// Where the tag stands: data-at="page" in an index page's head and at the end of the picture an index
// page builds (its address fragment names the picture), data-at="page cell" on a picture page.
(function () {
  'use strict';
  var me = document.currentScript;
  if (!me) return;
  var at = (me.getAttribute('data-at') || '').split(' ');
  var page = +at[0] - 1; // the index pages count from 1, pictoraAlbum.pages from 0
  var album = window.pictoraAlbum;
  var list = album ? album.pictures : [];
  var cur = -1;
  var i;

  // An index page: lazy thumbnails are fetched within a quarter screen of view, not the browser's 1000 px.
  function tighten() {
    if (!window.IntersectionObserver || !window.MutationObserver) return;
    var near = new IntersectionObserver(function (entries) {
      entries.forEach(function (e) {
        if (!e.isIntersecting) return;
        var img = e.target;
        near.unobserve(img);
        if (img.hasAttribute('data-srcset')) img.setAttribute('srcset', img.getAttribute('data-srcset'));
        img.setAttribute('src', img.getAttribute('data-src'));
      });
    }, { rootMargin: '0px 0px 25% 0px' });
    var hold = function (img) {
      if (img.tagName !== 'IMG' || img.getAttribute('loading') !== 'lazy' || img.hasAttribute('data-src')) return;
      img.setAttribute('data-src', img.getAttribute('src'));
      if (img.hasAttribute('srcset')) {
        img.setAttribute('data-srcset', img.getAttribute('srcset'));
        img.removeAttribute('srcset');
      }
      // An empty picture keeps the thumbnail's box, so that nothing moves when it arrives.
      img.setAttribute('src', 'data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==');
      near.observe(img);
    };
    // Thumbnails are taken as the parser adds them, before any layout could start their fetch.
    var added = new MutationObserver(function (records) {
      records.forEach(function (r) {
        for (var j = 0; j < r.addedNodes.length; j++) hold(r.addedNodes[j]);
      });
    });
    added.observe(document.documentElement, { childList: true, subtree: true });
    document.addEventListener('DOMContentLoaded', function () {
      added.takeRecords().forEach(function (r) {
        for (var j = 0; j < r.addedNodes.length; j++) hold(r.addedNodes[j]);
      });
      added.disconnect();
    });
  }

  function decoded(s) {
    try {
      return decodeURIComponent(s);
    } catch (e) {
      return s;
    }
  }
  // The picture of this (script-built) index page that the address fragment names.
  function named() {
    var h = decoded(location.hash.slice(1));
    for (var j = 0; j < list.length; j++)
      if (list[j][0] === page && !list[j][3] && decoded(list[j][2]) === h) return j;
    return -1;
  }
  function address(e) {
    return e[3] || album.pages[e[0]] + '#' + e[2];
  }
  function show(j) {
    var e = list[j];
    if (e && typeof window.docopen === 'function') window.docopen(e[4], e[6], e[5], e[7]);
  }

  if (at.length > 1) {
    for (i = 0; i < list.length; i++) if (list[i][0] === page && list[i][1] === +at[1]) cur = i;
  } else if (document.getElementById('pictora-picture')) {
    cur = named();
  } else {
    tighten();
    // An index page that builds its pictures: a fragment naming one opens it, now and on every change.
    // Not before the page is parsed, while writing would still go into this page; its pictures
    // (pictora-album.js) come at its end. And after the album's own handlers, which writing removes.
    var open = function () {
      setTimeout(function () {
        album = window.pictoraAlbum;
        list = album ? album.pictures : [];
        var j = named();
        if (j >= 0) show(j);
      }, 0);
    };
    window.addEventListener('hashchange', open);
    document.addEventListener('DOMContentLoaded', open);
    return;
  }
  if (cur < 0) return;
  var here = list[cur];

  // Steps replace the address instead of adding one, so the back button leaves the viewer.
  function go(j) {
    if (j < 0 || j >= list.length || j === cur) return;
    location.replace(address(list[j]));
  }
  function close() {
    location.replace(album.pages[here[0]] + '#c' + here[1]);
  }

  if (!here[3]) {
    // A picture this page built: a fragment of another picture builds that one, any other (the back
    // button, Esc) brings the index page back.
    window.addEventListener('hashchange', function () {
      var j = named();
      if (j < 0) location.reload();
      else if (j !== cur) show(j);
    });
  }

  // Whether what shows can still scroll left, right, up, down; zoomed in, always: the browser pans it.
  function room() {
    var s = document.scrollingElement || document.documentElement;
    var v = window.visualViewport;
    if (!v) return [];
    var x = v.pageLeft;
    var y = v.pageTop;
    if (v.width < 0.98 * s.clientWidth) return [1, 1, 1, 1];
    return [x > 1, x + v.width < s.scrollWidth - 1, y > 1, y + v.height < s.scrollHeight - 1];
  }

  // Added, not assigned: an album's own script keeps its handlers. A page larger than the window keeps
  // its scrolling keys: an arrow steps (up closes) only where it cannot scroll, Home and End likewise.
  document.addEventListener('keydown', function (ev) {
    if (ev.altKey || ev.ctrlKey || ev.metaKey || ev.shiftKey || ev.defaultPrevented) return;
    var k = ev.key;
    var r = room();
    var to = k === 'ArrowRight' && !r[1] ? cur + 1 : k === 'ArrowLeft' && !r[0] ? cur - 1 : r[2] || r[3] ? -2 :
      k === 'Home' ? 0 : k === 'End' ? list.length - 1 : -2;
    if (k === 'Escape' || (k === 'ArrowUp' && !r[2])) close();
    else if (to !== -2) go(to);
    else return;
    ev.preventDefault();
  });

  // A swipe: one finger, mostly sideways, at least 50 px, begun where the page could not scroll that
  // way (a zoomed or wider page pans). Sideways swipes are ours, not the browser's back and forward.
  document.documentElement.style.overscrollBehaviorX = 'none';
  var sx = null;
  var sy = 0;
  var r0;
  document.addEventListener('touchstart', function (ev) {
    sx = ev.touches.length === 1 ? ev.touches[0].clientX : null;
    sy = ev.touches.length === 1 ? ev.touches[0].clientY : 0;
    r0 = room();
  }, { passive: true });
  document.addEventListener('touchend', function (ev) {
    if (sx === null || ev.touches.length > 0) return;
    var t = ev.changedTouches[0];
    var dx = t.clientX - sx;
    var dy = t.clientY - sy;
    sx = null;
    if (Math.abs(dx) >= 50 && Math.abs(dx) > 2 * Math.abs(dy) && !r0[dx < 0 ? 1 : 0]) go(dx < 0 ? cur + 1 : cur - 1);
  }, { passive: true });

  // The neighbours are fetched once this picture loaded: on a slow link they take nothing from it.
  var kept = [];
  function ahead() {
    [cur + 1, cur - 1].forEach(function (j) {
      var e = list[j];
      if (!e) return;
      var img = new Image();
      // The copy its page picks for this screen.
      if (e[8]) {
        img = document.createElement('div');
        img.innerHTML = e[8];
        img = img.querySelector('img');
      } else img.src = e[5] || e[4];
      kept.push(img);
      if (e[3]) {
        var link = document.createElement('link');
        link.rel = 'prefetch';
        link.href = e[3];
        document.head.appendChild(link);
      }
    });
  }
  if (document.readyState === 'complete') setTimeout(ahead, 0);
  else window.addEventListener('load', ahead);
  // Where the viewer stands, for the browser checks; and the fetches, kept.
  window.pictoraViewer = { at: cur, kept: kept };
})();
