// Watching through a broker (docs/MQTT.md): ?mqtt=ws://BROKER:PORT/&name=NAME.
// The retained snapshot and the live items, stitched by run and sequence
// number as tintlimb-client --mqtt does (mqtt/picture_stitcher.cpp): an
// item that follows the picture held is read, one that comes early is kept
// and the snapshot is asked for again, so the picture is never a wrong one.
'use strict';

(function (page) {
  const FEED_NAME = /^[A-Za-z0-9._-]{1,64}$/;
  const FEED_HEADER = /^([0-9a-f]{16}) ([0-9]{1,15}) /;
  const MOST_KEPT = 8 * 1024 * 1024;  // bytes of early items kept while a snapshot is awaited

  // An item of the feed: "RUN SEQ TOKENS", or null.
  function parseFeed(payload) {
    const m = FEED_HEADER.exec(payload);
    return m ? { run: m[1], seq: Number(m[2]), tokens: payload.slice(m[0].length) } : null;
  }

  // The stitching. view: readWhole(tokens), clearPicture(), markCaughtUp().
  class FeedStitcher {
    constructor(view) {
      this.view = view;
      this.run = null;      // the run of the picture held; null before any snapshot
      this.seq = 0;         // the last item the picture holds
      this.wants = true;    // whether the snapshot is wanted
      this.fresh = true;    // no snapshot seen since the broker connection began
      this.dropKept(null);
    }

    dropKept(run) {
      this.keptRun = run;
      this.kept = new Map();  // early items by sequence number
      this.keptBytes = 0;
    }

    // A new connection to the broker: the snapshot is asked for again.
    restart() {
      this.fresh = true;
      this.wants = true;
    }

    keep(f) {
      if (f.run !== this.keptRun) this.dropKept(f.run);
      if (!f.tokens || this.kept.has(f.seq)) return;
      if (this.keptBytes + f.tokens.length > MOST_KEPT) { this.dropKept(this.keptRun); return; }
      this.keptBytes += f.tokens.length;
      this.kept.set(f.seq, f.tokens);
    }

    // Reads the kept items that now follow the picture held, and forgets
    // those it already holds.
    drain() {
      if (this.keptRun !== this.run) { this.dropKept(this.keptRun); return; }
      for (;;) {
        let first = null;
        for (const s of this.kept.keys()) if (first === null || s < first) first = s;
        if (first === null || first > this.seq + 1) return;
        if (first === this.seq + 1) { this.view.readWhole(this.kept.get(first)); this.seq = first; }
        this.keptBytes -= this.kept.get(first).length;
        this.kept.delete(first);
      }
    }

    live(f) {
      if (this.run === null || f.run !== this.run) { this.keep(f); this.wants = true; return; }
      if (f.seq <= this.seq) return;
      if (f.seq === this.seq + 1 && f.tokens) {
        this.view.readWhole(f.tokens);
        this.seq = f.seq;
        this.drain();
        return;
      }
      this.keep(f);
      this.wants = true;
    }

    picture(f) {
      const newRun = this.run === null || f.run !== this.run;
      if (!newRun && f.seq < this.seq) return;
      if (!newRun && f.seq === this.seq) {
        if (this.fresh && this.kept.size === 0) this.wants = false;
        this.fresh = false;
        return;
      }
      if (newRun) this.view.clearPicture(); else this.view.readWhole('#clear ');
      this.view.readWhole(f.tokens);
      this.run = f.run;
      this.seq = f.seq;
      this.fresh = false;
      this.drain();
      this.wants = this.kept.size > 0;
      this.view.markCaughtUp();
    }
  }

  // The MQTT client's side: the live items and the status always, the
  // snapshot while the stitcher wants it. view: as FeedStitcher's, and
  // catchingUp() and setStatus(text).
  class BrokerWatch {
    constructor(url, name, view) {
      const prefix = 'tintlimb/' + name + '/';
      this.topics = { live: prefix + 'live', picture: prefix + 'picture', status: prefix + 'status' };
      this.view = view;
      this.stitcher = new FeedStitcher(view);
      this.subscribed = false;  // to the snapshot
      this.client = window.mqtt.connect(url, {
        clientId: 'tintlimb-page-' + Math.random().toString(16).slice(2, 14),
        clean: true, reconnectPeriod: 1000, connectTimeout: 5000, keepalive: 30 });
      this.client.on('connect', () => this.connected());
      this.client.on('message', (topic, payload) => this.received(topic, payload.toString()));
      this.client.on('close', () => { this.subscribed = false; this.view.setStatus('reconnecting'); });
    }

    connected() {
      this.view.catchingUp();
      this.client.subscribe([this.topics.live, this.topics.status], { qos: 0 });
      this.stitcher.restart();
      this.subscribed = true;
      this.client.subscribe(this.topics.picture, { qos: 0 });
    }

    received(topic, text) {
      if (topic === this.topics.status) {
        if (text === 'offline') this.view.setStatus('server gone');
        return;
      }
      if (topic === this.topics.live) {
        for (const line of text.split('\n')) {  // items that left together, one a line
          const f = parseFeed(line);
          if (f) this.stitcher.live(f);
        }
      } else if (topic === this.topics.picture) {
        const f = parseFeed(text);
        if (f) this.stitcher.picture(f);
      }
      this.follow();
    }

    // Subscribed to the snapshot exactly while the stitcher wants it.
    follow() {
      const wants = this.stitcher.wants;
      if (!this.client.connected || wants === this.subscribed) return;
      this.subscribed = wants;
      if (wants) this.client.subscribe(this.topics.picture, { qos: 0 });
      else this.client.unsubscribe(this.topics.picture);
    }
  }

  // Loads the MQTT client (from this server, as every file of the page) and
  // watches the feed named, or says in the status line why it cannot.
  function startBroker(url, name, view) {
    if (!/^wss?:\/\/[^\s]+$/.test(url) || !FEED_NAME.test(name)) {
      view.setStatus('not a broker and name: ?mqtt=ws://HOST:PORT/&name=NAME');
      return;
    }
    const script = document.createElement('script');
    script.src = '/mqtt.min.js';
    script.onload = function () { new BrokerWatch(url, name, view); };
    script.onerror = function () { view.setStatus('the MQTT client could not be loaded'); };
    document.head.appendChild(script);
  }

  page.startBroker = startBroker;
})(window.tintlimbPage = window.tintlimbPage || {});
