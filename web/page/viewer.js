// The live view of the arm: draws the canvas of tintlimb-client pixel for
// pixel from the viewer stream on the /live WebSocket (docs/PROTOCOL.md),
// and at any other size it is shown at, drawn afresh in the screen's own
// pixels rather than scaled as a picture. It starts once it has the arm's
// measures from the server; the other scripts of the page (loaded before
// this one) compute, read and draw.
'use strict';

(function (page) {
  const QUIET_MS = 300;  // no message this long after connecting: caught up
  const NO_MEASURES = "the arm's measures could not be loaded";

  // The status line, the connection, and the stream's reader and drawing
  // once the measures are there. The reader's listener, and the broker's view.
  class LiveView {
    constructor() {
      this.canvas = document.getElementById('canvas');
      this.statusLine = document.getElementById('status');
      this.peopleLine = document.getElementById('people');
      this.reader = null;
      this.drawing = null;
      this.caughtUp = false;
      this.quietTimer = 0;
      this.failures = 0;  // connections in a row that brought nothing
    }

    start(geometry) {
      this.reader = new page.StreamReader(geometry, this);
      this.drawing = new page.CanvasDrawing(this.canvas, geometry, this.reader);
      this.offerForTests();
      this.loadBackground();
      this.drawing.rebuild();
      page.watchSize(this.drawing);
      const query = new URLSearchParams(window.location.search);
      if (query.has('mqtt')) page.startBroker(query.get('mqtt'), query.get('name') || '', this);
      else this.connect();
    }

    // The desktop shows the picture's stored values as they are, whatever
    // gamma or colour profile the file names: so does the page.
    loadBackground() {
      fetch('/background.png')
        .then(function (answer) { return answer.ok ? answer.blob() : null; })
        .then(function (blob) { return blob ? createImageBitmap(blob, { colorSpaceConversion: 'none' }) : null; })
        .then((bitmap) => { if (bitmap) this.drawing.showBackground(bitmap); })
        .catch(function () {});  // no picture: the window's grey, as on the desktop
    }

    // For tests and the curious: what the page has taken in so far.
    offerForTests() {
      const reader = this.reader;
      const drawing = this.drawing;
      window.tintlimbView = {
        dots: function () { return reader.dots.length; },
        clears: function () { return reader.clears; },
        obstacles: function () { return reader.obstacles.length; },
        messages: function () { return reader.messages; },
        status: () => this.statusLine.textContent,
        people: () => this.peopleLine.textContent,
        size: function () { return [drawing.canvas.width, drawing.canvas.height]; },
        drawn: function () { return drawing.drawn(); },
        pictureShown: function () { return drawing.background !== null; },
      };
    }

    // --- What the reader tells ---

    dotAdded(x, y) { this.drawing.addDot(x, y); }

    backdropChanged() { this.drawing.markStale(); }

    armMoved() { this.drawing.askFrame(); }

    messageRead() { this.markCaughtUp(); }

    peopleRead(text) {
      if (this.peopleLine.textContent !== text) this.peopleLine.textContent = text;
    }

    // --- The status and the picture, also for the broker's feed ---

    setStatus(text) {
      if (this.statusLine.textContent !== text) this.statusLine.textContent = text;
    }

    catchingUp() {
      this.caughtUp = false;
      this.setStatus('catching up');
    }

    markCaughtUp() {
      if (this.caughtUp) return;
      this.caughtUp = true;
      clearTimeout(this.quietTimer);
      this.setStatus('live');
    }

    readWhole(tokens) { this.reader.readWhole(tokens); }

    clearPicture() {
      this.reader.reset();
      this.drawing.rebuild();
    }

    // --- The connection to this server ---

    connect() {
      const scheme = window.location.protocol === 'https:' ? 'wss://' : 'ws://';
      const socket = new WebSocket(scheme + window.location.host + '/live');
      let fresh = true;
      socket.onopen = () => this.opened();
      socket.onmessage = (event) => {
        if (typeof event.data !== 'string') return;
        if (fresh) { fresh = false; this.failures = 0; }
        this.received(event.data);
      };
      socket.onclose = () => this.closed();
    }

    opened() {
      this.clearPicture();
      this.catchingUp();
      this.quietTimer = setTimeout(() => this.markCaughtUp(), QUIET_MS);
    }

    received(text) {
      if (!this.caughtUp) {
        clearTimeout(this.quietTimer);
        this.quietTimer = setTimeout(() => this.markCaughtUp(), QUIET_MS);
      }
      this.reader.read(text);
    }

    closed() {
      clearTimeout(this.quietTimer);
      this.setStatus('reconnecting');
      // Half a second, doubling up to eight, with a little spread so that a
      // room of pages does not knock at the same instant.
      const delay = Math.min(8000, 500 * Math.pow(2, this.failures)) * (0.8 + 0.4 * Math.random());
      ++this.failures;
      setTimeout(() => this.connect(), delay);
    }
  }

  // The arm's measures from the server, or null when they cannot be had
  // (no answer, not JSON, not an arm's).
  function loadGeometry() {
    return fetch('/arm.json')
      .then(function (answer) { return answer.ok ? answer.json() : null; })
      .then(page.ArmGeometry.fromMeasures, function () { return null; });
  }

  const view = new LiveView();
  loadGeometry().then(function (geometry) {
    if (geometry) view.start(geometry);
    else view.setStatus(NO_MEASURES);  // drawn with other measures, the picture would be wrong
  });
})(window.tintlimbPage = window.tintlimbPage || {});
