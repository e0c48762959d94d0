// The live view of the arm: draws the canvas of tintlimb-client pixel for
// pixel from the viewer stream on the /live WebSocket (docs/PROTOCOL.md),
// and at any other size it is shown at, drawn afresh in the screen's own
// pixels rather than scaled as a picture.
'use strict';

(function () {
  const WIDTH = 950;
  const HEIGHT = 692;
  // The arm computes with this shortened pi, and so must its mirror.
  const PI = 3.14159265;
  const LENGTHS = [0, 150, 100, 75];
  const START_ANGLES = [0, 90, 0, 0];
  const WINDOW_GREY = 'rgb(192,192,192)';  // the desktop window's own colour
  const WHITE = 'rgb(255,255,255)';
  // An obstacle's edges and its inside, as canvas/obstacle_picture.h has them.
  const OBSTACLE_OUTLINE = 'rgb(50,50,64)';
  const OBSTACLE_FILL = 'rgb(90,90,110)';
  const LONGEST_FIELD = 64;
  const QUIET_MS = 300;  // no message this long after connecting: caught up

  // The 10 x 10 disc of the desktop canvas (fl_pie under X): per row, the
  // first filled column and how many follow.
  const DISC_ROWS = [[3, 4], [2, 6], [1, 8], [0, 10], [0, 10], [0, 10], [0, 10], [1, 8], [2, 6], [3, 4]];

  const canvas = document.getElementById('canvas');
  const screen = canvas.getContext('2d', { alpha: false });
  const backdrop = document.createElement('canvas');
  backdrop.width = WIDTH;
  backdrop.height = HEIGHT;
  const kept = backdrop.getContext('2d', { alpha: false });
  const statusLine = document.getElementById('status');
  const peopleLine = document.getElementById('people');

  let background = null;     // the picture, once loaded
  let dots = [];             // [x, y] in the order received
  let dotKeys = new Set();
  let obstacles = [];        // [left, top, right, bottom] in the order received
  let inObstacleRun = false; // the last token was an obstacle: the next adds to the set
  let backdropStale = false; // the obstacles changed or the picture was cleared: the kept image is rebuilt before the next frame
  let values = [0, 0, 0, 0, 0];  // the fields of the last message, as the desktop client keeps them
  let angles = START_ANGLES.slice();
  let points = forwardKinematics(angles);
  let pending = '';          // a token not yet ended by its space
  let fields = [];           // the fields of the message being read
  let messages = 0;
  let clears = 0;            // clear tokens read (for tests)
  let frameAsked = false;
  let caughtUp = false;
  let quietTimer = 0;
  let socket = null;
  let failures = 0;          // connections in a row that brought nothing
  let scaleX = 1;            // screen pixels per canvas pixel, across and down
  let scaleY = 1;

  // --- Arm kinematics, as the arm computes them ---

  function jointTransform(theta, a) {
    const r = theta * PI / 180;
    const c = Math.cos(r);
    const s = Math.sin(r);
    return [[c, -s, 0, a], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]];
  }

  function multiply(left, right) {
    const rows = left.length;
    const cols = right[0].length;
    const inner = right.length;
    const product = [];
    for (let i = 0; i < rows; ++i) {
      const row = new Array(cols).fill(0);
      for (let j = 0; j < cols; ++j)
        for (let k = 0; k < inner; ++k) row[j] = right[k][j] * left[i][k] + row[j];
      product.push(row);
    }
    return product;
  }

  // The world points of joint 1, joint 2, joint 3 and the tip.
  function forwardKinematics(a) {
    const origin = [[0], [0], [0], [1]];
    const t1 = jointTransform(a[1], LENGTHS[0]);
    const t12 = multiply(t1, jointTransform(a[2], LENGTHS[1]));
    const t123 = multiply(t12, jointTransform(a[3], LENGTHS[2]));
    const t1234 = multiply(t123, jointTransform(0, LENGTHS[3]));
    return [t1, t12, t123, t1234].map(function (t) {
      const p = multiply(t, origin);
      return [p[0][0], p[1][0]];
    });
  }

  function fitsInt(v) { return v > -2147483649 && v < 2147483648; }

  function pointDrawable(p) {
    const x = p[0];
    const y = p[1];
    if (!Number.isFinite(x) || !Number.isFinite(y)) return false;
    const wx = x + 475;
    const wy = 470 - y;
    return fitsInt(Math.trunc(x) + 475) && fitsInt(470 - Math.trunc(y)) &&
      fitsInt(wx - 10) && fitsInt(wx + 10) && fitsInt(wy - 10) && fitsInt(wy + 10);
  }

  function drawableWith(v) { return forwardKinematics(v).every(pointDrawable); }

  // --- Reading the stream ---

  // The number a text stream would extract from the start of a field, or null.
  function readReal(field) {
    if (field.length > LONGEST_FIELD) return null;
    const m = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/.exec(field);
    if (!m) return null;
    const v = Number(m[0]);
    return Number.isFinite(v) ? v : null;
  }

  function readInteger(field) {
    if (field.length > LONGEST_FIELD) return null;
    const m = /^[+-]?\d+/.exec(field);
    return m ? Number(m[0]) : null;
  }

  // Applies one message as the desktop client does: unreadable fields and
  // every later one keep their values; angles the arm cannot be drawn with
  // count as unreadable.
  function applyMessage(message) {
    const read = values.slice();
    for (let i = 0; i < 5; ++i) {
      const v = i < 4 ? readReal(message[i]) : readInteger(message[i]);
      if (v === null) break;
      read[i] = v;
    }
    let taken = read;
    if (!drawableWith(read)) {
      taken = values.slice();
      taken[0] = read[0];
      let whole = true;
      for (let i = 1; i <= 3 && whole; ++i) {
        const trial = taken.slice();
        trial[i] = read[i];
        if (drawableWith(trial)) taken = trial; else whole = false;
      }
      if (whole) taken[4] = read[4];
    }
    values = taken;
    angles = values.slice(0, 4);
    points = forwardKinematics(angles);
    ++messages;
    askFrame();
  }

  function readDot(token) {
    const m = /^@(-?\d{1,10}),(-?\d{1,10})$/.exec(token);
    if (!m) return;
    const x = Number(m[1]);
    const y = Number(m[2]);
    if (x < -2147483648 || x > 2147483647 || y < -2147483648 || y > 2147483647) return;
    const key = x + ',' + y;
    if (dotKeys.has(key)) return;
    dotKeys.add(key);
    dots.push([x, y]);
    fillDisc(kept, x, y);
    askFrame();
  }

  // The clear token: the picture's dots are gone; the arm and the obstacles stay.
  function readClear(token) {
    if (token !== '#clear') return;
    dots = [];
    dotKeys = new Set();
    ++clears;
    backdropStale = true;
    askFrame();
  }

  function int32Of(text) {
    const v = Number(text);
    return v >= -2147483648 && v <= 2147483647 ? v : null;
  }

  // A run of obstacle tokens (a catch-up's) replaces the obstacles, as the
  // desktop client does.
  function readObstacle(token) {
    const m = /^!(-?\d{1,10}),(-?\d{1,10}),(-?\d{1,10}),(-?\d{1,10})$/.exec(token);
    if (!m) return;
    const o = [int32Of(m[1]), int32Of(m[2]), int32Of(m[3]), int32Of(m[4])];
    if (o.some(function (v) { return v === null; }) || o[0] >= o[2] || o[1] >= o[3]) return;
    if (!inObstacleRun) obstacles = [];
    inObstacleRun = true;
    obstacles.push(o);
    backdropStale = true;
    askFrame();
  }

  function readStream(text) {
    const pieces = (pending + text).split(' ');
    pending = pieces.pop();
    if (pending.length > LONGEST_FIELD + 1) pending = pending.slice(0, LONGEST_FIELD + 1);  // garbage either way
    for (const token of pieces) {
      if (token.charAt(0) === '%') {  // the server's status, for pages only, wherever it comes
        readStatus(token);
        continue;
      }
      if (fields.length === 0 && token.charAt(0) === '@') {
        inObstacleRun = false;
        readDot(token);
        continue;
      }
      if (fields.length === 0 && token.charAt(0) === '!') {
        readObstacle(token);
        continue;
      }
      if (fields.length === 0 && token.charAt(0) === '#') {
        inObstacleRun = false;
        readClear(token);
        continue;
      }
      inObstacleRun = false;
      fields.push(token);
      if (fields.length === 5) {
        applyMessage(fields);
        fields = [];
        markCaughtUp();
      }
    }
  }

  // The viewers and the controller, as the server's window shows them:
  // %status:DESKTOP,BROWSER,ADDRESS (no address when nobody drives).
  function readStatus(token) {
    const m = /^%status:(\d{1,9}),(\d{1,9}),([\x21-\x7e]{0,64})$/.exec(token);
    if (!m) return;
    const desktop = Number(m[1]);
    const browser = Number(m[2]);
    const total = desktop + browser;
    let text = 'Viewers: ' + total;
    if (total > 0) text += ' (' + desktop + ' desktop, ' + browser + ' browser)';
    if (m[3] !== '') text += ' \u2014 Controlled from ' + m[3];
    if (peopleLine.textContent !== text) peopleLine.textContent = text;
  }

  // --- Drawing ---

  // At 1:1 the canvas is drawn pixel for pixel as the desktop draws it; at
  // any other size, in the screen's pixels: shapes scaled, lines at least one
  // screen pixel wide, so that nothing thin breaks up.
  function oneToOne() { return canvas.width === WIDTH && canvas.height === HEIGHT; }

  function scaledDisc(context, x, y) {
    context.fillStyle = WHITE;
    context.beginPath();
    context.arc(x + 5, y + 5, 5, 0, 2 * Math.PI);
    context.fill();
  }

  function fillDisc(context, x, y) {
    if (!oneToOne()) { scaledDisc(context, x, y); return; }
    context.fillStyle = WHITE;
    for (let row = 0; row < 10; ++row) context.fillRect(x + DISC_ROWS[row][0], y + row, DISC_ROWS[row][1], 1);
  }

  // A one-pixel line with both ends, as the desktop draws thin lines.
  function drawLine(context, x1, y1, x2, y2) {
    context.fillStyle = WHITE;
    const dx = Math.abs(x2 - x1);
    const dy = Math.abs(y2 - y1);
    if (dx > 4 * WIDTH || dy > 4 * HEIGHT) return;  // never from the arm; keep a wild one cheap
    const sx = x1 < x2 ? 1 : -1;
    const sy = y1 < y2 ? 1 : -1;
    let error = dx - dy;
    let x = x1;
    let y = y1;
    for (;;) {
      context.fillRect(x, y, 1, 1);
      if (x === x2 && y === y2) break;
      const twice = 2 * error;
      if (twice > -dy) { error -= dy; x += sx; }
      if (twice < dx) { error += dx; y += sy; }
    }
  }

  // The pixels from x1 to x2 and y1 to y2 (inclusive) that lie on the canvas.
  function fillCutBox(context, x1, y1, x2, y2) {
    if (!oneToOne()) {  // the same pixels' area, scaled (huge ones clipped to the canvas first)
      x1 = Math.max(x1, -1);
      y1 = Math.max(y1, -1);
      x2 = Math.min(x2, WIDTH);
      y2 = Math.min(y2, HEIGHT);
      if (x1 <= x2 && y1 <= y2) context.fillRect(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
      return;
    }
    x1 = Math.max(x1, 0);
    y1 = Math.max(y1, 0);
    x2 = Math.min(x2, WIDTH - 1);
    y2 = Math.min(y2, HEIGHT - 1);
    if (x1 <= x2 && y1 <= y2) context.fillRect(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
  }

  // The rectangle with its edges in the outline colour, then its open inside.
  function drawObstacle(context, o) {
    context.fillStyle = OBSTACLE_OUTLINE;
    fillCutBox(context, o[0], o[1], o[2], o[3]);
    context.fillStyle = OBSTACLE_FILL;
    fillCutBox(context, o[0] + 1, o[1] + 1, o[2] - 1, o[3] - 1);
  }

  function drawBackdrop() {
    backdropStale = false;
    if (backdrop.width !== canvas.width || backdrop.height !== canvas.height) {
      backdrop.width = canvas.width;
      backdrop.height = canvas.height;
    }
    kept.setTransform(scaleX, 0, 0, scaleY, 0, 0);
    kept.imageSmoothingEnabled = !oneToOne();
    kept.imageSmoothingQuality = 'high';
    kept.fillStyle = WINDOW_GREY;
    kept.fillRect(0, 0, WIDTH, HEIGHT);
    if (background) kept.drawImage(background, 0, 0);
    for (const o of obstacles) drawObstacle(kept, o);
    for (const d of dots) fillDisc(kept, d[0], d[1]);
  }

  function rebuildBackdrop() {
    drawBackdrop();
    askFrame();
  }

  function drawFrame() {
    frameAsked = false;
    if (backdropStale) drawBackdrop();
    screen.setTransform(1, 0, 0, 1, 0, 0);
    screen.drawImage(backdrop, 0, 0);
    if (!oneToOne()) { drawScaledArm(); return; }
    for (let k = 0; k < 3; ++k) {
      const a = points[k];
      const b = points[k + 1];
      drawLine(screen, Math.trunc(a[0]) + 475, 470 - Math.trunc(a[1]), Math.trunc(b[0]) + 475, 470 - Math.trunc(b[1]));
    }
    for (let k = 0; k < 4; ++k) {  // the three joints, then the brush
      const p = points[k];
      fillDisc(screen, Math.trunc(p[0] + 475 - 5), Math.trunc(470 - p[1] - 5));
    }
    screen.fillStyle = WHITE;
    screen.fillRect(450, 470, 50, 30);  // the base
  }

  // The arm at the size shown: the links through the middles of the pixels
  // the desktop's lines start and end on, the joints and the brush as discs.
  function drawScaledArm() {
    screen.setTransform(scaleX, 0, 0, scaleY, 0, 0);
    const ends = points.map(function (p) { return [Math.trunc(p[0]) + 475 + 0.5, 470 - Math.trunc(p[1]) + 0.5]; });
    screen.strokeStyle = WHITE;
    screen.lineWidth = Math.max(1, 1 / Math.min(scaleX, scaleY));
    screen.lineCap = 'round';
    screen.beginPath();
    for (let k = 0; k < 3; ++k) {
      const a = ends[k];
      const b = ends[k + 1];
      if (Math.abs(b[0] - a[0]) > 4 * WIDTH || Math.abs(b[1] - a[1]) > 4 * HEIGHT) continue;
      screen.moveTo(a[0], a[1]);
      screen.lineTo(b[0], b[1]);
    }
    screen.stroke();
    for (let k = 0; k < 4; ++k) {
      const p = points[k];
      scaledDisc(screen, Math.trunc(p[0] + 475 - 5), Math.trunc(470 - p[1] - 5));
    }
    screen.fillStyle = WHITE;
    screen.fillRect(450, 470, 50, 30);
  }

  // The canvas's own pixels follow the size it is shown at, in the screen's
  // pixels (so also on a screen of two pixels to the CSS pixel).
  function fitTo(width, height) {
    width = Math.max(1, Math.round(width));
    height = Math.max(1, Math.round(height));
    if (width === canvas.width && height === canvas.height) return;
    canvas.width = width;
    canvas.height = height;
    scaleX = width / WIDTH;
    scaleY = height / HEIGHT;
    rebuildBackdrop();
  }

  function watchSize() {
    if (typeof ResizeObserver !== 'function') return;  // then always 950 x 692, scaled by the browser
    const observer = new ResizeObserver(function (entries) {
      const entry = entries[entries.length - 1];
      const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      if (box) {
        fitTo(box.inlineSize, box.blockSize);
      } else {
        const ratio = window.devicePixelRatio || 1;
        fitTo(entry.contentRect.width * ratio, entry.contentRect.height * ratio);
      }
    });
    try {
      observer.observe(canvas, { box: 'device-pixel-content-box' });
    } catch (e) {
      observer.observe(canvas);
    }
    // A new pixel ratio alone (the window moved to another screen, a zoom)
    // may leave the CSS size as it was, and the observer quiet.
    let ratio = window.devicePixelRatio || 1;
    function onRatio() {
      const now = window.devicePixelRatio || 1;
      if (now === ratio) return;
      ratio = now;
      const box = canvas.getBoundingClientRect();
      fitTo(box.width * now, box.height * now);
    }
    window.addEventListener('resize', onRatio);
    if (window.matchMedia) {
      (function listen() {
        const query = window.matchMedia('(resolution: ' + ratio + 'dppx)');
        query.addEventListener('change', function () { onRatio(); listen(); }, { once: true });
      })();
    }
    setInterval(onRatio, 1000);  // not every browser tells of a new ratio
  }

  function askFrame() {
    if (frameAsked) return;
    frameAsked = true;
    window.requestAnimationFrame(drawFrame);
  }

  // --- The connection ---

  function setStatus(text) {
    if (statusLine.textContent !== text) statusLine.textContent = text;
  }

  function markCaughtUp() {
    if (caughtUp) return;
    caughtUp = true;
    clearTimeout(quietTimer);
    setStatus('live');
  }

  function clearPicture() {
    dots = [];
    dotKeys = new Set();
    obstacles = [];
    inObstacleRun = false;
    values = [0, 0, 0, 0, 0];
    angles = START_ANGLES.slice();
    points = forwardKinematics(angles);
    pending = '';
    fields = [];
    messages = 0;
    rebuildBackdrop();
  }

  function connect() {
    const scheme = window.location.protocol === 'https:' ? 'wss://' : 'ws://';
    socket = new WebSocket(scheme + window.location.host + '/live');
    let fresh = true;
    socket.onopen = function () {
      clearPicture();
      caughtUp = false;
      setStatus('catching up');
      quietTimer = setTimeout(markCaughtUp, QUIET_MS);
    };
    socket.onmessage = function (event) {
      if (typeof event.data !== 'string') return;
      if (fresh) { fresh = false; failures = 0; }
      if (!caughtUp) {
        clearTimeout(quietTimer);
        quietTimer = setTimeout(markCaughtUp, QUIET_MS);
      }
      readStream(event.data);
    };
    socket.onclose = function () {
      clearTimeout(quietTimer);
      socket = null;
      setStatus('reconnecting');
      // Half a second, doubling up to eight, with a little spread so that a
      // room of pages does not knock at the same instant.
      const delay = Math.min(8000, 500 * Math.pow(2, failures)) * (0.8 + 0.4 * Math.random());
      ++failures;
      setTimeout(connect, delay);
    };
  }

  // --- Through a broker (docs/MQTT.md): ?mqtt=ws://BROKER:PORT/&name=NAME ---
  // The retained snapshot and the live items, stitched by run and sequence
  // number as tintlimb-client --mqtt does (mqtt/picture_stitcher.cpp): an
  // item that follows the picture held is read, one that comes early is kept
  // and the snapshot is asked for again, so the picture is never a wrong one.

  const FEED_NAME = /^[A-Za-z0-9._-]{1,64}$/;
  const FEED_HEADER = /^([0-9a-f]{16}) ([0-9]{1,15}) /;
  const MOST_KEPT = 8 * 1024 * 1024;  // bytes of early items kept while a snapshot is awaited

  function parseFeed(payload) {
    const m = FEED_HEADER.exec(payload);
    return m ? { run: m[1], seq: Number(m[2]), tokens: payload.slice(m[0].length) } : null;
  }

  function readWhole(tokens) {
    readStream(tokens);
    pending = '';  // a payload holds whole tokens: nothing runs into the next
    fields = [];
  }

  function watchBroker(url, name) {
    const topics = { live: 'tintlimb/' + name + '/live', picture: 'tintlimb/' + name + '/picture',
                     status: 'tintlimb/' + name + '/status' };
    let run = null, seq = 0, wants = true, fresh = true, subscribed = false;
    let keptRun = null, kept = new Map(), keptBytes = 0;

    function keep(f) {
      if (f.run !== keptRun) { kept = new Map(); keptBytes = 0; keptRun = f.run; }
      if (!f.tokens || kept.has(f.seq)) return;
      if (keptBytes + f.tokens.length > MOST_KEPT) { kept = new Map(); keptBytes = 0; return; }
      keptBytes += f.tokens.length;
      kept.set(f.seq, f.tokens);
    }
    function drain() {
      if (keptRun !== run) { kept = new Map(); keptBytes = 0; return; }
      for (;;) {
        let first = null;
        for (const s of kept.keys()) if (first === null || s < first) first = s;
        if (first === null || first > seq + 1) return;
        if (first === seq + 1) { readWhole(kept.get(first)); seq = first; }
        keptBytes -= kept.get(first).length;
        kept.delete(first);
      }
    }
    function live(f) {
      if (run === null || f.run !== run) { keep(f); wants = true; return; }
      if (f.seq <= seq) return;
      if (f.seq === seq + 1 && f.tokens) { readWhole(f.tokens); seq = f.seq; drain(); return; }
      keep(f);
      wants = true;
    }
    function picture(f) {
      const newRun = run === null || f.run !== run;
      if (!newRun && f.seq < seq) return;
      if (!newRun && f.seq === seq) {
        if (fresh && kept.size === 0) wants = false;
        fresh = false;
        return;
      }
      if (newRun) clearPicture(); else readWhole('#clear ');
      readWhole(f.tokens);
      run = f.run;
      seq = f.seq;
      fresh = false;
      drain();
      wants = kept.size > 0;
      markCaughtUp();
    }

    const client = window.mqtt.connect(url, {
      clientId: 'tintlimb-page-' + Math.random().toString(16).slice(2, 14),
      clean: true, reconnectPeriod: 1000, connectTimeout: 5000, keepalive: 30 });
    function follow() {
      if (!client.connected || wants === subscribed) return;
      subscribed = wants;
      if (subscribed) client.subscribe(topics.picture, { qos: 0 }); else client.unsubscribe(topics.picture);
    }
    client.on('connect', function () {
      caughtUp = false;
      setStatus('catching up');
      client.subscribe([topics.live, topics.status], { qos: 0 });
      fresh = true;
      wants = true;
      subscribed = true;
      client.subscribe(topics.picture, { qos: 0 });
    });
    client.on('message', function (topic, payload) {
      const text = payload.toString();
      if (topic === topics.status) {
        if (text === 'offline') setStatus('server gone');
        return;
      }
      if (topic === topics.live) {
        for (const line of text.split('\n')) {  // items that left together, one a line
          const f = parseFeed(line);
          if (f) live(f);
        }
      } else if (topic === topics.picture) {
        const f = parseFeed(text);
        if (f) picture(f);
      }
      follow();
    });
    client.on('close', function () { subscribed = false; setStatus('reconnecting'); });
  }

  function startBroker(url, name) {
    if (!/^wss?:\/\/[^\s]+$/.test(url) || !FEED_NAME.test(name)) {
      setStatus('not a broker and name: ?mqtt=ws://HOST:PORT/&name=NAME');
      return;
    }
    const script = document.createElement('script');
    script.src = '/mqtt.min.js';  // from this server, as every file of the page
    script.onload = function () { watchBroker(url, name); };
    script.onerror = function () { setStatus('the MQTT client could not be loaded'); };
    document.head.appendChild(script);
  }

  // For tests and the curious: what the page has taken in so far.
  window.tintlimbView = {
    dots: function () { return dots.length; },
    clears: function () { return clears; },
    obstacles: function () { return obstacles.length; },
    messages: function () { return messages; },
    status: function () { return statusLine.textContent; },
    people: function () { return peopleLine.textContent; },
    size: function () { return [canvas.width, canvas.height]; },
    drawn: function () { return !frameAsked; },
    pictureShown: function () { return background !== null; },
  };

  // The desktop shows the picture's stored values as they are, whatever
  // gamma or colour profile the file names: so does the page.
  fetch('/background.png')
    .then(function (answer) { return answer.ok ? answer.blob() : null; })
    .then(function (blob) { return blob ? createImageBitmap(blob, { colorSpaceConversion: 'none' }) : null; })
    .then(function (bitmap) { if (bitmap) { background = bitmap; rebuildBackdrop(); } })
    .catch(function () {});  // no picture: the window's grey, as on the desktop
  rebuildBackdrop();
  watchSize();
  const query = new URLSearchParams(window.location.search);
  if (query.has('mqtt')) startBroker(query.get('mqtt'), query.get('name') || '');
  else connect();
})();
