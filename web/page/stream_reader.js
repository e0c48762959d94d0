// Reads the viewer stream (docs/PROTOCOL.md) into what the page shows, as
// the desktop client reads it: the dots, the obstacles, the arm's pose, and
// the server's status token that only pages get. It draws nothing itself:
// it tells its listener what changed.
'use strict';

(function (page) {
  const LONGEST_FIELD = 64;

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

  function int32Of(text) {
    const v = Number(text);
    return v >= -2147483648 && v <= 2147483647 ? v : null;
  }

  // The viewers and the controller, as the server's window shows them, from
  // %status:DESKTOP,BROWSER,ADDRESS (no address when nobody drives); null
  // for any other token.
  function peopleText(token) {
    const m = /^%status:(\d{1,9}),(\d{1,9}),([\x21-\x7e]{0,64})$/.exec(token);
    if (!m) return null;
    const desktop = Number(m[1]);
    const browser = Number(m[2]);
    const total = desktop + browser;
    let text = 'Viewers: ' + total;
    if (total > 0) text += ' (' + desktop + ' desktop, ' + browser + ' browser)';
    if (m[3] !== '') text += ' \u2014 Controlled from ' + m[3];
    return text;
  }

  // listener: dotAdded(x, y), backdropChanged() (the obstacles or the dots
  // as a whole), armMoved(), messageRead() (after each whole message) and
  // peopleRead(text).
  class StreamReader {
    constructor(geometry, listener) {
      this.geometry = geometry;
      this.listener = listener;
      this.clears = 0;  // clear tokens read (for tests)
      this.reset();
    }

    // Nothing taken in yet: no dots or obstacles, the arm at its start.
    reset() {
      this.dots = [];             // [x, y] in the order received
      this.dotKeys = new Set();
      this.obstacles = [];        // [left, top, right, bottom] in the order received
      this.inObstacleRun = false; // the last token was an obstacle: the next adds to the set
      this.values = [0, 0, 0, 0, 0];  // the fields of the last message, as the desktop client keeps them
      this.points = this.geometry.forwardKinematics(this.geometry.startAngles());
      this.pending = '';          // a token not yet ended by its space
      this.fields = [];           // the fields of the message being read
      this.messages = 0;
    }

    // A piece of the stream: tokens may run on into the next piece.
    read(text) {
      const pieces = (this.pending + text).split(' ');
      this.pending = pieces.pop();
      if (this.pending.length > LONGEST_FIELD + 1) this.pending = this.pending.slice(0, LONGEST_FIELD + 1);  // garbage either way
      for (const token of pieces) this.readToken(token);
    }

    // Whole tokens: nothing of them runs into what is read next.
    readWhole(tokens) {
      this.read(tokens);
      this.pending = '';
      this.fields = [];
    }

    readToken(token) {
      const first = token.charAt(0);
      if (first === '%') {  // the server's status, for pages only, wherever it comes
        const text = peopleText(token);
        if (text !== null) this.listener.peopleRead(text);
        return;
      }
      const between = this.fields.length === 0;  // dots, obstacles and clears come between messages
      if (between && first === '!') {
        this.readObstacle(token);
        return;
      }
      if (between && (first === '@' || first === '#')) {
        this.inObstacleRun = false;
        if (first === '@') this.readDot(token); else this.readClear(token);
        return;
      }
      this.inObstacleRun = false;
      this.fields.push(token);
      if (this.fields.length === 5) {
        this.applyMessage(this.fields);
        this.fields = [];
        this.listener.messageRead();
      }
    }

    // Applies one message as the desktop client does: unreadable fields and
    // every later one keep their values; angles the arm cannot be drawn with
    // count as unreadable.
    applyMessage(message) {
      const read = this.values.slice();
      for (let i = 0; i < 5; ++i) {
        const v = i < 4 ? readReal(message[i]) : readInteger(message[i]);
        if (v === null) break;
        read[i] = v;
      }
      let taken = read;
      if (!this.geometry.drawableWith(read)) {
        taken = this.values.slice();
        taken[0] = read[0];
        let whole = true;
        for (let i = 1; i <= 3 && whole; ++i) {
          const trial = taken.slice();
          trial[i] = read[i];
          if (this.geometry.drawableWith(trial)) taken = trial; else whole = false;
        }
        if (whole) taken[4] = read[4];
      }
      this.values = taken;
      this.points = this.geometry.forwardKinematics(this.values.slice(0, 4));
      ++this.messages;
      this.listener.armMoved();
    }

    readDot(token) {
      const m = /^@(-?\d{1,10}),(-?\d{1,10})$/.exec(token);
      if (!m) return;
      const x = Number(m[1]);
      const y = Number(m[2]);
      if (x < -2147483648 || x > 2147483647 || y < -2147483648 || y > 2147483647) return;
      const key = x + ',' + y;
      if (this.dotKeys.has(key)) return;
      this.dotKeys.add(key);
      this.dots.push([x, y]);
      this.listener.dotAdded(x, y);
    }

    // The clear token: the picture's dots are gone; the arm and the obstacles stay.
    readClear(token) {
      if (token !== '#clear') return;
      this.dots = [];
      this.dotKeys = new Set();
      ++this.clears;
      this.listener.backdropChanged();
    }

    // A run of obstacle tokens (a catch-up's) replaces the obstacles, as the
    // desktop client does.
    readObstacle(token) {
      const m = /^!(-?\d{1,10}),(-?\d{1,10}),(-?\d{1,10}),(-?\d{1,10})$/.exec(token);
      if (!m) return;
      const o = [int32Of(m[1]), int32Of(m[2]), int32Of(m[3]), int32Of(m[4])];
      if (o.some(function (v) { return v === null; }) || o[0] >= o[2] || o[1] >= o[3]) return;
      if (!this.inObstacleRun) this.obstacles = [];
      this.inObstacleRun = true;
      this.obstacles.push(o);
      this.listener.backdropChanged();
    }
  }

  page.StreamReader = StreamReader;
})(window.tintlimbPage = window.tintlimbPage || {});
